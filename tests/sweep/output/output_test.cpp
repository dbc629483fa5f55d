// What the sweep prints and writes: the plan line, the table, the progress
// line and the JSON document.
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "output/json.h"
#include "output/output_check.h"
#include "output/printable.h"
#include "output/progress.h"
#include "output/results.h"
#include "output/table.h"

namespace {

sweep::PointResult ResultOf(const sweep::Point& point, const std::vector<double>& mbPerS) {
    sweep::PointResult result;
    result.point = point;
    sweep::RunRecord warmup;
    warmup.point = point;
    warmup.warmup = true;
    warmup.ok = true;
    warmup.mbPerS = 1.0;
    warmup.run = 1;
    sweep::AddRun(&result, warmup);
    int64_t run = 0;
    for (double value : mbPerS) {
        sweep::RunRecord record;
        record.point = point;
        record.ok = true;
        record.mbPerS = value;
        record.elapsedS = 0.25;
        record.run = ++run;
        record.round = run + 1;
        record.command = "zuzuzavev t.dat -r";
        sweep::AddRun(&result, record);
    }
    return result;
}

// A histogram of requests each of one of durationsNs.
sweep::Latencies HistogramOf(const std::vector<uint64_t>& durationsNs) {
    std::vector<sweep::Latencies> ones;
    for (uint64_t ns : durationsNs) ones.push_back({{{ns, ns + 1, 1}}, 1, ns, ns});
    return sweep::MergeLatencies(ones);
}

// result's runs (warm-up first) given the latencies of histograms, in
// order; the warm-up's too.
void GiveLatencies(sweep::PointResult* result, const std::vector<sweep::Latencies>& histograms) {
    for (size_t i = 0; i < histograms.size() && i < result->runs.size(); ++i) {
        result->runs[i].latency = sweep::LatencyOfHistogram(histograms[i]);
    }
}

}  // namespace

TEST(SweepOutput, PlanLineAndLeftOutLines) {
    sweep::Plan plan;
    plan.points = {{"read", 8192, 0, 1 << 20, "cold"}, {"write", 8192, 0, 1 << 20, "none"}};
    plan.leftOut = {{{"read", 6000, 0, 1 << 20, "cold"}, "the file size 1m is not a whole number of requests: the page size 6000"}};
    EXPECT_EQ(sweep::PlanLine(plan, 5, 1, 7),
              "plan: 2 points x (1 warm-up + 5 runs) = 12 runs, 12.0 MiB to move; 1 left out; seed 7\n");
    EXPECT_EQ(sweep::PlanLine(plan, 1, 0, 18446744073709551615u),
              "plan: 2 points x (1 run) = 2 runs, 2.0 MiB to move; 1 left out; seed 18446744073709551615\n");
    EXPECT_EQ(sweep::LeftOutLines(plan),
              "left out: read 1m/6000 cold: the file size 1m is not a whole number of requests: the page size 6000\n");
}

TEST(SweepOutput, TableWithAFailedPoint) {
    std::vector<sweep::PointResult> results = {
        ResultOf({"read", 8192, 0, 4 << 20, "cold"}, {100, 110, 90, 105, 95, 100}),
        ResultOf({"scatter", 8192, 64, 4 << 20, "none"}, {2000.5}),
    };
    sweep::RunRecord failed;
    failed.point = results[1].point;
    failed.error = "ERROR: Unable to open file t.dat for Scatter Reads.";
    sweep::AddRun(&results[1], failed);
    EXPECT_EQ(sweep::ResultsTable(results, 0, 0),
              "workload  file  page  pages  cache  runs  median MB/s   IOPS  min-max MB/s   CV %  95% CI of median    status\n"
              "read        4m    8k      -  cold      6        100.0  12800  90.0-110.0      7.1  90.0-110.0          ok\n"
              "scatter     4m    8k     64  none      1       2000.5   4001  2000.5-2000.5     -  2000.5-2000.5 (0%)  failed\n"
              "failed: scatter 4m/8kx64: ERROR: Unable to open file t.dat for Scatter Reads.\n"
              "(n%): with fewer than 6 runs no two of them bound the median with 95% confidence; the interval is "
              "then min-max, with the confidence shown\n");
}

