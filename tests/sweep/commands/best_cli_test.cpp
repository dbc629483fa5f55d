// The best subcommand's command line: its defaults, which follow the
// workload and the system page, every option read, and the settings it
// refuses with status 2 before anything runs.
#include <gtest/gtest.h>

#include "parse_command_line.h"
#include "measure/system_info.h"

using sweep_test::OptionsOf;
using sweep_test::Parse;
using sweep_test::ParseSaying;
using sweep_test::StatusOf;

// With only a file given, best searches scatter over a set of page sizes and every
// pages-per-request value from 1 to 512, at one 256 MiB file size (268435456 bytes). Both budgets
// read 0, and no seed is set.
TEST(SweepBestCli, DefaultsSearchScatterFromTheSystemPageTo256k) {
    const sweep::BestOptions o = OptionsOf<sweep::BestOptions>(Parse({"best", "t.dat"}));
    const sweep::GridOptions& grid = o.sweep.grid;
    EXPECT_EQ(grid.files, (std::vector<std::string>{"t.dat"}));
    EXPECT_EQ(grid.workloads, (std::vector<std::string>{"scatter"}));
    std::vector<int64_t> pages;
    // The expected page list is built at run time, doubling from sweep::UnbufferedUnit() while it
    // stays at or below 262144. From 4096 that gives seven sizes: 4096, 8192, 16384, 32768, 65536,
    // 131072 and 262144.
    for (int64_t page = sweep::UnbufferedUnit(); page <= 262144; page *= 2) pages.push_back(page);
    EXPECT_EQ(grid.pageSizes, pages);
    EXPECT_EQ(grid.pagesPerRequest, (std::vector<int64_t>{1, 2, 4, 8, 16, 32, 64, 128, 256, 512}));
    EXPECT_EQ(grid.fileSizes, (std::vector<int64_t>{268435456}));
    EXPECT_EQ(o.initialRuns, 1);
    EXPECT_DOUBLE_EQ(o.confidencePercent, 95);
    EXPECT_DOUBLE_EQ(o.tolerancePercent, 3);
    EXPECT_EQ(o.maxRuns, 0);
    EXPECT_DOUBLE_EQ(o.maxTimeS, 0);
    EXPECT_FALSE(o.sweep.haveSeed);
    EXPECT_EQ(o.metric, sweep::Metric::MbPerS);
    EXPECT_FALSE(o.sweep.latency);
}

// Gives every option best reads in one command line and checks that each lands in its field of
// BestOptions or of the SweepOptions inside it.
TEST(SweepBestCli, EveryOption) {
    const sweep::BestOptions o = OptionsOf<sweep::BestOptions>(
        Parse({"best", "f.dat", "--workload", "gather", "--pagesize", "8k..32k", "--numpages", "2,4", "--filesize",
               "8m", "--cache", "warm", "--initial-runs", "2", "--confidence", "99", "--tolerance", "5",
               "--max-runs", "40", "--max-time", "12.5", "--seed", "9", "--run-timeout", "30", "--program", "/p/z",
               "--csv", "b.csv", "--json", "b.json", "--svg", "b.svg", "--overwrite", "--keep-file", "--dry-run", "--quiet", "--metric", "p99"}));
    const sweep::SweepOptions& s = o.sweep;
    EXPECT_EQ(s.grid.workloads, (std::vector<std::string>{"gather"}));
    // The range 8k..32k includes both ends and doubles between them: 8192, 16384 and 32768.
    EXPECT_EQ(s.grid.pageSizes, (std::vector<int64_t>{8192, 16384, 32768}));
    EXPECT_EQ(s.grid.pagesPerRequest, (std::vector<int64_t>{2, 4}));
    EXPECT_EQ(s.grid.fileSizes, (std::vector<int64_t>{8388608}));
    EXPECT_EQ(s.grid.caches, std::vector<sweep::CacheState>({sweep::CacheState::Warm}));
    EXPECT_EQ(o.initialRuns, 2);
    EXPECT_DOUBLE_EQ(o.confidencePercent, 99);
    EXPECT_DOUBLE_EQ(o.tolerancePercent, 5);
    EXPECT_EQ(o.maxRuns, 40);
    // The new name of the runs in all, beside the old one that still works.
    EXPECT_EQ(OptionsOf<sweep::BestOptions>(Parse({"best", "f.dat", "--max-total-runs", "30"})).maxRuns, 30);
    EXPECT_DOUBLE_EQ(o.maxTimeS, 12.5);
    EXPECT_TRUE(s.haveSeed);
    EXPECT_EQ(s.seed, 9u);
    EXPECT_DOUBLE_EQ(s.testFile.runTimeoutS, 30);
    EXPECT_EQ(s.grid.programs, (std::vector<std::string>{"/p/z"}));
    EXPECT_EQ(s.outputs.csvPath, "b.csv");
    EXPECT_EQ(s.outputs.jsonPath, "b.json");
    EXPECT_EQ(s.outputs.svgPath, "b.svg");
    EXPECT_TRUE(s.testFile.overwrite && s.testFile.keepFile && s.dryRun && s.quiet);
    // A latency metric has every run traced.
    EXPECT_EQ(o.metric, sweep::Metric::P99);
    EXPECT_TRUE(s.latency);
}

// For read, a comma list of page sizes is taken as given. Giving --numpages with read is among the
// refused settings below.
TEST(SweepBestCli, ReadWorkloadsHaveNoPagesPerRequest) {
    const sweep::BestOptions o =
        OptionsOf<sweep::BestOptions>(Parse({"best", "t.dat", "--workload", "read", "--pagesize", "4k,8k"}));
    EXPECT_EQ(o.sweep.grid.pageSizes, (std::vector<int64_t>{4096, 8192}));
}

// Each case must end the parse with status 2 and best's own usage text. The refused settings
// include more than one workload, file size or cache; a workload other than scatter and gather's
// kin with --numpages; confidence of exactly 50 or 100; negative budgets; a zero timeout; and
// --runs, which best does not take.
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
        {"best", "t.dat", "--cache", "cold,warm"},
        {"best", "t.dat", "--metric", "p90"},
        {"best", "t.dat", "--runs", "5"},  // a run option, not one of best's
        {"best"},
    };
    for (const std::vector<const char*>& arguments : cases) {
        const sweep_test::Said said = ParseSaying(arguments);
        const std::string& message = said.error;
        // arguments.back() labels a failing case. For {"best"} alone it is the subcommand name
        // itself.
        EXPECT_EQ(StatusOf(said.line), 2) << arguments.back();
        // Looking for best's usage line shows the refusal came from best's parser, not from the
        // top level's.
        EXPECT_NE(message.find("Usage: zuzuzavev-sweep best FILE"), std::string::npos) << message;
    }
}
