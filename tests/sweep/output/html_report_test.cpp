// The report page as a structure: what it holds for each kind of sweep, that
// every text from outside is shown as text, and that nothing in it asks for
// anything beyond the page.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "count_of.h"
#include "joined_runs.h"
#include "output/html_report.h"
#include "output/ranks.h"
#include "output/report_page.h"
#include "output/table.h"

namespace {

using sweep::ReportOf;
using sweep::ReportSources;
using sweep::RunRecord;

// A file name that would become an image tag with an error handler if the page wrote it raw; the
// test below feeds it through file names, an error and a note, and expects it only in escaped
// form.
const char kHostile[] = "<img src=x onerror=alert(1)>.dat";

// The measured runs of one point, one a round, after a warm-up.
std::vector<RunRecord> PointRuns(const std::string& workload, int64_t page, const std::vector<double>& speeds,
                                 const std::string& file = "t.dat", const std::string& cache = "cold") {
    // One record is reused for every row: each push_back stores a copy, so changing round, run and
    // mbPerS afterwards leaves the rows already stored untouched.
    std::vector<RunRecord> runs;
    RunRecord run;
    run.startedUtc = "2026-12-11T15:19:27Z";
    run.host = "vm";
    run.os = "Linux";
    run.filesystem = "ext4";
    run.file = file;
    // The file size is 64 << 20 bytes and the page is 8192, which the expected answers spell
    // "64m/8k".
    run.point = {workload, page, 0, int64_t{64} << 20, cache, file};
    run.seed = "7";
    run.ok = true;
    run.elapsedS = 1;
    // The first row is the warm-up. The "set apart" case shows that the medians leave it out: the
    // speeds 198..203 have median 200.5, but adding this 50 would make it 200.
    run.warmup = true;
    run.mbPerS = 50;
    runs.push_back(run);
    run.warmup = false;
    for (size_t k = 0; k < speeds.size(); ++k) {
        // Rounds and runs both count from 1, with one measured run per round, so speeds[k] is
        // round k+1.
        run.round = static_cast<int64_t>(k) + 1;
        run.run = static_cast<int64_t>(k) + 1;
        run.mbPerS = speeds[k];
        runs.push_back(run);
    }
    return runs;
}

// The text of the element with id, tags and all.
std::string ElementWithId(const std::string& html, const std::string& id) {
    // Finds the attribute, steps back to the '<' that opens its tag, and stops at the first
    // closing tag after it. An element with children is therefore cut at its first inner closer. A
    // missing id gives an empty string, so any find on it fails.
    const size_t start = html.find("id=\"" + id + "\"");
    if (start == std::string::npos) return std::string();
    const size_t open = html.rfind('<', start);
    const size_t close = html.find("</", start);
    return html.substr(open, close - open);
}

// Every tag of the page, what a browser would act on, with its attributes'
// values emptied: what is left are names. Text from outside holds no raw
// "<" or '"', so a hostile name can make neither a tag nor an attribute.
std::vector<std::string> Tags(const std::string& html) {
    std::vector<std::string> tags;
    // The tag must start with '<' and a letter, so closing tags, comments and the doctype are not
    // collected.
    const std::regex tag("<[a-zA-Z][^>]*>");
    const std::regex value("\"[^\"]*\"");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator(); ++it) {
        // With quoted values emptied, text inside an attribute such as the CSP content cannot trip
        // or hide the " src=" and " on" checks below.
        tags.push_back(std::regex_replace(it->str(), value, "\"\""));
    }
    return tags;
}

std::string PageOf(const ReportSources& sources) { return sweep::HtmlReport(ReportOf(sources)); }

// Every sweep is named "r.csv"; the comparison answer "after.csv against r.csv" depends on that
// name.
ReportSources SweepOf(const std::vector<RunRecord>& runs) {
    ReportSources sources;
    sources.name = "r.csv";
    sources.runs = runs;
    sources.sweepVersion = "2.0.0";
    sources.writtenUtc = "2026-12-12T10:00:00Z";
    return sources;
}

// Six runs between 98 and 102 with median 100. Any point whose lowest run is above 102 lies wholly
// above this one.
const std::vector<double> kSteady = {100, 101, 99, 100, 102, 98};