// With latency the table adds the medians over the measured runs of p50
// and p99 (the warm-up's left out) with their intervals across the runs; a
// point without shows "-".
TEST(SweepOutput, TableWithLatency) {
    std::vector<sweep::PointResult> results = {
        ResultOf({"read", 8192, 0, 4 << 20, "cold"}, {100, 110, 90}),
        ResultOf({"write", 8192, 0, 4 << 20, "none"}, {50, 60, 55}),
    };
    GiveLatencies(&results[0], {HistogramOf({900000}), HistogramOf({10000, 13000, 400000}),
                                HistogramOf({10000, 11000, 600000}), HistogramOf({10000, 12000, 500000})});
    EXPECT_EQ(sweep::ResultsTable(results, 0, 0),
              "workload  file  page  pages  cache  runs  median MB/s   IOPS  min-max MB/s  CV %  95% CI of median  p50 us  "
              "p50 CI     p99 us  p99 CI       status\n"
              "read        4m    8k      -  cold      3        100.0  12800  90.0-110.0    10.0  90.0-110.0 (75%)    12.0  "
              "11.0-13.0   500.0  400.0-600.0  ok\n"
              "write       4m    8k      -  none      3         55.0   7040  50.0-60.0      9.1  50.0-60.0 (75%)        -  "
              "-               -  -            ok\n"
              "(n%): with fewer than 6 runs no two of them bound the median with 95% confidence; the interval is "
              "then min-max, with the confidence shown\n");
}

// What the spread of a point's runs makes of its status: a CV above
// --max-cv is noisy; a median's interval reaching further than --until-ci
// unsettled. One run has no CV and fewer than six no 95 % interval, so
// they settle nothing, and one is not called noisy on no evidence. Many
// runs settle a point whose runs scatter widely: its median is sure.
// 31 runs spread evenly over 70..130: a CV of 18 %, yet a median whose
// 95 % interval is about 88..112.
std::vector<double> ManyScattered() {
    std::vector<double> runs;
    for (int speed = 70; speed <= 130; speed += 2) runs.push_back(speed);
    return runs;
}

TEST(SweepOutput, SpreadDecidesNoisyAndUnsettled) {
    const struct {
        std::vector<double> runs;
        double untilCi;
        double maxCv;
        const char* status;
        const char* note;  // the start of the note line; "" for none
    } cases[] = {
        {{100, 110, 90, 105, 95, 100}, 0, 10, "ok", ""},
        {{100, 150, 60, 105, 95, 100}, 0, 10, "noisy",
         "noisy: 1 point with a CV above 10 % (read 4m/8k cold 28.3 %): more runs (--runs, or --until-ci PCT) or a "
         "quieter machine would narrow its interval\n"},
        {{100, 150, 60, 105, 95, 100}, 0, 0, "ok", ""},
        {{100, 150, 60, 105, 95, 100}, 20, 10, "unsettled",
         "unsettled: read 4m/8k cold: its median's 95% interval reaches 50.0 % from the median after 6 runs, beyond "
         "--until-ci 20 %\n"},
        {{100, 110, 90, 105, 95, 100}, 10, 10, "ok", ""},
        {{100}, 0, 10, "ok", ""},
        {{100}, 5, 10, "unsettled", "unsettled: read 4m/8k cold: 1 run gives no 95% interval of the median (6 do), "
                                    "--until-ci 5 %\n"},
        {{100, 101, 99, 100, 100}, 5, 10, "unsettled", "unsettled: read 4m/8k cold: 5 runs give no 95% interval"},
        {ManyScattered(), 15, 0, "ok", ""},
    };
    for (const auto& c : cases) {
        sweep::PointResult result = ResultOf({"read", 8192, 0, 4 << 20, "cold"}, c.runs);
        sweep::JudgeSpread(&result, c.untilCi, c.maxCv);
        std::string notes;
        notes += sweep::NoisyLine({result}, c.maxCv);
        EXPECT_EQ(sweep::PointStatus(result, c.untilCi, &notes), c.status) << c.runs.size() << " " << c.maxCv;
        EXPECT_EQ(notes.substr(0, std::string(c.note).size()), c.note);
        EXPECT_EQ(notes.empty(), std::string(c.note).empty());
    }
    EXPECT_EQ(sweep::CvText(sweep::Summarize({100})), "-");
}

