// CSV quoting, the run records and reading back what an interrupted sweep
// left.
#include <gtest/gtest.h>

#include "output/csv.h"
#include "output/results.h"

namespace {

sweep::RunRecord SampleRun(int64_t run, bool ok) {
    sweep::RunRecord record;
    record.startedUtc = "2026-12-11T15:00:00Z";
    record.host = "host";
    record.os = "Linux 6.1 x86_64";
    record.filesystem = "ext4";
    record.file = "my file, \"the\" test.dat";
    record.point = {"scatter", 8192, 64, 4 << 20, "none"};
    record.round = run + 1;
    record.run = run;
    record.ok = ok;
    record.mbPerS = ok ? 1234.567891 : 0;
    record.elapsedS = ok ? 0.003241 : 0;
    record.error = ok ? "" : "ERROR: An error occurred while reading pages for scatter reads.";
    record.command = "/bin/zuzuzavev 'my file, \"the\" test.dat' -r -sgio";
    return record;
}

}  // namespace

TEST(SweepCsv, Quoting) {
    EXPECT_EQ(sweep::CsvField("plain"), "plain");
    EXPECT_EQ(sweep::CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(sweep::CsvField("say \"x\""), "\"say \"\"x\"\"\"");
    EXPECT_EQ(sweep::CsvField("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(sweep::CsvField(""), "");
    EXPECT_EQ(sweep::CsvRow({"a", "b,c", ""}), "a,\"b,c\",\n");

    sweep::CsvTable table;
    std::string error;
    const std::string text = sweep::CsvRow({"a", "b,c", "say \"x\"", "two\r\nlines", ""}) + "x,y\r\n";
    ASSERT_TRUE(sweep::ParseCsv(text, &table, &error)) << error;
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0], (std::vector<std::string>{"a", "b,c", "say \"x\"", "two\r\nlines", ""}));
    EXPECT_EQ(table.rows[1], (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(table.wholeBytes, text.size());
}

TEST(SweepCsv, MalformedText) {
    for (const char* text : {"a,b\"c\n", "\"a\"b,c\n", "a\rb\n"}) {
        sweep::CsvTable table;
        std::string error;
        EXPECT_FALSE(sweep::ParseCsv(text, &table, &error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(SweepCsv, RunsComeBackAsWritten) {
    std::string text = sweep::CsvRow(sweep::RunColumns());
    EXPECT_EQ(text,
              "format_version,started_utc,host,os,filesystem,file,workload,page_size,pages_per_request,file_size,"
              "cache,cache_resident_fraction,round,run,kind,mb_per_s,elapsed_s,status,error,command,ranks,rank\n");
    sweep::RunRecord warm = SampleRun(1, true);
    warm.warmup = true;
    warm.point.cache = "cold";
    warm.cacheResidentFraction = 0.015625;
    sweep::RunRecord ofAll = SampleRun(2, true);
    ofAll.ranks = 3;
    ofAll.rank = sweep::kAllRanks;
    sweep::RunRecord ofRank = SampleRun(2, true);
    ofRank.ranks = 3;
    ofRank.rank = 2;
    const std::vector<sweep::RunRecord> written = {warm, SampleRun(1, true), SampleRun(2, false), ofAll, ofRank};
    for (const sweep::RunRecord& run : written) text += sweep::CsvRow(sweep::RunToFields(run));
    EXPECT_NE(text.find(",scatter,8192,64,4194304,none,,3,2,measured,,,failed,ERROR: An error occurred"),
              std::string::npos);
    EXPECT_NE(text.find(",cold,0.015625,2,1,warmup,1234.567891,0.003241,ok,,"), std::string::npos);
    EXPECT_NE(text.find(" -r -sgio\",1,0\n"), std::string::npos);
    EXPECT_NE(text.find(" -r -sgio\",3,all\n"), std::string::npos);

    std::vector<sweep::RunRecord> runs;
    size_t whole = 0;
    std::string error;
    ASSERT_TRUE(sweep::ParseRunsCsv(text, &runs, &whole, &error)) << error;
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(whole, text.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(sweep::RunToFields(runs[i]), sweep::RunToFields(written[i])) << i;
    }
    EXPECT_TRUE(runs[0].warmup);
    EXPECT_FALSE(runs[2].ok);
    EXPECT_EQ(runs[3].rank, sweep::kAllRanks);
    EXPECT_EQ(runs[4].rank, 2);
    EXPECT_EQ(runs[4].ranks, 3);
}

// A file of the first version has no rank columns: a world of one. Columns
// are found by name, in whatever order the header has them.
TEST(SweepCsv, OlderVersionsAndOtherColumnOrders) {
    const std::vector<std::string> columns = sweep::RunColumns();
    const std::vector<std::string> fields = sweep::RunToFields(SampleRun(4, true));
    std::vector<std::string> oldColumns(columns.begin(), columns.begin() + 20);
    std::vector<std::string> oldFields(fields.begin(), fields.begin() + 20);
    oldFields[0] = "1";
    std::vector<std::string> reversedColumns(columns.rbegin(), columns.rend());
    std::vector<std::string> reversedFields(fields.rbegin(), fields.rend());
    for (const std::string& text : {sweep::CsvRow(oldColumns) + sweep::CsvRow(oldFields),
                                    sweep::CsvRow(reversedColumns) + sweep::CsvRow(reversedFields)}) {
        std::vector<sweep::RunRecord> runs;
        size_t whole = 0;
        std::string error;
        ASSERT_TRUE(sweep::ParseRunsCsv(text, &runs, &whole, &error)) << error;
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].ranks, 1);
        EXPECT_EQ(runs[0].rank, 0);
        EXPECT_EQ(runs[0].command, SampleRun(4, true).command);
        EXPECT_DOUBLE_EQ(runs[0].mbPerS, 1234.567891);
        EXPECT_EQ(runs[0].point.pagesPerRequest, 64);
    }
}

TEST(SweepCsv, ACsvCutInTheMiddleOfARow) {
    std::string text = sweep::CsvRow(sweep::RunColumns());
    for (int64_t run = 1; run <= 2; ++run) text += sweep::CsvRow(sweep::RunToFields(SampleRun(run, true)));
    const size_t whole = text.size();
    const std::string last = sweep::CsvRow(sweep::RunToFields(SampleRun(3, true)));
    // Cut at every place in the last row, inside its quoted fields too.
    for (size_t cut = 0; cut < last.size(); ++cut) {
        std::vector<sweep::RunRecord> runs;
        size_t wholeBytes = 0;
        std::string error;
        ASSERT_TRUE(sweep::ParseRunsCsv(text + last.substr(0, cut), &runs, &wholeBytes, &error)) << cut << error;
        EXPECT_EQ(runs.size(), 2u) << cut;
        EXPECT_EQ(wholeBytes, whole) << cut;
    }
    // A header cut short: nothing recorded yet.
    std::vector<sweep::RunRecord> runs;
    size_t wholeBytes = 1;
    std::string error;
    ASSERT_TRUE(sweep::ParseRunsCsv("format_version,start", &runs, &wholeBytes, &error)) << error;
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(wholeBytes, 0u);
}

TEST(SweepCsv, CsvsThatCannotBeResumed) {
    const std::string header = sweep::CsvRow(sweep::RunColumns());
    std::vector<std::string> fields = sweep::RunToFields(SampleRun(1, true));
    struct Case {
        std::string text;
        std::string error;
    };
    std::vector<std::string> badKind = fields;
    badKind[14] = "cooldown";
    std::vector<std::string> badVersion = fields;
    badVersion[0] = "9";
    std::vector<std::string> badNumber = fields;
    badNumber[15] = "fast";
    std::vector<std::string> badRank = fields;
    badRank[21] = "1";  // of a world of one
    std::vector<std::string> noHost = sweep::RunColumns();
    noHost.erase(noHost.begin() + 2);
    const Case cases[] = {
        {"name,value\n1,2\n", "not a sweep's CSV"},
        {sweep::CsvRow(noHost), "not a sweep's CSV: its first row is not a header with the column 'host'"},
        {header + "1,2,3\n", "row 2: a row of 3 fields instead of 22"},
        {header + sweep::CsvRow(badKind), "row 2: a row whose numbers, kind, status or rank cannot be read"},
        {header + sweep::CsvRow(badVersion), "row 2: format version '9' instead of 1 to 2"},
        {header + sweep::CsvRow(badNumber), "row 2: a row whose numbers, kind, status or rank cannot be read"},
        {header + sweep::CsvRow(badRank), "row 2: a row whose numbers, kind, status or rank cannot be read"},
    };
    for (const Case& c : cases) {
        std::vector<sweep::RunRecord> runs;
        size_t whole = 0;
        std::string error;
        EXPECT_FALSE(sweep::ParseRunsCsv(c.text, &runs, &whole, &error)) << c.text;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
}
