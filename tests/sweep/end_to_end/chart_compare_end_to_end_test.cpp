// The built sweep drawing and comparing real results: run --svg on a small
// grid, chart from the CSV of the same runs (the same picture), compare of
// two small sweeps, and the exit status for files it cannot read or write.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "count_of.h"
#include "output/csv.h"
#include "output/trace_series.h"
#include "measure/process.h"
#include "sweep_command.h"
#include "scoped_variable.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// ZUZUZAVEV_TRACE for the runs of one scope.
struct TraceVariable : ScopedVariable {
    explicit TraceVariable(const std::string& value) : ScopedVariable("ZUZUZAVEV_TRACE", value) {}
};

class ChartCompareEndToEndTest : public TempDirTest {
protected:
    SweepOutcome Sweep(const std::vector<std::string>& arguments) { return RunSweep(arguments); }
};

TEST_F(ChartCompareEndToEndTest, RunSvgAndChartOfItsCsvDrawTheSamePicture) {
    WritePatternFile(PathOf("t.dat"), 1 << 20);
    const SweepOutcome run = Sweep({"run", PathOf("t.dat"), "--workload", "read,scatter", "--filesize", "1m", "--pagesize",
                               "4k,8k", "--numpages", "1,2,4", "--runs", "2", "--warmup", "0", "--seed", "3", "--csv",
                               PathOf("r.csv"), "--svg", PathOf("run.svg"), "--quiet"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string svg = ReadWholeFile(PathOf("run.svg"));
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u) << svg.substr(0, 200);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    // Read at 2 page sizes; scatter at 2 x 3: lines (three page counts are
    // few) and a heat map of 6 cells, the fastest outlined only where its
    // runs set it apart from every other cell's, else the heading says why
    // none is.
    // The markers: circles for one page count, other shapes for the others.
    EXPECT_EQ(Count(svg, " class=\"point\""), 8u);
    EXPECT_EQ(Count(svg, "<path class=\"whisker\""), 8u);
    EXPECT_EQ(Count(svg, "<g class=\"cell\""), 6u);
    EXPECT_EQ(Count(svg, "<rect class=\"blank\""), 0u);
    EXPECT_EQ(Count(svg, "<rect class=\"best\"") + Count(svg, "none outlined: the fastest, "), 1u);
    EXPECT_NE(svg.find("2 measured runs per point"), std::string::npos);

    const SweepOutcome chart = Sweep({"chart", PathOf("r.csv"), "-o", PathOf("chart.svg")});
    ASSERT_EQ(chart.status, 0) << chart.output;
    EXPECT_EQ(chart.output, "");
    EXPECT_EQ(ReadWholeFile(PathOf("chart.svg")), svg);
}

TEST_F(ChartCompareEndToEndTest, CompareTwoSweeps) {
    WritePatternFile(PathOf("t.dat"), 1 << 20);
    for (const char* name : {"a.csv", "b.csv"}) {
        // B has one page size more than A.
        const std::string pageSizes = std::string(name) == "a.csv" ? "4k,64k" : "4k,64k,256k";
        const SweepOutcome run = Sweep({"run", PathOf("t.dat"), "--filesize", "1m", "--pagesize", pageSizes, "--runs", "3",
                                   "--warmup", "0", "--csv", PathOf(name), "--quiet"});
        ASSERT_EQ(run.status, 0) << run.output;
    }
    const SweepOutcome compare = Sweep({"compare", PathOf("a.csv"), PathOf("b.csv"), "--csv", PathOf("c.csv")});
    ASSERT_EQ(compare.status, 0) << compare.output;
    EXPECT_TRUE(std::regex_search(compare.output, std::regex("\nread +1m +4k +- +cold +3 +3 .*(faster|slower|no difference \\(could detect >= [0-9.]+x\\))\n")))
        << compare.output;
    EXPECT_NE(compare.output.find("\nonly in B: read 1m/256k cold\n"), std::string::npos) << compare.output;
    EXPECT_TRUE(std::regex_search(compare.output, std::regex("\ngeometric mean of B/A over 2 points: [0-9.]+, 95% CI [0-9.]+-[0-9.]+: "
                                                             "(faster|slower|no difference)\n$")))
        << compare.output;
    sweep::CsvTable table;
    std::string error;
    ASSERT_TRUE(sweep::ParseCsv(ReadWholeFile(PathOf("c.csv")), &table, &error)) << error;
    ASSERT_EQ(table.rows.size(), 4u);
    EXPECT_EQ(table.rows[3][12], "only in B");
    // The same seed, the same intervals.
    EXPECT_EQ(Sweep({"compare", PathOf("a.csv"), PathOf("b.csv")}).output, compare.output);
}

TEST_F(ChartCompareEndToEndTest, FilesThatCannotBeReadOrWritten) {
    std::ofstream(PathOf("other.csv")) << "name,value\n1,2\n";
    WritePatternFile(PathOf("t.dat"), 256 * 1024);
    ASSERT_EQ(Sweep({"run", PathOf("t.dat"), "--filesize", "256k", "--runs", "1", "--warmup", "0", "--csv",
                     PathOf("r.csv"), "--quiet"})
                  .status,
              0);
    std::filesystem::create_directory(PathOf("folder"));
    std::vector<std::string> special = {PathOf("folder")};
#ifndef _WIN32
    // A FIFO as a trace is refused, not waited on.
    ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0600), 0);
    special.push_back(PathOf("fifo"));