// However many points are noisy, one line says so below the table: the
// noisiest by name, the count of the rest.
TEST(SweepOutput, NoisyPointsShareOneLine) {
    std::vector<sweep::PointResult> results;
    for (int64_t k = 0; k < 5; ++k) {
        const double spread = 20.0 + 10.0 * static_cast<double>(k);
        results.push_back(ResultOf({"read", 4096 << k, 0, 4 << 20, "cold"}, {100 - spread, 100, 100 + spread}));
    }
    results.push_back(ResultOf({"write", 8192, 0, 4 << 20, "cold"}, {100, 101, 99}));
    for (sweep::PointResult& result : results) sweep::JudgeSpread(&result, 0, 10);
    const std::string table = sweep::ResultsTable(results, 0, 10);
    EXPECT_NE(table.find("\nnoisy: 5 points with a CV above 10 % (read 4m/64k cold 60.0 %, read 4m/32k cold 50.0 %, "
                         "read 4m/16k cold 40.0 %, and 2 more): more runs (--runs, or --until-ci PCT) or a quieter "
                         "machine would narrow their intervals\n"),
              std::string::npos)
        << table;
    size_t lines = 0;
    for (size_t at = table.find("noisy:"); at != std::string::npos; at = table.find("noisy:", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << table;
}

TEST(SweepOutput, ProgressLine) {
    sweep::Progress progress;
    progress.runsDone = 4;
    progress.runsLeft = 8;
    progress.point = 2;
    progress.roundPoints = 4;
    progress.round = 1;
    progress.haveLast = true;
    progress.lastMbPerS = 1234.56;
    progress.elapsedS = 42;
    EXPECT_EQ(sweep::ProgressLine(progress), "round 1, point 2/4: 1234.6 MB/s, 0:42 elapsed, about 1:24 left");
    progress.label = "read 64m/8k cold";
    EXPECT_EQ(sweep::ProgressLine(progress),
              "round 1, point 2/4 (read 64m/8k cold): 1234.6 MB/s, 0:42 elapsed, about 1:24 left");
    progress.label.clear();
    progress.haveLast = false;
    progress.elapsedS = 3725;
    progress.runsLeft = 0;
    EXPECT_EQ(sweep::ProgressLine(progress), "round 1, point 2/4: failed, 1:02:05 elapsed, about 0:00 left");
}

TEST(SweepOutput, JsonHoldsThePlanAndEveryRun) {
    sweep::SweepContext context;
    context.settings.file = "t.dat";
    context.settings.arguments = {"zuzuzavev-sweep", "run", "t.dat"};
    context.program = "/bin/zuzuzavev";
    context.seed = 99;
    context.host = "host";
    context.plan.points = {{"read", 8192, 0, 4 << 20, "cold"}};
    context.plan.leftOut = {{{"read", 6144, 0, 4 << 20, "cold"}, "a note"}};
    const std::vector<sweep::PointResult> results = {ResultOf(context.plan.points[0], {10, 30, 20})};
    const nlohmann::json json = sweep::SweepToJson(context, results);
    EXPECT_EQ(json["plan"]["seed"], 99);
    EXPECT_EQ(json["plan"]["command_line"][1], "run");
    EXPECT_EQ(json["plan"]["left_out"][0]["note"], "a note");
    EXPECT_EQ(json["plan"]["until_ci_percent"], nullptr);
    EXPECT_EQ(json["plan"]["until_cv_percent"], nullptr);
    const nlohmann::json& point = json["points"][0];
    EXPECT_EQ(point["workload"], "read");
    EXPECT_EQ(point["status"], "ok");
    EXPECT_EQ(point["statistics"]["median"], 20.0);
    EXPECT_EQ(point["statistics"]["count"], 3);
    ASSERT_EQ(point["runs"].size(), 4u);
    EXPECT_EQ(point["runs"][0]["kind"], "warmup");
    EXPECT_EQ(point["runs"][1]["mb_per_s"], 10.0);
    EXPECT_EQ(point["runs"][1]["cache_resident_fraction"], nullptr);
    EXPECT_FALSE(point.contains("latency"));  // none without --latency
    EXPECT_FALSE(point["runs"][1].contains("latency_us"));
}

// A point's latency in the JSON is its measured runs' histograms merged,
// the warm-up's and a failed run's left out, and its percentiles read from
// the merged buckets: not the median or mean of the runs' own.
TEST(SweepOutput, JsonMergesThePointsHistograms) {
    sweep::SweepContext context;
    context.plan.points = {{"read", 8192, 0, 4 << 20, "cold"}};
    std::vector<sweep::PointResult> results = {ResultOf(context.plan.points[0], {10, 30, 20})};
    const std::vector<sweep::Latencies> runs = {HistogramOf({5}), HistogramOf({100, 100, 100, 100, 9000}),
                                                HistogramOf({200, 200, 200}), HistogramOf({300, 8000})};
    GiveLatencies(&results[0], {HistogramOf({999999}), runs[1], runs[2], runs[3]});
    sweep::RunRecord failed;
    failed.latency = sweep::LatencyOfHistogram(HistogramOf({777777}));
    sweep::AddRun(&results[0], failed);
    const nlohmann::json latency = sweep::SweepToJson(context, results)["points"][0]["latency"];
    const sweep::Latencies merged = sweep::MergeLatencies({runs[1], runs[2], runs[3]});
    EXPECT_EQ(latency["runs"], 3);
    EXPECT_EQ(latency["requests"], 10);
    EXPECT_EQ(latency["min_ns"], 100);
    EXPECT_EQ(latency["max_ns"], 9000);
    EXPECT_EQ(latency["p50_ns"], 200);  // the runs' own medians are 100, 200 and 300 or 8000
    EXPECT_EQ(latency["p90_ns"], 8000);
    EXPECT_EQ(latency["p99_99_ns"], 9000);
    ASSERT_EQ(latency["histogram"].size(), merged.buckets.size());
    for (size_t i = 0; i < merged.buckets.size(); ++i) {
        EXPECT_EQ(latency["histogram"][i], nlohmann::json({merged.buckets[i].lower, merged.buckets[i].upper,
                                                           merged.buckets[i].count}));
    }
    EXPECT_EQ(sweep::SweepToJson(context, results)["points"][0]["runs"][2]["latency_us"]["max"], 0.2);
}

// An input past the bound is refused by its size before a byte of it is
// read (the file here is sparse: reading it would take 64 MiB);
// one within it is read whole.
TEST(SweepOutput, InputsPastTheBoundAreNotRead) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("sweep-input-bound-" + std::to_string(std::random_device()()));
    fs::create_directories(dir);
    const std::string big = (dir / "big.csv").string();
    std::ofstream(big, std::ios::binary).close();
    fs::resize_file(big, sweep::kMostInputBytes + 1);
    std::string text = "left alone";
    std::string error;
    EXPECT_FALSE(sweep::ReadInputFile(big, &text, &error));
    EXPECT_EQ(error, "cannot read " + big +
                         ": it holds 64.0 MiB (67108865 bytes), more than the 64 MiB the sweep reads of an input; "
                         "give a smaller file");
    EXPECT_TRUE(text.empty() || text == "left alone");

    const std::string small = (dir / "small.csv").string();
    std::ofstream(small, std::ios::binary) << std::string(100000, 'x') << "end";
    EXPECT_TRUE(sweep::ReadInputFile(small, &text, &error)) << error;
    EXPECT_EQ(text.size(), 100003u);
    EXPECT_EQ(text.substr(text.size() - 3), "end");
    fs::remove_all(dir);
}

// Rows appended to a file that is there come after its bytes; a file that
// cannot be opened is said with its path.
TEST(SweepOutput, RowsAreAppendedWhole) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("sweep-rows-" + std::to_string(std::random_device()()));
    fs::create_directories(dir);
    const std::string path = (dir / "r.csv").string();
    std::ofstream(path, std::ios::binary) << "header\n";
    std::string error;
    {
        sweep::RowsFile rows;
        ASSERT_TRUE(rows.Open(path, &error)) << error;
        EXPECT_TRUE(rows.Append("1\n", &error)) << error;
        EXPECT_TRUE(rows.Append("2\n3\n", &error)) << error;
    }
    {
        // Closed before the folder is removed, which Windows refuses while a file is open.
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                  "header\n1\n2\n3\n");
    }
    sweep::RowsFile missing;
    EXPECT_FALSE(missing.Open((dir / "none" / "r.csv").string(), &error));
    EXPECT_EQ(error.rfind("cannot write " + (dir / "none" / "r.csv").string() + ": ", 0), 0u) << error;
    fs::remove_all(dir);
}

