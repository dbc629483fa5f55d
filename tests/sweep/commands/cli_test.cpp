// The command line: the values it reads, and one message with status 2 for
// bad input before anything runs, with the nearest known name for a typo.
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "commands/chart.h"
#include "commands/compare.h"
#include "parse_command_line.h"
#include "../output/sample_trace.h"

using sweep_test::Joined;
using sweep_test::OptionsOf;
using sweep_test::Parse;
using sweep_test::ParseSaying;
using sweep_test::StatusOf;

// run with only a file uses one read workload, 8 KiB pages, 64 pages per request, 256 MiB, a cold
// cache, six runs after one warmup, a cv limit of 10 and a 600-second run timeout.
TEST(SweepCli, Defaults) {
    const sweep::RunOptions o = OptionsOf<sweep::RunOptions>(Parse({"run", "t.dat"}));
    const sweep::GridOptions& grid = o.sweep.grid;
    EXPECT_EQ(grid.files, (std::vector<std::string>{"t.dat"}));
    EXPECT_EQ(grid.workloads, (std::vector<std::string>{"read"}));
    EXPECT_EQ(grid.pageSizes, (std::vector<int64_t>{8192}));
    EXPECT_EQ(grid.pagesPerRequest, (std::vector<int64_t>{64}));
    EXPECT_EQ(grid.fileSizes, (std::vector<int64_t>{268435456}));
    EXPECT_EQ(grid.caches, std::vector<sweep::CacheState>({sweep::CacheState::Cold}));
    EXPECT_EQ(o.runs, 6);
    EXPECT_DOUBLE_EQ(o.maxCv, 10);
    EXPECT_EQ(o.warmup, 1);
    EXPECT_DOUBLE_EQ(o.sweep.testFile.runTimeoutS, 600);
    EXPECT_FALSE(o.sweep.haveSeed);
    // arguments holds three entries, one more than the two words handed to Parse.
    EXPECT_EQ(o.sweep.arguments.size(), 3u);
}

// Gives every run option at once, with a file name that contains a space, and checks each field it
// fills.
TEST(SweepCli, EveryOption) {
    const sweep::RunOptions o = OptionsOf<sweep::RunOptions>(
        Parse({"run", "my file.dat", "--workload", "read,scatter,read", "--pagesize", "4k..16k", "--numpages", "8,16",
               "--filesize", "4m", "--runs", "3", "--warmup", "0", "--seed", "17", "--until-ci", "2.5", "--max-runs",
               "9", "--cache", "warm", "--run-timeout", "30", "--program", "/p/zuzuzavev", "--csv", "r.csv", "--json",
               "r.json", "--resume", "--overwrite", "--keep-file", "--dry-run", "--quiet"}));
    const sweep::SweepOptions& s = o.sweep;
    // A repeated workload is kept only once, in the order first given: read,scatter,read reads as
    // read, scatter.
    EXPECT_EQ(s.grid.workloads, (std::vector<std::string>{"read", "scatter"}));
    // 4k..16k includes both ends and doubles: 4096, 8192, 16384.
    EXPECT_EQ(s.grid.pageSizes, (std::vector<int64_t>{4096, 8192, 16384}));
    EXPECT_EQ(s.grid.pagesPerRequest, (std::vector<int64_t>{8, 16}));
    EXPECT_EQ(s.grid.fileSizes, (std::vector<int64_t>{4194304}));
    EXPECT_EQ(o.runs, 3);
    EXPECT_EQ(o.warmup, 0);
    EXPECT_TRUE(s.haveSeed);
    EXPECT_EQ(s.seed, 17u);
    EXPECT_DOUBLE_EQ(o.untilCi, 2.5);
    EXPECT_EQ(o.maxRuns, 9);
    EXPECT_EQ(s.grid.caches, std::vector<sweep::CacheState>({sweep::CacheState::Warm}));
    EXPECT_DOUBLE_EQ(s.testFile.runTimeoutS, 30);
    EXPECT_EQ(s.grid.programs, (std::vector<std::string>{"/p/zuzuzavev"}));
    EXPECT_EQ(s.outputs.csvPath, "r.csv");
    EXPECT_EQ(s.outputs.jsonPath, "r.json");
    EXPECT_TRUE(o.resume && s.testFile.overwrite && s.testFile.keepFile && s.dryRun && s.quiet);
    // --until-ci alone allows four times --runs; the earlier --until-cv is
    // taken as --until-ci (the run warns of it).
    EXPECT_EQ(OptionsOf<sweep::RunOptions>(Parse({"run", "t", "--runs", "3", "--until-ci", "5"})).maxRuns, 12);
    // Enough runs for the interval --until-ci waits for.
    EXPECT_EQ(OptionsOf<sweep::RunOptions>(Parse({"run", "t", "--runs", "1", "--until-ci", "5"})).maxRuns, 6);
    // The old name carries both effects of the new one: untilCi becomes 5 and the cap becomes 4 *
    // 3 = 12.
    const sweep::RunOptions old = OptionsOf<sweep::RunOptions>(Parse({"run", "t", "--runs", "3", "--until-cv", "5"}));
    EXPECT_DOUBLE_EQ(old.untilCi, 5);
    EXPECT_EQ(old.maxRuns, 12);
}

