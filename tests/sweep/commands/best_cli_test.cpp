// The best subcommand's command line: its defaults, which follow the
// workload and the system page, every option read, and the settings it
// refuses with status 2 before anything runs.
#include <gtest/gtest.h>

#include "commands/cli.h"
#include "measure/system_info.h"

namespace {

sweep::CommandLine Parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "zuzuzavev-sweep");
    return sweep::ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

}  // namespace

TEST(SweepBestCli, DefaultsSearchScatterFromTheSystemPageTo256k) {
    const sweep::CommandLine line = Parse({"best", "t.dat"});
    ASSERT_TRUE(line.best);
    EXPECT_FALSE(line.run);
    const sweep::BestOptions& o = line.bestOptions;
    EXPECT_EQ(o.common.file, "t.dat");
    EXPECT_EQ(o.common.workloads, (std::vector<std::string>{"scatter"}));
    std::vector<int64_t> pages;
    for (int64_t page = sweep::UnbufferedUnit(); page <= 262144; page *= 2) pages.push_back(page);
    EXPECT_EQ(o.common.pageSizes, pages);
    EXPECT_EQ(o.common.pagesPerRequest, (std::vector<int64_t>{1, 2, 4, 8, 16, 32, 64, 128, 256, 512}));
    EXPECT_EQ(o.common.fileSizes, (std::vector<int64_t>{268435456}));
    EXPECT_EQ(o.initialRuns, 1);
    EXPECT_DOUBLE_EQ(o.confidencePercent, 95);
    EXPECT_DOUBLE_EQ(o.tolerancePercent, 3);
    EXPECT_EQ(o.maxRuns, 0);
    EXPECT_DOUBLE_EQ(o.maxTimeS, 0);
    EXPECT_FALSE(o.common.haveSeed);
}

TEST(SweepBestCli, EveryOption) {
    const sweep::CommandLine line =
        Parse({"best", "f.dat", "--workload", "gather", "--pagesize", "8k..32k", "--numpages", "2,4", "--filesize",
               "8m", "--cache", "warm", "--initial-runs", "2", "--confidence", "99", "--tolerance", "5",
               "--max-runs", "40", "--max-time", "12.5", "--seed", "9", "--run-timeout", "30", "--program", "/p/z",
               "--csv", "b.csv", "--json", "b.json", "--svg", "b.svg", "--overwrite", "--keep-file", "--dry-run", "--quiet"});
    ASSERT_TRUE(line.best);
    const sweep::BestOptions& o = line.bestOptions;
    EXPECT_EQ(o.common.workloads, (std::vector<std::string>{"gather"}));
    EXPECT_EQ(o.common.pageSizes, (std::vector<int64_t>{8192, 16384, 32768}));
    EXPECT_EQ(o.common.pagesPerRequest, (std::vector<int64_t>{2, 4}));
    EXPECT_EQ(o.common.fileSizes, (std::vector<int64_t>{8388608}));
    EXPECT_EQ(o.common.caches, std::vector<std::string>({"warm"}));
    EXPECT_EQ(o.initialRuns, 2);
    EXPECT_DOUBLE_EQ(o.confidencePercent, 99);
    EXPECT_DOUBLE_EQ(o.tolerancePercent, 5);
    EXPECT_EQ(o.maxRuns, 40);
    // The new name of the runs in all, beside the old one that still works.
    EXPECT_EQ(Parse({"best", "f.dat", "--max-total-runs", "30"}).bestOptions.maxRuns, 30);
    EXPECT_DOUBLE_EQ(o.maxTimeS, 12.5);
    EXPECT_TRUE(o.common.haveSeed);
    EXPECT_EQ(o.common.seed, 9u);
    EXPECT_DOUBLE_EQ(o.common.runTimeoutS, 30);
    EXPECT_EQ(o.common.program, "/p/z");
    EXPECT_EQ(o.common.csvPath, "b.csv");
    EXPECT_EQ(o.common.jsonPath, "b.json");
    EXPECT_EQ(o.common.svgPath, "b.svg");
    EXPECT_TRUE(o.common.overwrite && o.common.keepFile && o.common.dryRun && o.common.quiet);
}

TEST(SweepBestCli, ReadWorkloadsHaveNoPagesPerRequest) {
    const sweep::CommandLine line = Parse({"best", "t.dat", "--workload", "read", "--pagesize", "4k,8k"});
    ASSERT_TRUE(line.best);
    EXPECT_EQ(line.bestOptions.common.pageSizes, (std::vector<int64_t>{4096, 8192}));
}

TEST(SweepBestCli, RefusedSettings) {
    const std::vector<std::vector<const char*>> cases = {
        {"best", "t.dat", "--workload", "read", "--numpages", "4"},
        {"best", "t.dat", "--workload", "read,scatter"},
        {"best", "t.dat", "--workload", "nonsense"},
        {"best", "t.dat", "--filesize", "4m,8m"},
        {"best", "t.dat", "--pagesize", "0"},
        {"best", "t.dat", "--initial-runs", "0"},
        {"best", "t.dat", "--confidence", "100"},
        {"best", "t.dat", "--confidence", "50"},
        {"best", "t.dat", "--tolerance", "-1"},
        {"best", "t.dat", "--max-runs", "-5"},
        {"best", "t.dat", "--max-time", "-1"},
        {"best", "t.dat", "--run-timeout", "0"},
        {"best", "t.dat", "--runs", "5"},  // a run option, not one of best's
        {"best"},
    };
    for (const std::vector<const char*>& arguments : cases) {
        testing::internal::CaptureStderr();
        const sweep::CommandLine line = Parse(arguments);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(line.best) << arguments.back();
        EXPECT_EQ(line.exitStatus, 2) << arguments.back();
        EXPECT_NE(message.find("Usage: zuzuzavev-sweep best FILE"), std::string::npos) << message;
    }
}