// Text from a CSV or a file name reaches the terminal without the controls
// that would act on it; every other character is shown as it is.
TEST(SweepOutput, TextFromOutsideIsShownWithoutItsControls) {
    struct Case {
        std::string given;
        std::string shown;
    };
    const Case cases[] = {
        {"plain, with\ta tab\nand a line break", "plain, with\ta tab\nand a line break"},
        {"\x1b]0;retitled\x07", "?]0;retitled?"},           // a title set, and its bell
        {"\x1b[2J\x1b[31mred", "?[2J?[31mred"},             // cleared, recoloured
        {"over\rwritten\b", "over?written?"},                // a carriage return, a backspace
        {"del\x7f", "del?"},
        {"\xc2\x9b" "31m", "?31m"},                          // the one-character escape, C1
        {"\x9b" "31m", "?31m"},                              // the same byte alone: not UTF-8
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xbe", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xbe"},
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},                    // U+00A0 is no control
        {"cut \xe2\x82", "cut ??"},                          // a character cut short
        {"\xc0\xaf overlong", "?? overlong"},
        {"\xed\xa0\x80 surrogate", "??? surrogate"},
    };
    for (const Case& c : cases) EXPECT_EQ(sweep::PrintableText(c.given), c.shown) << c.given;
}

// Standard output can be one output's alone; nothing is written inside an
// output folder; a name the file system cannot take is found by the check.
TEST(SweepOutput, OutputsThatCannotBeWrittenAreFoundBeforehand) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("sweep-outputs-" + std::to_string(std::random_device()()));
    fs::create_directories(dir / "traces");
    const std::string traces = (dir / "traces").string();
    const auto in = [&dir](const std::string& name) { return (dir / name).string(); };
    struct Case {
        const char* what;
        std::vector<sweep::NamedPath> outputs;
        std::string problem;  // a part of it; empty: none
    };
    const std::string longName(250, 'n');
    const Case cases[] = {
        {"one output to standard output", {{"--json", "-"}, {"--csv", in("r.csv")}}, ""},
        {"two outputs to standard output", {{"--json", "-"}, {"--html", "-"}},
         "--html -: standard output is already --json's, and two outputs in one stream could be read as neither; "
         "give --html a file"},
        {"an output in the trace folder",
         {{"--html", in("traces/t.json")}, {"--trace-dir", traces, true}},
         "--html: " + in("traces/t.json") + " lies inside --trace-dir " + traces +
             ", whose files are the runs' own, named by the rows: choose a path outside it"},
        {"an output in a folder inside it", {{"--json", in("traces/d/../r.json")}, {"--trace-dir", traces, true}},
         "lies inside --trace-dir"},
        {"an output beside the trace folder, its name a longer one",
         {{"--json", in("traces2.json")}, {"--trace-dir", traces, true}}, ""},
        {"a name too long for a temporary file beside it", {{"--svg", in(longName)}},
         "--svg: cannot write " + in(longName) + ": cannot make a temporary file beside "},
    };
    for (const Case& c : cases) {
        const std::string problem = sweep::OutputsProblem(c.outputs, {});
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "") << c.what;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
        }
    }
    // Nothing is left of the checks.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