// In "set apart" the second point's 198..203 is above kSteady's 98..102, so its interval clears
// every other point. In "overlapping" its 97..103 covers 100, and two runs per point give no 95%
// interval.
TEST(SweepHtmlReport, HoldsTheAnswerARowPerPointAndAnSvgPerChart) {
    const struct {
        const char* name;
        std::vector<RunRecord> runs;
        size_t points;
        const char* answer;  // a part of the sentence
    } cases[] = {
        {"one point", PointRuns("read", 8192, kSteady), 1, "read 64m/8k cold: 100.0 MB/s"},
        {"set apart",
         Join({PointRuns("read", 4096, kSteady), PointRuns("read", 8192, {200, 202, 199, 201, 198, 203})}), 2,
         "Highest median MB/s: read 64m/8k cold, 200.5 MB/s (96.8% CI 198.0-203.0) from 6 runs; its interval lies "
         "above every other point's"},
        {"overlapping",
         Join({PointRuns("read", 4096, kSteady), PointRuns("read", 8192, {101, 99, 100, 103, 97, 100})}), 2,
         "so the runs do not set it apart"},
        {"too few runs", Join({PointRuns("read", 4096, {100, 101}), PointRuns("read", 8192, {200, 202})}), 2,
         "too few runs for a 95% interval"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sweep::ReportContent content = ReportOf(SweepOf(c.runs));
        const std::string html = sweep::HtmlReport(content);
        // The expected text is escaped with HtmlText before searching, because the page escapes
        // it: the apostrophe in "point's" appears as an entity.
        EXPECT_NE(ElementWithId(html, "answer").find(sweep::HtmlText(c.answer)), std::string::npos)
            << ElementWithId(html, "answer");
        // Each row class starts with "point " followed by its status, so this counts one row per
        // point whatever its status.
        EXPECT_EQ(Count(html, "<tr class=\"point "), c.points);
        EXPECT_EQ(Count(html, "<svg "), content.charts.size());
        EXPECT_GE(content.charts.size(), 2u);  // MB/s and IOPS
        EXPECT_EQ(html.find("<?xml"), std::string::npos);  // no declaration inside the body
        // rfind from position 0 is a starts-with test: the doctype must be the page's first bytes.
        EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
        EXPECT_NE(html.find("prefers-color-scheme:dark"), std::string::npos);
        EXPECT_NE(html.find("@media print"), std::string::npos);
    }
}

TEST(SweepHtmlReport, MarksNoisyPointsAndHoldsTheConsolesNotes) {
    const std::vector<RunRecord> runs =
        Join({PointRuns("read", 4096, kSteady), PointRuns("read", 8192, {100, 180, 60, 140, 90, 220})});
    const sweep::ReportContent content = ReportOf(SweepOf(runs));
    const std::string html = sweep::HtmlReport(content);
    // Only the point whose runs range from 60 to 220 is marked noisy; kSteady's stays ok.
    EXPECT_EQ(Count(html, "<tr class=\"point noisy\">"), 1u);
    EXPECT_EQ(Count(html, "<tr class=\"point ok\">"), 1u);
    // The lines under the console's table, each one note.
    std::vector<sweep::PointResult> results = content.results;
    // The console's notes are built from the same results. Each note the page holds must appear
    // there as a whole line ending in a newline, and on the page as an escaped list item.
    const std::string console = sweep::ResultsTableCells(results, 0, 10).notes;
    ASSERT_NE(console.find("noisy: 1 point"), std::string::npos);
    ASSERT_FALSE(content.notes.empty());
    for (const std::string& note : content.notes) {
        EXPECT_NE(console.find(note + "\n"), std::string::npos) << note;
        EXPECT_NE(html.find("<li>" + sweep::HtmlText(note) + "</li>"), std::string::npos) << note;
    }
}

TEST(SweepHtmlReport, ShowsHostileTextsAsTextAndAsksForNothingOutside) {
    std::vector<RunRecord> runs = Join({PointRuns("read", 4096, kSteady, kHostile),
                                        PointRuns("read", 4096, {150, 151, 149, 150, 152, 148}, "b\"'&.dat")});
    // Index 0 is the first point's warm-up, so runs[3] and runs[4] are its third and fourth
    // measured runs. Failing one puts the hostile name inside an error message.
    runs[3].ok = false;
    runs[3].error = std::string("cannot open ") + kHostile;
    runs[4].note = kHostile;
    ReportSources sources = SweepOf(runs);
    // The sweep's own name is a script tag, and it is also listed as the only source file.
    sources.name = std::string("<script>alert(2)</script>.csv");
    // The plan carries the hostile name as a command-line argument and as the program; trace_dir
    // is null.
    sources.json = {{"plan", {{"command_line", {"zuzuzavev-sweep", "run", kHostile}}, {"program", kHostile},
                              {"seed", 7}, {"trace_dir", nullptr}}},
                    {"points", nlohmann::json::array()}};
    sources.files = {sources.name};
    const std::string html = PageOf(sources);

    // The names are there, as text.
    EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;.dat"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(2)&lt;/script&gt;.csv"), std::string::npos);
    EXPECT_NE(html.find("b&quot;&apos;&amp;.dat"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    // Exactly one "<script" may remain, the page's own, so the hostile name's script tag must have
    // been escaped.
    EXPECT_EQ(Count(html, "<script"), 1u);  // the page's own
    // No tag but the page's own, and none that loads anything: the only
    // URL is the SVG namespace, which is a name, not a request.
    for (const std::string& tag : Tags(html)) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(tag.find(" src="), std::string::npos);
        EXPECT_EQ(tag.find(" href="), std::string::npos);
        // Attribute values are emptied first, so " on" can only match an attribute name starting
        // with "on".
        EXPECT_EQ(tag.find(" on"), std::string::npos);  // no handler attribute
        EXPECT_EQ(tag.rfind("<link", 0), std::string::npos);
        EXPECT_EQ(tag.rfind("<img", 0), std::string::npos);
        EXPECT_EQ(tag.rfind("<iframe", 0), std::string::npos);
    }
    EXPECT_EQ(Count(html, "http://"), Count(html, "xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_EQ(html.find("https://"), std::string::npos);
    EXPECT_EQ(html.find("url("), std::string::npos);
    EXPECT_EQ(html.find("@import"), std::string::npos);
    // The policy's default-src 'none' makes the browser refuse every fetch, even one that slipped
    // past the checks above.
    EXPECT_NE(html.find("Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
}

// A "compare --by" section appears only for a dimension with more than one value. One file and one
// cache give no section; two caches add a second section.
TEST(SweepHtmlReport, VerdictsOfEachVariantTheSweepHas) {
    const std::vector<double> fast = {150, 151, 149, 150, 152, 148};
    const struct {
        const char* name;
        std::vector<RunRecord> runs;
        std::vector<const char*> headings;
    } cases[] = {
        {"one file and cache", Join({PointRuns("read", 4096, kSteady)}), {}},
        {"two files",
         Join({PointRuns("read", 4096, kSteady, "a.dat"), PointRuns("read", 4096, fast, "b.dat")}),
         {"compare --by file"}},
        {"two caches and two files",
         Join({PointRuns("read", 4096, kSteady, "a.dat"), PointRuns("read", 4096, fast, "b.dat"),
               PointRuns("read", 4096, kSteady, "a.dat", "warm"), PointRuns("read", 4096, fast, "b.dat", "warm")}),
         {"compare --by file", "compare --by cache"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = PageOf(SweepOf(c.runs));
        EXPECT_EQ(Count(html, "<h3>compare --by "), c.headings.size());
        for (const char* heading : c.headings) EXPECT_NE(html.find(heading), std::string::npos);
        if (!c.headings.empty()) {
            // b.dat's runs near 150 MB/s beat a.dat's near 100, so the verdict must call something
            // faster.
            EXPECT_NE(html.find("faster"), std::string::npos);
        }
    }
}

// A sweep of ranks read back: its notes are those under the console's
// table of ranks. Rows that claim a world far larger than the ranks they
// name (the reader takes up to 2^31 - 1) make the page of those ranks,
// held for their rows alone.
TEST(SweepHtmlReport, TheNotesOfASweepOfRanks) {
    // A world of 3 matches the three rank rows. 2147483647 is the reader's largest accepted value
    // and far more than the ranks named.
    for (int64_t world : {int64_t{3}, int64_t{2147483647}}) {
        SCOPED_TRACE(world);
        std::vector<RunRecord> rows;
        for (int64_t round = 1; round <= 6; ++round) {
            std::vector<RunRecord> ranks;
            for (int64_t rank = 0; rank < 3; ++rank) {
                // Element [1] is the first measured run, skipping the warm-up. Its speed is 100 +
                // round + rank, so rank 0 is the slowest in each round.
                RunRecord run = PointRuns("read", 8192, {100.0 + static_cast<double>(round + rank)})[1];
                run.file = run.point.file = sweep::RankFile("t.dat", rank);
                run.round = run.run = round;
                // The time to move 64 at that speed. For example, round 1 rank 2 runs at 103 MB/s
                // and takes about 0.621 s.
                run.elapsedS = 64 / run.mbPerS;
                run.ranks = world;
                run.rank = rank;
                ranks.push_back(run);
            }
            // The barriers' window 20 % over the slowest rank's own time.
            RunRecord all = sweep::AggregateRun(ranks, ranks[0].elapsedS * 1.2);
            all.ranks = world;
            all.file = all.point.file = "t.dat";
            // The aggregate row claims world x 64 MiB. The expected result size stays 64 << 20, so
            // the report does not take its size from this row.
            all.point.fileSize = (int64_t{64} << 20) * world;
            rows.insert(rows.end(), ranks.begin(), ranks.end());
            rows.push_back(all);
        }
        const sweep::ReportContent content = ReportOf(SweepOf(rows));
        // The three rank rows and their aggregate make up a single point across all six rounds.
        ASSERT_EQ(content.results.size(), 1u);
        EXPECT_EQ(content.results[0].point.fileSize, int64_t{64} << 20);
        ASSERT_FALSE(content.notes.empty());
        const std::string window = "window: read 64m/8k cold: in 6 of 6 runs the time from barrier to barrier";
        // This is a starts-with test, as are the rfind checks below.
        EXPECT_EQ(content.notes.front().rfind(window, 0), 0u) << content.notes.front();
        EXPECT_EQ(content.notes.back().rfind("all: the bytes of all " + std::to_string(world) + " ranks over the time "
                                             "from the barrier before each run to the barrier after it",
                                             0),
                  0u)
            << content.notes.back();
    }
}

TEST(SweepHtmlReport, AnotherSweepsVerdictsAreTheAnswer) {
    ReportSources sources = SweepOf(PointRuns("read", 4096, kSteady));
    // A second sweep, whose runs near 150 are faster than r.csv's single point; its verdict
    // against r.csv becomes the answer.
    sources.others.push_back({"after.csv", PointRuns("read", 4096, {150, 151, 149, 150, 152, 148})});
    const std::string html = PageOf(sources);
    EXPECT_NE(ElementWithId(html, "answer").find("after.csv against r.csv: 1 faster"), std::string::npos)
        << ElementWithId(html, "answer");
    EXPECT_NE(html.find("<h3>after.csv against r.csv</h3>"), std::string::npos);
}

TEST(SweepHtmlReport, BestsAnswerFromItsJson) {
    // A search point as the JSON gives it. A ci_level of 0.968 appears in the answer as "96.8%
    // CI".
    const nlohmann::json point = {{"workload", "read"}, {"page_size", 8192}, {"pages_per_request", 0},
                                  {"file_size", 67108864}, {"cache", "cold"}, {"median_mb_per_s", 100.0},
                                  {"ci_low", 98.0}, {"ci_high", 102.0}, {"ci_level", 0.968}, {"runs", 6}};
    nlohmann::json decided = point;
    decided["decided"] = true;
    nlohmann::json undecided = point;
    undecided["decided"] = false;
    // Three listed candidates make the answer "undecided among 3".
    undecided["undecided_among"] = {point, point, point};
    const struct {
        const char* name;
        nlohmann::json winner;
        const char* answer;
    } cases[] = {
        {"decided", decided, "best&apos;s winner: read 64m/8k cold, 100.0 MB/s (96.8% CI 98.0-102.0), from 6 runs."},
        {"undecided", undecided, "best is undecided among 3: read 64m/8k cold"},
        {"no run succeeded", nullptr, "best found no answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportSources sources = SweepOf(PointRuns("read", 8192, kSteady));
        // The "best" subcommand makes the answer come from the JSON's winner; a null winner stands
        // for no successful run.
        sources.json = {{"plan", {{"subcommand", "best"}}}, {"points", nlohmann::json::array()},
                        {"search", {{"metric", "mbps"}}}, {"winner", c.winner}};
        // The apostrophe is searched for already escaped, since the raw page text is searched.
        EXPECT_NE(ElementWithId(PageOf(sources), "answer").find(c.answer), std::string::npos)
            << ElementWithId(PageOf(sources), "answer");
    }
}

TEST(SweepHtmlReport, AJsonOfTheWrongShapeIsNotTrusted) {
    ReportSources sources = SweepOf(PointRuns("read", 8192, kSteady));
    // Every field has the wrong type: command_line is a number, seed and max_cv_percent are
    // strings, points are a bare object and a number, and the winner's fields are a number and a
    // string. The page must still render.
    sources.json = {{"plan", {{"command_line", 5}, {"seed", "x"}, {"max_cv_percent", "ten"}, {"subcommand", "best"}}},
                    {"points", {{{"race", 3}}, 7}},
                    {"winner", {{"undecided_among", 1}, {"decided", "no"}}}};
    EXPECT_NO_THROW(PageOf(sources));
}

}  // namespace
