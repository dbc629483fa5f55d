// The command line: the values it reads, and one message with status 2 for
// bad input before anything runs.
#include <sstream>

#include <gtest/gtest.h>

#include "commands/cli.h"

namespace {

sweep::CommandLine Parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "zuzuzavev-sweep");
    return sweep::ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

}  // namespace

TEST(SweepCli, Defaults) {
    const sweep::CommandLine line = Parse({"run", "t.dat"});
    ASSERT_TRUE(line.run);
    const sweep::RunOptions& o = line.options;
    EXPECT_EQ(o.file, "t.dat");
    EXPECT_EQ(o.workloads, (std::vector<std::string>{"read"}));
    EXPECT_EQ(o.pageSizes, (std::vector<int64_t>{8192}));
    EXPECT_EQ(o.pagesPerRequest, (std::vector<int64_t>{64}));
    EXPECT_EQ(o.fileSizes, (std::vector<int64_t>{268435456}));
    EXPECT_EQ(o.runs, 6);
    EXPECT_DOUBLE_EQ(o.maxCv, 10);
    EXPECT_EQ(o.warmup, 1);
    EXPECT_EQ(o.caches, std::vector<std::string>({"cold"}));
    EXPECT_DOUBLE_EQ(o.runTimeoutS, 600);
    EXPECT_FALSE(o.haveSeed);
    EXPECT_EQ(o.arguments.size(), 3u);
}

TEST(SweepCli, EveryOption) {
    const sweep::CommandLine line =
        Parse({"run", "my file.dat", "--workload", "read,scatter,read", "--pagesize", "4k..16k", "--numpages", "8,16",
               "--filesize", "4m", "--runs", "3", "--warmup", "0", "--seed", "17", "--until-cv", "2.5", "--max-runs",
               "9", "--cache", "warm", "--run-timeout", "30", "--program", "/p/zuzuzavev", "--csv", "r.csv", "--json",
               "r.json", "--resume", "--overwrite", "--keep-file", "--dry-run", "--quiet"});
    ASSERT_TRUE(line.run);
    const sweep::RunOptions& o = line.options;
    EXPECT_EQ(o.workloads, (std::vector<std::string>{"read", "scatter"}));
    EXPECT_EQ(o.pageSizes, (std::vector<int64_t>{4096, 8192, 16384}));
    EXPECT_EQ(o.pagesPerRequest, (std::vector<int64_t>{8, 16}));
    EXPECT_EQ(o.fileSizes, (std::vector<int64_t>{4194304}));
    EXPECT_EQ(o.runs, 3);
    EXPECT_EQ(o.warmup, 0);
    EXPECT_TRUE(o.haveSeed);
    EXPECT_EQ(o.seed, 17u);
    EXPECT_DOUBLE_EQ(o.untilCv, 2.5);
    EXPECT_EQ(o.maxRuns, 9);
    EXPECT_EQ(o.caches, std::vector<std::string>({"warm"}));
    EXPECT_DOUBLE_EQ(o.runTimeoutS, 30);
    EXPECT_EQ(o.program, "/p/zuzuzavev");
    EXPECT_EQ(o.csvPath, "r.csv");
    EXPECT_EQ(o.jsonPath, "r.json");
    EXPECT_TRUE(o.resume && o.overwrite && o.keepFile && o.dryRun && o.quiet);
    // --until-cv alone allows four times --runs.
    EXPECT_EQ(Parse({"run", "t", "--runs", "3", "--until-cv", "5"}).options.maxRuns, 12);
}

TEST(SweepCli, CacheStatesAreAListEachOnce) {
    EXPECT_EQ(Parse({"run", "t.dat", "--cache", "cold,warm,cold"}).options.caches,
              std::vector<std::string>({"cold", "warm"}));
    EXPECT_EQ(Parse({"run", "t.dat"}).options.caches, std::vector<std::string>({"cold"}));
}

TEST(SweepCli, BadInputIsStatusTwo) {
    const std::vector<std::vector<const char*>> cases = {
        {},
        {"run"},
        {"walk", "t.dat"},
        {"run", "t.dat", "--workload", "read,fly"},
        {"run", "t.dat", "--pagesize", "64k..4k"},
        {"run", "t.dat", "--pagesize", "1g"},
        {"run", "t.dat", "--pagesize", "0"},
        {"run", "t.dat", "--numpages", "8k"},
        {"run", "t.dat", "--filesize", "1t"},
        {"run", "t.dat", "--runs", "0"},
        {"run", "t.dat", "--runs", "many"},
        {"run", "t.dat", "--warmup", "-1"},
        {"run", "t.dat", "--cache", "lukewarm"},
        {"run", "t.dat", "--cache", "cold,hot"},
        {"run", "t.dat", "--cache", ""},
        {"run", "t.dat", "--max-runs", "9"},
        {"run", "t.dat", "--until-cv", "5", "--runs", "5", "--max-runs", "4"},
        {"run", "t.dat", "--run-timeout", "0"},
        {"run", "t.dat", "--resume"},
        {"run", "t.dat", "--bogus"},
        {"run", "a.dat", "a.dat"},
        {"run", "a.dat", "--program", "p", "--program", "p"},
        {"run", "a.dat", "", "--quiet"},
    };
    for (const auto& arguments : cases) {
        testing::internal::CaptureStderr();
        const sweep::CommandLine line = Parse(arguments);
        const std::string error = testing::internal::GetCapturedStderr();
        std::string text;
        for (const char* a : arguments) text += std::string(a) + " ";
        EXPECT_FALSE(line.run) << text;
        EXPECT_EQ(line.exitStatus, 2) << text;
        EXPECT_EQ(error.rfind("zuzuzavev-sweep: ", 0), 0u) << text << error;
        EXPECT_NE(error.find("Usage:"), std::string::npos) << text << error;
    }
    testing::internal::CaptureStderr();
    Parse({"run", "t.dat", "--workload", "fly"});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("--workload: unknown workload 'fly' (known: read, "),
              std::string::npos);
}