// cold,warm,cold keeps each state once, in first-seen order.
TEST(SweepCli, CacheStatesAreAListEachOnce) {
    using sweep::CacheState;
    EXPECT_EQ(OptionsOf<sweep::RunOptions>(Parse({"run", "t.dat", "--cache", "cold,warm,cold"})).sweep.grid.caches,
              std::vector<CacheState>({CacheState::Cold, CacheState::Warm}));
}

// Every case must give status 2, an error line that begins with the program's error prefix, and a
// usage text. With --runs 1, --until-ci alone allows 6 runs, so a cap of 5 is refused; a cap below
// --runs is refused too. Other cases cover an inverted range, a 1g page, a 1t file, --max-runs
// without --until-ci, both interval options together, a repeated file or program, and an empty
// file name.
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
        {"run", "t.dat", "--until-ci", "5", "--runs", "5", "--max-runs", "4"},
        {"run", "t.dat", "--until-ci", "5", "--runs", "1", "--max-runs", "5"},  // no point could settle
        {"run", "t.dat", "--until-ci", "5", "--until-cv", "5"},
        {"run", "t.dat", "--until-ci", "-1"},
        {"run", "t.dat", "--run-timeout", "0"},
        {"run", "t.dat", "--resume"},
        {"run", "t.dat", "--bogus"},
        {"run", "a.dat", "a.dat"},
        {"run", "a.dat", "--program", "p", "--program", "p"},
        {"run", "a.dat", "", "--quiet"},
    };
    for (const auto& arguments : cases) {
        const sweep_test::Said said = ParseSaying(arguments);
        EXPECT_EQ(StatusOf(said.line), 2) << Joined(arguments);
        // rfind starting at position 0 can only match at the very start, so this returns 0 just
        // when the message begins with the prefix.
        EXPECT_EQ(said.error.rfind("zuzuzavev-sweep: error: ", 0), 0u) << Joined(arguments) << said.error;
        EXPECT_NE(said.error.find("Usage:"), std::string::npos) << Joined(arguments) << said.error;
    }
    // The unknown-workload message lists the known names, and read comes first.
    EXPECT_NE(ParseSaying({"run", "t.dat", "--workload", "fly"}).error.find("--workload: unknown workload 'fly' (known: read, "),
              std::string::npos);
}

