// The folder of a sweep's traces: a kept one opened by many ranks at once,
// each finding it usable whichever made it.
#include <cstdio>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "measure/trace_files.h"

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

// Two openers, let go at once, open the same new --trace-dir; both must
// succeed each time, whichever makes it. They are threads, making the calls
// that ranks, processes, make on the same folder: forking the test 600
// times took 16 s under the sanitizers.
TEST_F(SweepTraceFolder, TwoOpenersOfANewFolderBothSucceed) {
    constexpr int kTries = 300;
    int failed = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const std::string kept = (base / ("traces" + std::to_string(attempt))).string();
        std::promise<void> letGo;
        const std::shared_future<void> gate = letGo.get_future().share();
        bool opened[2] = {false, false};
        std::thread openers[2];
        for (int i = 0; i < 2; ++i) {
            openers[i] = std::thread([&gate, &kept, &opened, i] {
                gate.wait();
                sweep::TraceFolder folder;
                std::string error;
                opened[i] = sweep::OpenTraceFolder(kept, &folder, &error);
            });
        }
        letGo.set_value();
        for (std::thread& opener : openers) opener.join();
        for (const bool one : opened) failed += one ? 0 : 1;
    }
    EXPECT_EQ(failed, 0) << "of " << 2 * kTries << " openers";
}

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