TEST(SweepCli, HelpAndVersion) {
    testing::internal::CaptureStdout();
    const sweep::CommandLine version = Parse({"--version"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("zuzuzavev-sweep ") + ZUZUZAVEV_TEST_VERSION + "\n");
    EXPECT_FALSE(version.run);
    EXPECT_EQ(version.exitStatus, 0);
    testing::internal::CaptureStdout();
    const sweep::CommandLine help = Parse({"run", "--help"});
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(help.exitStatus, 0);
    for (const char* option : {"--workload", "--pagesize", "--numpages", "--filesize", "--runs", "--warmup", "--seed",
                               "--until-cv", "--max-runs", "--cache", "--run-timeout", "--program", "--csv", "--json",
                               "--resume", "--overwrite", "--keep-file", "--dry-run", "--quiet"}) {
        EXPECT_NE(text.find(option), std::string::npos) << option;
    }
}

// Help as a reader of a terminal of 80 columns (the width when standard
// output is not a terminal, as here) wants it: no line wider, every value
// named for what it is, and examples at the end.
TEST(SweepCli, HelpFitsEightyColumnsNamesItsValuesAndEndsWithExamples) {
    for (std::vector<const char*> arguments : std::vector<std::vector<const char*>>{
             {"--help"}, {"run", "--help"}, {"best", "--help"}, {"chart", "--help"}, {"compare", "--help"}}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(Parse(arguments).exitStatus, 0);
        const std::string text = testing::internal::GetCapturedStdout();
        const std::string command = arguments.size() > 1 ? arguments[0] : "";
        std::stringstream lines(text);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << command << ": " << line;
        for (const char* vague : {" TEXT", " INT", " UINT", " FLOAT"}) {
            EXPECT_EQ(text.find(vague), std::string::npos) << command << ": " << vague;
        }
        const size_t examples = text.find("\nExamples:\n");
        ASSERT_NE(examples, std::string::npos) << command;
        EXPECT_NE(text.find("\n  zuzuzavev-sweep " + command, examples), std::string::npos) << command;
    }
    testing::internal::CaptureStdout();
    Parse({"run", "--help"});
    const std::string run = testing::internal::GetCapturedStdout();
    for (const char* named : {"FILE", "--workload LIST", "--runs N", "--until-cv PCT", "--run-timeout SECONDS", "--csv FILE"}) {
        EXPECT_NE(run.find(named), std::string::npos) << named;
    }
}

TEST(SweepCli, ChartsYAxisAsAsked) {
    EXPECT_EQ(Parse({"chart", "r.csv", "-o", "r.svg"}).chartOptions.yScale, sweep::YScale::Auto);
    EXPECT_EQ(Parse({"chart", "r.csv", "-o", "r.svg", "--log-y"}).chartOptions.yScale, sweep::YScale::Log);
    EXPECT_EQ(Parse({"run", "t", "--linear-y"}).options.yScale, sweep::YScale::Linear);
    EXPECT_EQ(Parse({"best", "t", "--log-y"}).bestOptions.common.yScale, sweep::YScale::Log);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Parse({"chart", "r.csv", "-o", "r.svg", "--log-y", "--linear-y"}).exitStatus, 2);
    testing::internal::GetCapturedStderr();
}

// chart --latency or --over-time without a trace names what is missing,
// wherever -o stands; with traces each is read as given.
TEST(SweepCli, ChartTracesNamedOrMissing) {
    struct Case {
        std::vector<const char*> arguments;
        const char* message;  // empty: parsed
    };
    const Case cases[] = {
        {{"chart", "--latency", "-o", "x.svg"}, "--latency names no trace: give the traces to draw"},
        {{"chart", "-o", "x.svg", "--latency"}, "--latency names no trace"},
        {{"chart", "--over-time", "-o", "x.svg"}, "--over-time names no trace"},
        {{"chart", "--latency", "a.json", "b.json", "-o", "x.svg"}, ""},
        {{"chart", "--over-time", "a.json", "-o", "x.svg"}, ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const sweep::CommandLine line = Parse(c.arguments);
        const std::string said = testing::internal::GetCapturedStderr();
        const bool parsed = *c.message == '\0';
        EXPECT_EQ(line.chart, parsed) << said;
        if (!parsed) {
            EXPECT_EQ(line.exitStatus, 2) << said;
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
            EXPECT_EQ(said.find("--output is required"), std::string::npos) << said;
        }
    }
    EXPECT_EQ(Parse({"chart", "--latency", "a.json", "b.json", "-o", "x.svg"}).chartOptions.latencyTraces,
              (std::vector<std::string>{"a.json", "b.json"}));
}