// A name that is not known is answered with the nearest one that is, where
// one is near; a range written with a dash, with the two dots it takes; a
// setting of --by by its option's spelling or its column's.
TEST(SweepCli, TyposAreAnsweredWithTheNearestName) {
    struct Case {
        std::vector<const char*> arguments;
        const char* said;  // a part of the message
    };
    // raed is checked twice because the known list and the guess sit at different places in one
    // message. Both 0 and 1e-300 are refused for --until-ci with the floor of 0.1, and --until-cv
    // gets the same check on its value. --metric p90 is answered with p50.
    const Case cases[] = {
        {{"run", "t.dat", "--pagesze", "4k"}, "error: unknown option --pagesze; did you mean --pagesize?"},
        {{"best", "t.dat", "--tolerence", "5"}, "unknown option --tolerence; did you mean --tolerance?"},
        {{"compare", "a.csv", "b.csv", "--metrc", "p99"}, "unknown option --metrc; did you mean --metric?"},
        {{"runn", "t.dat"}, "error: unknown subcommand 'runn' (known: run, best, chart, compare, report); did you mean run?"},
        {{"chrat", "r.csv", "-o", "r.svg"}, "did you mean chart?"},
        {{"run", "t.dat", "--workload", "raed"}, "unknown workload 'raed' (known: read, "},
        {{"run", "t.dat", "--workload", "raed"}, "; did you mean read?"},
        {{"run", "t.dat", "--cache", "wram"}, "--cache: 'wram' is neither cold nor warm; did you mean warm?"},
        {{"compare", "r.csv", "--by", "page_sise"}, "did you mean page_size?"},
        {{"compare", "r.csv", "--by", "pagesise"}, "did you mean pagesize?"},
        {{"best", "t.dat", "--metric", "p90"}, "--metric: 'p90' is not one of mbps, iops, p50, p99, max; did you mean p50?"},
        {{"run", "t.dat", "--until-ci", "10%"}, "'10%' is not a finite decimal number; give it without the %, as in 10"},
        {{"run", "t.dat", "--until-ci", "0"}, "--until-ci 0: an interval within +-0% of the median is more than any run "
                                               "of a program can settle (0 would settle no point); give 0.1 or more"},
        {{"run", "t.dat", "--until-ci", "1e-300"}, "(every point would run to --max-runs); give 0.1 or more"},
        {{"run", "t.dat", "--until-cv", "0.01"}, "--until-cv 0.01: an interval within +-0.01%"},
        {{"run", "t.dat", "--pagesize", "4k-64k"}, "; a range is written with two dots, as in 4k..64k"},
        {{"best", "t.dat", "--pagesize", "4k-64k"}, "as in 4k..64k"},
    };
    // Each typo still fails with status 2; the guess only adds text to the message.
    for (const Case& c : cases) {
        const sweep_test::Said said = ParseSaying(c.arguments);
        EXPECT_EQ(StatusOf(said.line), 2) << Joined(c.arguments);
        EXPECT_NE(said.error.find(c.said), std::string::npos) << Joined(c.arguments) << "\n" << said.error;
    }
    // Nothing near: no guess.
    const std::string far = ParseSaying({"run", "t.dat", "--workload", "xyzzy"}).error;
    // xyzzy is near no workload name, so the message offers no guess at all.
    EXPECT_EQ(far.find("did you mean"), std::string::npos) << far;
}

// --by accepts the option's spelling and the CSV column's alike, and both set the same Setting
// with bySetting on.
TEST(SweepCli, ByTakesTheOptionsSpellingAndTheColumns) {
    using sweep::Setting;
    const std::pair<const char*, Setting> cases[] = {
        {"pagesize", Setting::PageSize}, {"page_size", Setting::PageSize}, {"numpages", Setting::PagesPerRequest},
        {"pages_per_request", Setting::PagesPerRequest}, {"filesize", Setting::FileSize}, {"cache", Setting::Cache},
        {"program", Setting::Program}};
    for (const auto& [given, setting] : cases) {
        const sweep::CompareOptions o = OptionsOf<sweep::CompareOptions>(Parse({"compare", "r.csv", "--by", given}));
        EXPECT_TRUE(o.bySetting) << given;
        EXPECT_EQ(o.by, setting) << given;
    }
}