// A CSV another sweep holds is not written by a second one, which is told
// why; once the first lets it go, it may be.
TEST(SweepOutput, RowsFileHeldByOneSweepIsRefusedToAnother) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("sweep-held-" + std::to_string(std::random_device()()));
    fs::create_directories(dir);
    const std::string path = (dir / "r.csv").string();
    std::ofstream(path, std::ios::binary) << "header\n";
    std::string error;
    {
        sweep::RowsFile first;
        ASSERT_TRUE(first.Open(path, &error)) << error;
        EXPECT_EQ(first.Bytes(), 7u);
        sweep::RowsFile second;
        EXPECT_FALSE(second.Open(path, &error));
        EXPECT_TRUE(second.HeldElsewhere());
        EXPECT_EQ(error, path + " is being written by another sweep, which holds it until it ends");
        EXPECT_TRUE(first.Append("1\n", &error)) << error;
    }
    sweep::RowsFile later;
    EXPECT_TRUE(later.Open(path, &error)) << error;
    EXPECT_EQ(later.Bytes(), 9u);
    later.Close();
    fs::remove_all(dir);
}

// A sweep's JSON is taken for a CSV's only when every run it lists is a row
// of the CSV and its seed is theirs: an old JSON left beside a CSV made
// anew is another sweep's.
TEST(SweepOutput, AJsonIsTheCsvsOnlyWhenItListsItsRuns) {
    const sweep::PointResult result = ResultOf({"read", 8192, 0, 1 << 20, "cold"}, {100, 110, 120});
    std::vector<sweep::RunRecord> rows = result.runs;
    for (sweep::RunRecord& row : rows) {
        row.seed = "7";
        row.startedUtc = "2026-12-14T10:00:0" + std::to_string(row.run) + "Z";
    }
    sweep::PointResult ofRows = result;
    ofRows.runs = rows;
    sweep::SweepContext context;
    context.seed = 7;
    const nlohmann::json json = sweep::SweepToJson(context, {ofRows});
    EXPECT_EQ(sweep::OtherSweepsJson(json, rows), "");

    struct Case {
        const char* what;
        std::function<void(nlohmann::json*, std::vector<sweep::RunRecord>*)> change;
        std::string problem;
    };
    const Case cases[] = {
        {"another seed", [](nlohmann::json* j, std::vector<sweep::RunRecord>*) { (*j)["plan"]["seed"] = 8; },
         "its seed 8 is none of the runs'"},
        {"a run the CSV lacks", [](nlohmann::json*, std::vector<sweep::RunRecord>* r) { r->pop_back(); },
         "it lists a run that is none of the CSV's (read, page size 8192, round 4, started 2026-12-14T10:00:03Z)"},
        {"the same runs started later",
         [](nlohmann::json*, std::vector<sweep::RunRecord>* r) { r->front().startedUtc = "2026-12-15T10:00:00Z"; },
         "it lists a run that is none of the CSV's"},
        {"no plan", [](nlohmann::json* j, std::vector<sweep::RunRecord>*) { j->erase("plan"); },
         "its seed (none) is none of the runs'"},
        {"runs that are not objects",
         [](nlohmann::json* j, std::vector<sweep::RunRecord>*) { (*j)["points"][0]["runs"] = {1, "x"}; },
         "it lists a run that is none of the CSV's"},
        {"not an object", [](nlohmann::json* j, std::vector<sweep::RunRecord>*) { *j = 3; }, "it is not the JSON of a sweep"},
    };
    for (const Case& c : cases) {
        nlohmann::json changed = json;
        std::vector<sweep::RunRecord> changedRows = rows;
        c.change(&changed, &changedRows);
        const std::string problem = sweep::OtherSweepsJson(changed, changedRows);
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.what << ": " << problem;
    }
    // Rows the JSON does not list (another rank's, say) are no reason.
    std::vector<sweep::RunRecord> more = rows;
    more.push_back(rows.back());
    more.back().rank = 1;
    more.back().round = 9;
    EXPECT_EQ(sweep::OtherSweepsJson(json, more), "");
}
