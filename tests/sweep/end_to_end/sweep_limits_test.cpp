// The built sweep at its limits: output files it cannot write, refused
// before anything runs, and programs that hang, fork, fail or print no
// report, each failing its own point and leaving nothing running.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "measure/process.h"
#include "output/results.h"
#include "sweep_command.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <chrono>
#include <thread>
#endif

namespace {

class SweepLimitsTest : public TempDirTest {
protected:
    SweepOutcome Sweep(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "run");
        return RunSweep(arguments);
    }
};

TEST_F(SweepLimitsTest, UnwritableOutputsAreRefusedBeforeAnythingRuns) {
    std::filesystem::create_directory(PathOf("folder"));
    WritePatternFile(PathOf("plain"), 10);
    WritePatternFile(PathOf("readonly.csv"), 10);
    std::filesystem::permissions(PathOf("readonly.csv"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    struct Case {
        const char* option;
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"--csv", PathOf("missing/r.csv"), "does not exist"},
        {"--json", PathOf("missing/r.json"), "does not exist"},
        {"--csv", PathOf("folder"), "is a folder, not a file"},
        {"--json", PathOf("folder"), "is a folder, not a file"},
        {"--json", PathOf("plain/r.json"), "is not a folder"},
        {"--svg", PathOf("missing/r.svg"), "does not exist"},
        {"--csv", PathOf("readonly.csv"), "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.path);
        if (c.path == PathOf("readonly.csv")) {
            // Whoever may write a file without its write permission (root
            // on Linux) has nothing refused here.
            std::FILE* probe = std::fopen(c.path.c_str(), "ab");
            if (probe != nullptr) {
                std::fclose(probe);
                continue;
            }
        }
        // The other output is one that could be written: it is not left
        // behind either, nor is the test file made, nor anything run.
        const std::string other = std::string(c.option) == "--csv" ? "--json" : "--csv";
        const std::string otherPath = PathOf("other");
        const SweepOutcome outcome = Sweep({PathOf("t.dat"), "--filesize", "1m", "--runs", "1", c.option, c.path,
                                            other, otherPath, "--quiet"});
        EXPECT_EQ(outcome.status, 2) << outcome.output;
        EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << outcome.output;
        EXPECT_EQ(outcome.output.rfind(std::string("zuzuzavev-sweep: error: ") + c.option + ": ", 0), 0u) << outcome.output;
        EXPECT_NE(outcome.output.find(c.reason), std::string::npos) << outcome.output;
        EXPECT_FALSE(std::filesystem::exists(PathOf("t.dat")));
        EXPECT_FALSE(std::filesystem::exists(otherPath));
        EXPECT_FALSE(std::filesystem::exists(PathOf("missing")));
    }
    EXPECT_EQ(ReadWholeFile(PathOf("plain")).size(), 10u);
    EXPECT_EQ(ReadWholeFile(PathOf("readonly.csv")).size(), 10u);
    EXPECT_TRUE(std::filesystem::is_empty(PathOf("folder")));

    // A JSON file that can be written is checked without a trace: a sweep
    // refused for another reason leaves no empty one.
    WritePatternFile(PathOf("mine.dat"), 1 << 20);
    const SweepOutcome refused = Sweep({PathOf("mine.dat"), "--workload", "write", "--filesize", "1m", "--json",
                                        PathOf("r.json"), "--csv", PathOf("r.csv"), "--quiet"});
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_FALSE(std::filesystem::exists(PathOf("r.json")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("r.csv")));
}

#ifndef _WIN32
TEST_F(SweepLimitsTest, MisbehavingProgramsFailTheirPointAndLeaveNothingRunning) {
    WritePatternFile(PathOf("t.dat"), 1 << 20);
    // A program that misbehaves at 4k and runs the real program otherwise;
    // it notes the processes it leaves in the background.
    struct Case {
        const char* name;
        const char* behaviour;  // shell commands
        const char* error;      // the 4k point's error; empty: it is measured
    };
    const Case cases[] = {
        {"hangs with a grandchild", "sleep 300 & echo $! >> \"$PIDS\"; sleep 300",
         "the run took longer than 1 s and was killed"},
        {"fails", "echo 'Sequential Read Throughput: 12.5 MB/Sec.'; exit 3", "the program ended with status 3"},
        {"prints no report", "echo 'nothing to see'; exit 0", "the program printed no report"},
        {"leaves a quiet grandchild", "sleep 300 > /dev/null 2>&1 & echo $! >> \"$PIDS\"; exit 0",
         "the program printed no report"},
        {"leaves a grandchild holding the output", "sleep 300 & echo $! >> \"$PIDS\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pids = PathOf("pids");
        std::filesystem::remove(pids);
        const std::string script = PathOf("program.sh");
        std::ofstream(script, std::ios::trunc) << "#!/bin/sh\n"
                                               << "PIDS='" << pids << "'\n"
                                               << "case \" $* \" in\n*\" -pagesize 4096 \"*)\n"
                                               << c.behaviour << "\n;;\nesac\n"
                                               << "exec '" << ZUZUZAVEV_PROGRAM << "' \"$@\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const SweepOutcome outcome =
            Sweep({PathOf("t.dat"), "--program", script, "--filesize", "1m", "--pagesize", "4k,8k", "--runs", "2",
                   "--warmup", "0", "--run-timeout", "1", "--max-cv", "0", "--csv", PathOf("r.csv"), "--overwrite-results", "--quiet"});
        const bool fails = *c.error != '\0';
        EXPECT_EQ(outcome.status, fails ? 1 : 0) << outcome.output;
        EXPECT_TRUE(std::regex_search(outcome.output,
                                      std::regex(std::string("\nread +1m +4k .* ") + (fails ? "failed" : "ok") + "\n")))
            << outcome.output;
        EXPECT_TRUE(std::regex_search(outcome.output, std::regex("\nread +1m +8k .* ok\n"))) << outcome.output;
        if (fails) {
            EXPECT_NE(outcome.output.find(std::string("failed: read 1m/4k cold: ") + c.error), std::string::npos)
                << outcome.output;
        }
        const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
        size_t measured8k = 0;
        size_t rows4k = 0;
        for (const sweep::RunRecord& run : runs) {
            if (run.point.pageSize == 8192) {
                EXPECT_TRUE(run.ok) << run.error;
                measured8k += 1;
                continue;
            }
            rows4k += 1;
            EXPECT_EQ(run.ok, !fails);
            EXPECT_EQ(run.error, c.error);
        }
        EXPECT_EQ(measured8k, 2u);
        EXPECT_EQ(rows4k, fails ? 1u : 2u);  // a failed point is not run again

        // Every process the runs left behind was ended with them (given a
        // moment for the kill to land).
        std::ifstream list(pids);
        size_t left = 0;
        for (std::string pid; std::getline(list, pid);) {
            ++left;
            for (int wait = 0; wait < 100 && !ProcessGone(pid); ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            EXPECT_TRUE(ProcessGone(pid)) << "process " << pid << " outlived its run";
        }
        if (std::string(c.behaviour).find("PIDS") != std::string::npos) {
            EXPECT_GE(left, 1u);
        }
    }
}
#endif

}  // namespace
