// The built sweep writing the report page of real runs: report of a CSV
// with its JSON and kept traces beside it, run --html and best --html, and
// the outputs it refuses. What the page holds is the writer's tests'; here,
// that each path makes it whole and never writes over what it was given.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "count_of.h"
#include "sweep_command.h"
#include "temp_dir.h"

namespace {

// The files of the folder, by name.
std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ReportEndToEndTest : public TempDirTest {
protected:
    // A sweep of 2 workloads x 2 page sizes, 3 runs each, its traces kept.
    void SetUp() override {
        TempDirTest::SetUp();
        WritePatternFile(PathOf("t.dat"), 1 << 20);
        const SweepOutcome run =
            RunSweep({"run", PathOf("t.dat"), "--workload", "read,random-read", "--filesize", "1m", "--pagesize",
                      "4k,8k", "--runs", "3", "--warmup", "0", "--seed", "5", "--latency", "--trace-dir",
                      PathOf("traces"), "--csv", PathOf("r.csv"), "--json", PathOf("r.json"), "--html",
                      PathOf("run.html"), "--quiet"});
        ASSERT_EQ(run.status, 0) << run.output;
    }
};

TEST_F(ReportEndToEndTest, ReportOfACsvIsThePageRunWrote) {
    const SweepOutcome report = RunSweep({"report", PathOf("r.csv"), "-o", PathOf("r.html")});
    ASSERT_EQ(report.status, 0) << report.output;
    EXPECT_EQ(report.output, "");
    for (const char* name : {"run.html", "r.html"}) {
        SCOPED_TRACE(name);
        const std::string html = ReadWholeFile(PathOf(name));
        EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
        EXPECT_EQ(Count(html, "<tr class=\"point "), 4u);
        EXPECT_NE(html.find("id=\"answer\" class=\"answer\">Highest median MB/s: "), std::string::npos);
        // MB/s, IOPS, p50, p99, and from the kept traces latency by
        // percentile and MB/s over time.
        EXPECT_EQ(Count(html, "<figure class=\"chart\">"), 6u);
        EXPECT_EQ(Count(html, "<svg "), 6u);
        EXPECT_NE(html.find("--seed 5"), std::string::npos);  // the command line, from the JSON
    }
    // The page of the CSV says what it was made from.
    EXPECT_NE(ReadWholeFile(PathOf("r.html")).find("made from</dt><dd><code>" + PathOf("r.csv") + ", " + PathOf("r.json")),
              std::string::npos);
    // Nothing left beside the outputs: no temporary file.
    EXPECT_EQ(Files(dir), (std::vector<std::string>{"r.csv", "r.html", "r.json", "run.html", "t.dat", "traces"}));
}

TEST_F(ReportEndToEndTest, TwoSweepsAreComparedInThePage) {
    const SweepOutcome again = RunSweep({"run", PathOf("t.dat"), "--workload", "read,random-read", "--filesize", "1m",
                                         "--pagesize", "4k,8k", "--runs", "3", "--warmup", "0", "--csv",
                                         PathOf("b.csv"), "--quiet"});
    ASSERT_EQ(again.status, 0) << again.output;
    const SweepOutcome report = RunSweep({"report", PathOf("r.csv"), PathOf("b.csv"), "-o", PathOf("ab.html")});
    ASSERT_EQ(report.status, 0) << report.output;
    const std::string html = ReadWholeFile(PathOf("ab.html"));
    EXPECT_NE(html.find("id=\"answer\" class=\"answer\">" + PathOf("b.csv") + " against " + PathOf("r.csv") + ": "),
              std::string::npos);
    EXPECT_NE(html.find("<h3>" + PathOf("b.csv") + " against " + PathOf("r.csv") + "</h3>"), std::string::npos);
}

TEST_F(ReportEndToEndTest, OutputsThatAreInputsOrCannotBeWrittenAreRefused) {
    const std::string csv = ReadWholeFile(PathOf("r.csv"));
    const std::string json = ReadWholeFile(PathOf("r.json"));
    const std::string testFile = ReadWholeFile(PathOf("t.dat"));
    const std::string trace = std::filesystem::directory_iterator(PathOf("traces"))->path().string();
    const std::string traceText = ReadWholeFile(trace);
    // A JSON nested far deeper than a sweep's, which a copy would recurse
    // through past the stack.
    std::ofstream(PathOf("deep.json")) << "{\"plan\": {}, \"points\": [], \"x\": " << std::string(100000, '[')
                                       << std::string(100000, ']') << "}";
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"report", PathOf("r.csv"), "-o", PathOf("r.csv")}, "is the same file as the CSV"},
        {{"report", PathOf("r.csv"), "-o", PathOf("r.json")}, "is the same file as the JSON"},
        {{"report", PathOf("missing.csv"), "-o", PathOf("x.html")}, "cannot read "},
        {{"report", PathOf("r.csv"), "--json", PathOf("r.csv"), "-o", PathOf("x.html")}, "is not the JSON of a sweep"},
        {{"report", PathOf("r.csv"), "-o", PathOf("no-such-folder/x.html")}, "cannot write "},
        // What the rows name: the test file and the kept traces.
        {{"report", PathOf("r.csv"), "-o", PathOf("t.dat")}, "is the same file as a test file the runs name"},
        {{"report", PathOf("r.csv"), "-o", trace}, "is the same file as a kept trace"},
        {{"report", PathOf("r.csv"), "--json", PathOf("deep.json"), "-o", PathOf("x.html")},
         "nested deeper than a sweep's JSON is"},
        {{"report", PathOf("r.csv")}, "Usage: zuzuzavev-sweep report CSV"},
        {{"run", PathOf("t.dat"), "--filesize", "1m", "--csv", PathOf("n.csv"), "--html", PathOf("n.csv")},
         "is the same file as --csv"},
        {{"run", PathOf("t.dat"), "--filesize", "1m", "--html", PathOf("t.dat")}, "is the same file as FILE"},
        {{"best", PathOf("t.dat"), "--filesize", "1m", "--html", PathOf("folder-less/x.html")}, "cannot write "},
    };
    for (const auto& c : cases) {
        const SweepOutcome outcome = RunSweep(c.arguments);
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
        EXPECT_EQ(outcome.status, 2) << outcome.output;
        EXPECT_NE(outcome.output.find("zuzuzavev-sweep: error: "), std::string::npos) << outcome.output;
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
    }
    EXPECT_EQ(ReadWholeFile(PathOf("r.csv")), csv);
    EXPECT_EQ(ReadWholeFile(PathOf("r.json")), json);
    EXPECT_EQ(ReadWholeFile(PathOf("t.dat")), testFile);
    EXPECT_EQ(ReadWholeFile(trace), traceText);
    EXPECT_FALSE(std::filesystem::exists(PathOf("x.html")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("n.csv")));  // refused before the first run
}

TEST_F(ReportEndToEndTest, BestWritesItsAnswerToThePage) {
    const SweepOutcome best = RunSweep({"best", PathOf("t.dat"), "--workload", "read", "--filesize", "1m", "--pagesize",
                                        "4k,64k", "--max-total-runs", "12", "--html", PathOf("best.html"), "--quiet"});
    ASSERT_TRUE(best.status == 0 || best.status == 1) << best.output;
    const std::string html = ReadWholeFile(PathOf("best.html"));
    EXPECT_TRUE(html.find("id=\"answer\" class=\"answer\">best&apos;s winner: read 1m/") != std::string::npos ||
                html.find("id=\"answer\" class=\"answer\">best is undecided among 2") != std::string::npos)
        << html.substr(0, 3000);
    EXPECT_EQ(Count(html, "<tr class=\"point "), 2u);
}

}  // namespace