#endif
    for (const std::string& path : special) {
        for (const char* kind : {"--latency", "--over-time"}) {
            const SweepOutcome outcome = Sweep({"chart", kind, path, "-o", PathOf("x.svg")});
            EXPECT_EQ(outcome.status, 2) << kind << " " << path << "\n" << outcome.output;
            EXPECT_NE(outcome.output.find("cannot read " + path + ": it is "), std::string::npos) << outcome.output;
        }
    }
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } cases[] = {
        {{"chart", PathOf("missing.csv"), "-o", PathOf("x.svg")}, 2, "cannot read "},
        {{"chart", PathOf("other.csv"), "-o", PathOf("x.svg")}, 2, "not a sweep's CSV"},
        {{"chart", PathOf("r.csv"), "-o", PathOf("no-such-folder/x.svg")}, 2, "cannot write "},
        {{"chart", PathOf("r.csv")}, 2, "Usage: zuzuzavev-sweep chart CSV -o FILE.svg"},
        {{"compare", PathOf("r.csv"), PathOf("missing.csv")}, 2, "cannot read "},
        {{"compare", PathOf("other.csv"), PathOf("r.csv")}, 2, "not a sweep's CSV"},
        {{"compare", PathOf("r.csv"), PathOf("r.csv"), "--csv", PathOf("no-such-folder/c.csv")}, 2, "cannot write "},
        {{"compare", PathOf("r.csv")}, 2, "Usage: zuzuzavev-sweep compare A.csv B.csv [OPTIONS]"},
    };
    for (const auto& c : cases) {
        const SweepOutcome outcome = Sweep(c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.arguments[0] << " " << c.arguments[1] << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
    }
    EXPECT_FALSE(std::filesystem::exists(PathOf("x.svg")));
}

TEST_F(ChartCompareEndToEndTest, OverTimeDrawsTheProgramsOwnTrace) {
    const std::string trace = PathOf("write.json");
    {
        const TraceVariable variable(trace);
        const SweepOutcome made = RunCommand({ZUZUZAVEV_PROGRAM, PathOf("t.dat"), "-w", "-filesize", "4m", "-pagesize",
                                              "64k"});
        ASSERT_EQ(made.status, 0) << made.output;
    }
    // Its percentiles, read back from its histogram, are those it printed.
    sweep::TraceSeries series;
    std::string error;
    ASSERT_TRUE(sweep::ReadTraceFile(trace, &series, &error)) << error;
    ASSERT_EQ(series.directions.size(), 1u);
    std::ifstream in(trace);
    const nlohmann::json printed = nlohmann::json::parse(in)["writes"]["duration_ns"];
    for (const auto& [name, percent] : {std::pair<const char*, double>{"p50", 50}, {"p90", 90}, {"p99", 99},
                                        {"p99.9", 99.9}, {"p99.99", 99.99}}) {
        EXPECT_EQ(sweep::LatencyPercentileNs(series.directions[0].latencies, percent), printed[name].get<uint64_t>())
            << name;
    }

    const SweepOutcome drawn = Sweep({"chart", "--over-time", trace, "-o", PathOf("write.svg")});
    ASSERT_EQ(drawn.status, 0) << drawn.output;
    const std::string svg = ReadWholeFile(PathOf("write.svg"));
    EXPECT_NE(svg.find("data-label=\"write 4m/64k\""), std::string::npos) << svg;
    const SweepOutcome latency = Sweep({"chart", "--latency", trace, "-o", PathOf("latency.svg")});
    ASSERT_EQ(latency.status, 0) << latency.output;
    EXPECT_NE(ReadWholeFile(PathOf("latency.svg")).find("latency of a request, us"), std::string::npos);

    // A CSV and traces together, or neither, is a usage error; a file that
    // is not a trace is named.
    std::ofstream(PathOf("bad.json")) << "{\"format\": \"something else\"}";
    struct Case {
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {{"chart", "-o", PathOf("x.svg")}, "one of a CSV file, --over-time or --latency"},
        {{"chart", PathOf("r.csv"), "--over-time", trace, "-o", PathOf("x.svg")}, "one of a CSV file"},
        {{"chart", "--over-time", trace, "--latency", trace, "-o", PathOf("x.svg")}, "one of a CSV file"},
        {{"chart", "--over-time", PathOf("bad.json"), "-o", PathOf("x.svg")}, "bad.json: not a zuzuzavev trace"},
    };
    for (const Case& c : cases) {
        const SweepOutcome outcome = Sweep(c.arguments);
        EXPECT_EQ(outcome.status, 2) << outcome.output;
        EXPECT_NE(outcome.output.find(c.says), std::string::npos) << outcome.output;
        EXPECT_FALSE(std::filesystem::exists(PathOf("x.svg")));
    }
}

}  // namespace

namespace {

// A trace variable the sweep was started with reaches none of its runs:
// they would all write over that one file. With --latency each run writes
// its own trace where the sweep puts it.
TEST_F(ChartCompareEndToEndTest, TheSweepsOwnTraceVariableReachesNoRun) {
    WritePatternFile(PathOf("t.dat"), 1 << 20);
    const TraceVariable variable(PathOf("user.json"));
    const std::vector<std::string> common = {"run", PathOf("t.dat"), "--filesize", "1m", "--pagesize", "64k",
                                             "--runs", "2", "--warmup", "0", "--quiet"};
    SweepOutcome outcome = Sweep(common);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_FALSE(std::filesystem::exists(PathOf("user.json")));
    std::vector<std::string> traced = common;
    traced.insert(traced.end(), {"--trace-dir", PathOf("traces")});
    outcome = Sweep(traced);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_FALSE(std::filesystem::exists(PathOf("user.json")));
    size_t traces = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PathOf("traces"))) traces += entry.is_regular_file();
    EXPECT_EQ(traces, 2u);
}

}  // namespace
