// The folder of a sweep's traces: a kept one opened by many ranks at once,
// each finding it usable whichever made it.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "measure/trace_files.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// A fresh folder in the system's temporary folder, removed with what it
// holds at the end.
class SweepTraceFolder : public ::testing::Test {
protected:
    void SetUp() override {
        base = fs::temp_directory_path() / ("sweep-trace-folder-" + std::to_string(std::random_device()()));
        ASSERT_TRUE(fs::create_directory(base));
    }
    void TearDown() override {
        std::error_code code;
        fs::remove_all(base, code);
    }
    fs::path base;
};

#ifndef _WIN32
// Two processes, let go at once through a pipe, open the same new
// --trace-dir; both must succeed each time, whichever makes it.
TEST_F(SweepTraceFolder, TwoOpenersOfANewFolderBothSucceed) {
    constexpr int kTries = 300;
    int failed = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const std::string kept = (base / ("traces" + std::to_string(attempt))).string();
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        pid_t openers[2];
        for (pid_t& opener : openers) {
            opener = fork();
            ASSERT_GE(opener, 0);
            if (opener == 0) {
                close(gate[1]);
                char byte;
                (void)!read(gate[0], &byte, 1);  // returns when the parent closes its end
                sweep::TraceFolder folder;
                std::string error;
                _exit(sweep::OpenTraceFolder(kept, &folder, &error) ? 0 : 1);
            }
        }
        close(gate[0]);
        close(gate[1]);
        for (const pid_t opener : openers) {
            int status = 0;
            ASSERT_EQ(waitpid(opener, &status, 0), opener);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
        }
    }
    EXPECT_EQ(failed, 0) << "of " << 2 * kTries << " openers";
}
#endif

// What stands at --trace-dir that is no folder is refused, and left as it is.
TEST_F(SweepTraceFolder, WhatIsNoFolderIsRefused) {
    const std::string file = (base / "plain").string();
    { std::FILE* made = std::fopen(file.c_str(), "w"); ASSERT_NE(made, nullptr); std::fclose(made); }
    sweep::TraceFolder folder;
    std::string error;
    EXPECT_FALSE(sweep::OpenTraceFolder(file, &folder, &error));
    EXPECT_EQ(error, "--trace-dir " + file + " is not a folder");
    EXPECT_TRUE(fs::is_regular_file(file));
}

}  // namespace