// --version prints the program name and the version the test build defines, then exits with status
// 0. run --help must mention every run option listed here.
TEST(SweepCli, HelpAndVersion) {
    testing::internal::CaptureStdout();
    const sweep::CommandLine version = Parse({"--version"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("zuzuzavev-sweep ") + ZUZUZAVEV_TEST_VERSION + "\n");
    EXPECT_EQ(StatusOf(version), 0);
    testing::internal::CaptureStdout();
    const sweep::CommandLine help = Parse({"run", "--help"});
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(StatusOf(help), 0);
    for (const char* option : {"--workload", "--pagesize", "--numpages", "--filesize", "--runs", "--warmup", "--seed",
                               "--until-ci", "--max-runs", "--cache", "--run-timeout", "--program", "--csv", "--json",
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
        EXPECT_EQ(StatusOf(Parse(arguments)), 0);
        const std::string text = testing::internal::GetCapturedStdout();
        // For the top-level --help, command is empty, so the example check then accepts any line
        // starting with two spaces and the program name.
        const std::string command = arguments.size() > 1 ? arguments[0] : "";
        std::stringstream lines(text);
        // Every line of each help text must fit in 80 columns.
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << command << ": " << line;
        // Values must be named for what they are, such as N, PCT or SECONDS, and never by a bare
        // type word like INT or TEXT.
        for (const char* vague : {" TEXT", " INT", " UINT", " FLOAT", " ENUM"}) {
            EXPECT_EQ(text.find(vague), std::string::npos) << command << ": " << vague;
        }
        const size_t examples = text.find("\nExamples:\n");
        ASSERT_NE(examples, std::string::npos) << command;
        // The search starts at the Examples heading, so an example of the command has to appear
        // after it.
        EXPECT_NE(text.find("\n  zuzuzavev-sweep " + command, examples), std::string::npos) << command;
    }
    testing::internal::CaptureStdout();
    Parse({"run", "--help"});
    const std::string run = testing::internal::GetCapturedStdout();
    // Spot checks on run's help that each value is named by its meaning next to its option.
    for (const char* named : {"FILE", "--workload LIST", "--runs N", "--until-ci PCT", "--run-timeout SECONDS", "--csv FILE"}) {
        EXPECT_NE(run.find(named), std::string::npos) << named;
    }
}

// --log-y and --linear-y set the y scale for chart, run and best. When neither is given, chart
// uses Auto, and giving both is refused with status 2.
TEST(SweepCli, ChartsYAxisAsAsked) {
    EXPECT_EQ(OptionsOf<sweep::ChartOptions>(Parse({"chart", "r.csv", "-o", "r.svg"})).yScale, sweep::YScale::Auto);
    EXPECT_EQ(OptionsOf<sweep::ChartOptions>(Parse({"chart", "r.csv", "-o", "r.svg", "--log-y"})).yScale,
              sweep::YScale::Log);
    EXPECT_EQ(OptionsOf<sweep::RunOptions>(Parse({"run", "t", "--linear-y"})).sweep.outputs.yScale,
              sweep::YScale::Linear);
    EXPECT_EQ(OptionsOf<sweep::BestOptions>(Parse({"best", "t", "--log-y"})).sweep.outputs.yScale, sweep::YScale::Log);
    EXPECT_EQ(StatusOf(ParseSaying({"chart", "r.csv", "-o", "r.svg", "--log-y", "--linear-y"}).line), 2);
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
        const sweep_test::Said said = ParseSaying(c.arguments);
        // An empty message marks a case that must parse into ChartOptions.
        const bool parsed = *c.message == '\0';
        EXPECT_EQ(std::holds_alternative<sweep::ChartOptions>(said.line), parsed) << said.error;
        if (!parsed) {
            EXPECT_EQ(StatusOf(said.line), 2) << said.error;
            EXPECT_NE(said.error.find(c.message), std::string::npos) << said.error;
            // -o and its file must still count as the output when they follow --latency, so the
            // error names the missing trace and never a missing output.
            EXPECT_EQ(said.error.find("--output is required"), std::string::npos) << said.error;
        }
    }
    // The traces are kept in the order given.
    EXPECT_EQ(OptionsOf<sweep::ChartOptions>(Parse({"chart", "--latency", "a.json", "b.json", "-o", "x.svg"})).latencyTraces,
              (std::vector<std::string>{"a.json", "b.json"}));
}

TEST(SweepCompareCli, ChartAndCompareCommandLines) {
    const sweep::ChartOptions chart = OptionsOf<sweep::ChartOptions>(Parse({"chart", "r.csv", "-o", "r.svg"}));
    EXPECT_EQ(chart.csvPath, "r.csv");
    EXPECT_EQ(chart.svgPath, "r.svg");
    EXPECT_EQ(OptionsOf<sweep::ChartOptions>(Parse({"chart", "r.csv", "--output", "x.svg"})).svgPath, "x.svg");

    const sweep::CompareOptions compare =
        OptionsOf<sweep::CompareOptions>(Parse({"compare", "a.csv", "b.csv", "--csv", "c.csv", "--seed", "9"}));
    EXPECT_EQ(compare.a, "a.csv");
    EXPECT_EQ(compare.b, "b.csv");
    EXPECT_EQ(compare.csvPath, "c.csv");
    EXPECT_EQ(compare.seed, 9u);
    EXPECT_FALSE(compare.bySetting);
    // Without --seed, compare uses seed 1.
    EXPECT_EQ(OptionsOf<sweep::CompareOptions>(Parse({"compare", "a.csv", "b.csv"})).seed, 1u);

    EXPECT_EQ(OptionsOf<sweep::RunOptions>(Parse({"run", "t.dat", "--svg", "s.svg"})).sweep.outputs.svgPath, "s.svg");

    const sweep::CompareOptions by = OptionsOf<sweep::CompareOptions>(
        Parse({"compare", "r.csv", "--by", "cache", "--baseline", "warm", "--confidence", "99", "--metric", "p99"}));
    EXPECT_EQ(by.a, "r.csv");
    // With --by one CSV is enough, and b stays empty.
    EXPECT_EQ(by.b, "");
    EXPECT_TRUE(by.bySetting);
    EXPECT_EQ(by.by, sweep::Setting::Cache);
    EXPECT_EQ(by.baseline, "warm");
    EXPECT_DOUBLE_EQ(by.confidencePercent, 99);
    EXPECT_EQ(by.metric, sweep::Metric::P99);

    // Refused cases include chart without a CSV or an output, -o with no file after it, a CSV
    // combined with --over-time, a third CSV for compare, --by with two CSVs, an unknown --by
    // setting, --baseline without --by, and an unknown metric.
    const std::vector<std::vector<const char*>> bad = {
        {"chart"}, {"chart", "r.csv"}, {"chart", "-o", "r.svg"}, {"chart", "r.csv", "-o"},
        {"chart", "r.csv", "--over-time", "t.json", "-o", "r.svg"}, {"chart", "--latency", "-o", "r.svg"},
        {"compare", "a.csv"}, {"compare", "a.csv", "b.csv", "c.csv"}, {"compare", "a.csv", "b.csv", "--seed", "x"},
        {"compare", "a.csv", "b.csv", "--bogus"},
        {"compare", "a.csv", "b.csv", "--by", "page_size"}, {"compare", "a.csv", "--by", "colour"},
        {"compare", "a.csv", "b.csv", "--baseline", "8k"},
        // --confidence is read alike by compare and best: above 50, below 100.
        {"compare", "a.csv", "b.csv", "--confidence", "100"}, {"compare", "a.csv", "b.csv", "--confidence", "50"},
        {"compare", "a.csv", "b.csv", "--metric", "fast"},
    };
    for (const auto& arguments : bad) {
        const sweep_test::Said said = ParseSaying(arguments);
        EXPECT_EQ(StatusOf(said.line), 2) << Joined(arguments);
        // The usage text names arguments[0], so each refusal comes from that subcommand's own
        // parser.
        EXPECT_NE(said.error.find(std::string("Usage: zuzuzavev-sweep ") + arguments[0]), std::string::npos)
            << said.error;
    }
}

// A trace of the program given where the CSV of a sweep's runs belongs is
// named as a trace, with what to do with one, not reported as a CSV that
// cannot be parsed; a file that is neither keeps the CSV reader's reason.
TEST(SweepCli, ATraceGivenForACsvIsNamedAsATrace) {
    // Both input files live in a folder under the test's temporary directory, and the whole folder
    // is removed at the end.
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "sweep-csv-kinds";
    std::filesystem::create_directories(folder);
    const std::string trace = (folder / "read.trace.json").string();
    const std::string other = (folder / "notes.txt").string();
    const std::string svg = (folder / "r.svg").string();
    std::ofstream(trace) << kSampleTrace;
    // A single line with quotes, which is neither a sample trace nor a CSV of runs.
    std::ofstream(other) << "a \"quoted\" line\n";
    struct Case {
        const char* name;
        std::function<int()> run;
        std::string said;
    };
    // RunChart and RunCompare get options built by hand here, so these checks run after parsing,
    // at the point where the files are read.
    sweep::ChartOptions chart;
    chart.csvPath = trace;
    chart.svgPath = svg;
    sweep::CompareOptions compare;
    compare.a = trace;
    compare.b = other;
    sweep::ChartOptions neither = chart;
    neither.csvPath = other;
    // The chart message suggests a full command line for drawing the trace, built from the trace's
    // path and the svg path.
    const Case cases[] = {
        {"chart", [&] { return sweep::RunChart(chart); },
         "zuzuzavev-sweep: error: " + trace + " is a trace of the program, not the CSV of a sweep's runs: draw it "
         "with --over-time or --latency, as in chart --over-time " + trace + " -o " + svg + "\n"},
        {"compare", [&] { return sweep::RunCompare(compare); },
         trace + " is a trace of the program, not the CSV of a sweep's runs: compare takes the --csv files of sweeps"},
        {"neither", [&] { return sweep::RunChart(neither); }, "zuzuzavev-sweep: error: " + other + ":"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const int status = c.run();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2) << c.name;
        EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
        // The folder and file names contain no "trace", so this search over the whole message sees
        // only the reader's own words.
        if (std::string(c.name) == "neither") {
            EXPECT_EQ(said.find("trace"), std::string::npos) << said;
        }
    }
    // Every refused run draws nothing: the svg file is never created.
    EXPECT_FALSE(std::filesystem::exists(svg));
    std::filesystem::remove_all(folder);
}
