// CSV quoting, the run records and reading back what an interrupted sweep
// left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "output/csv.h"
#include "output/ranks.h"
#include "output/run_columns.h"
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
    EXPECT_EQ(table.lines, (std::vector<size_t>{1, 3}));
    EXPECT_TRUE(table.endsInLineBreak);

    // A first field that begins with a byte-order mark comes back whole,
    // not with its mark taken for the file's.
    const std::string marked = "\xEF\xBB\xBF" "name";
    ASSERT_TRUE(sweep::ParseCsv(sweep::CsvRow({marked, "b"}), &table, &error)) << error;
    EXPECT_EQ(table.rows[0], (std::vector<std::string>{marked, "b"}));
}

// What editors and other tools leave: a byte order mark, CR LF, no final
// line break, a quoted comma, rows of other lengths. Each row's first line
// is kept, for messages that name it.
TEST(SweepCsv, ReadsWhatOtherToolsWrite) {
    struct Case {
        std::string text;
        std::vector<std::vector<std::string>> rows;
        std::vector<size_t> lines;
        bool endsInLineBreak;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF" "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}, {1, 2}, true},
        {"a,b\n1,2", {{"a", "b"}, {"1", "2"}}, {1, 2}, false},
        {"a,b\n1,", {{"a", "b"}, {"1", ""}}, {1, 2}, false},
        {"a,b\n\"1,5\",2,extra\n", {{"a", "b"}, {"1,5", "2", "extra"}}, {1, 2}, true},
        {"a\n\"x\ny\"\nz\n", {{"a"}, {"x\ny"}, {"z"}}, {1, 2, 4}, true},
        {"a\n\"q\"\"\"", {{"a"}, {"q\""}}, {1, 2}, false},
        {"", {}, {}, true},
    };
    for (const Case& c : cases) {
        sweep::CsvTable table;
        std::string error;
        ASSERT_TRUE(sweep::ParseCsv(c.text, &table, &error)) << c.text << error;
        EXPECT_EQ(table.rows, c.rows) << c.text;
        EXPECT_EQ(table.lines, c.lines) << c.text;
        EXPECT_EQ(table.endsInLineBreak, c.endsInLineBreak) << c.text;
    }
}

TEST(SweepCsv, MalformedTextNamesItsLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"h\na,b\"c\n", "line 2: a quote inside an unquoted field"},
        {"h\n\"a\"b,c\n", "line 2: text after a closing quote"},
        {"h\nx\na\rb\n", "line 3: a carriage return inside an unquoted field"},
        // A quote typed into a field by hand: the rest of the file would
        // be one field.
        {"h\n1\n\"x,\n2\n3\n", "line 3: a quote opened here is never closed"},
    };
    for (const auto& c : cases) {
        sweep::CsvTable table;
        std::string error;
        EXPECT_FALSE(sweep::ParseCsv(c.first, &table, &error)) << c.first;
        EXPECT_EQ(error.substr(0, std::string(c.second).size()), c.second) << c.first;
    }
}

TEST(SweepCsv, RunsComeBackAsWritten) {
    std::string text = sweep::CsvRow(sweep::RunColumns());
    EXPECT_EQ(text,
              "format_version,started_utc,host,os,filesystem,file,workload,page_size,pages_per_request,file_size,"
              "cache,cache_resident_fraction,round,run,kind,mb_per_s,elapsed_s,status,error,command,ranks,rank,"
              "program,seed,note,p50_us,p90_us,p99_us,p99_9_us,max_us,trace,iops,disk_read_bytes,disk_write_bytes\n");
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
    sweep::RunRecord traced = SampleRun(3, true);
    traced.latency.measured = true;
    traced.latency.p50Us = 42.125;
    traced.latency.p90Us = 80;
    traced.latency.p99Us = 99.5;
    traced.latency.p99_9Us = 1500.25;
    traced.latency.maxUs = 20000.001;
    traced.trace = "round3-point1-run3.trace.json";
    traced.diskReadBytes = 4 << 20;
    traced.diskWriteBytes = 0;
    const std::vector<sweep::RunRecord> written = {warm, SampleRun(1, true), SampleRun(2, false), ofAll, ofRank, traced};
    for (const sweep::RunRecord& run : written) text += sweep::CsvRow(sweep::RunToFields(run));
    EXPECT_NE(text.find(",scatter,8192,64,4194304,none,,3,2,measured,,,failed,ERROR: An error occurred"),
              std::string::npos);
    EXPECT_NE(text.find(",cold,0.015625,2,1,warmup,1234.567891,0.003241,ok,,"), std::string::npos);
    // A request of 64 pages of 8k is 1/2 MB: twice as many requests as MB.
    EXPECT_NE(text.find(" -r -sgio\",1,0,,,,,,,,,,2469.135782,,\n"), std::string::npos);
    EXPECT_NE(text.find(" -r -sgio\",3,all,,,,,,,,,,2469.135782,,\n"), std::string::npos);
    EXPECT_NE(text.find(" -r -sgio\",1,0,,,,,,,,,,,,\n"), std::string::npos);  // failed: no requests per second
    EXPECT_NE(text.find(",42.125,80.000,99.500,1500.250,20000.001,round3-point1-run3.trace.json,2469.135782,4194304,0\n"),
              std::string::npos);

    sweep::RunsCsv csv;
    std::string error;
    ASSERT_TRUE(sweep::ParseRunsCsv(text, &csv, &error)) << error;
    const std::vector<sweep::RunRecord>& runs = csv.runs;
    ASSERT_EQ(runs.size(), 6u);
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(sweep::RunToFields(runs[i]), sweep::RunToFields(written[i])) << i;
    }
    EXPECT_TRUE(runs[0].warmup);
    EXPECT_FALSE(runs[2].ok);
    EXPECT_EQ(runs[3].rank, sweep::kAllRanks);
    EXPECT_EQ(runs[4].rank, 2);
    EXPECT_EQ(runs[4].ranks, 3);
    EXPECT_FALSE(runs[0].latency.measured);
    EXPECT_TRUE(runs[5].latency.measured);
    EXPECT_DOUBLE_EQ(runs[5].latency.p99Us, 99.5);
    EXPECT_EQ(runs[5].trace, "round3-point1-run3.trace.json");
    EXPECT_EQ(runs[5].diskReadBytes, 4 << 20);
    EXPECT_EQ(runs[5].diskWriteBytes, 0);
    EXPECT_EQ(runs[0].diskReadBytes, -1);
}

// A file of the first version has no rank columns: a world of one; one of
// the third no latency columns: runs without latency. Columns are found by
// name, in whatever order the header has them.
TEST(SweepCsv, OlderVersionsAndOtherColumnOrders) {
    const std::vector<std::string> columns = sweep::RunColumns();
    const std::vector<std::string> fields = sweep::RunToFields(SampleRun(4, true));
    std::vector<std::string> oldColumns(columns.begin(), columns.begin() + 20);
    std::vector<std::string> oldFields(fields.begin(), fields.begin() + 20);
    oldFields[0] = "1";
    std::vector<std::string> thirdColumns(columns.begin(), columns.begin() + 25);
    std::vector<std::string> thirdFields(fields.begin(), fields.begin() + 25);
    thirdFields[0] = "3";
    std::vector<std::string> fourthColumns(columns.begin(), columns.begin() + 31);
    std::vector<std::string> fourthFields(fields.begin(), fields.begin() + 31);
    fourthFields[0] = "4";
    std::vector<std::string> reversedColumns(columns.rbegin(), columns.rend());
    std::vector<std::string> reversedFields(fields.rbegin(), fields.rend());
    for (const std::string& text : {sweep::CsvRow(oldColumns) + sweep::CsvRow(oldFields),
                                    sweep::CsvRow(thirdColumns) + sweep::CsvRow(thirdFields),
                                    sweep::CsvRow(fourthColumns) + sweep::CsvRow(fourthFields),
                                    sweep::CsvRow(reversedColumns) + sweep::CsvRow(reversedFields)}) {
        sweep::RunsCsv csv;
        std::string error;
        ASSERT_TRUE(sweep::ParseRunsCsv(text, &csv, &error)) << error;
        const std::vector<sweep::RunRecord>& runs = csv.runs;
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].ranks, 1);
        EXPECT_EQ(runs[0].rank, 0);
        EXPECT_EQ(runs[0].command, SampleRun(4, true).command);
        EXPECT_DOUBLE_EQ(runs[0].mbPerS, 1234.567891);
        EXPECT_EQ(runs[0].point.pagesPerRequest, 64);
        EXPECT_FALSE(runs[0].latency.measured);
        EXPECT_EQ(runs[0].trace, "");
        // Requests per second follow from the MB/s in every version; the
        // bytes from storage are not known before the fifth.
        EXPECT_DOUBLE_EQ(sweep::RequestsPerSecond(runs[0]), 2 * 1234.567891);
        EXPECT_EQ(runs[0].diskReadBytes, -1);
    }
}

// A row cut anywhere is not used in part: the file is refused, naming the
// row's line; a row that lacks only its line break is whole.
TEST(SweepCsv, ACsvCutInTheMiddleOfARow) {
    std::string text = sweep::CsvRow(sweep::RunColumns());
    for (int64_t run = 1; run <= 2; ++run) text += sweep::CsvRow(sweep::RunToFields(SampleRun(run, true)));
    const std::string last = sweep::CsvRow(sweep::RunToFields(SampleRun(3, true)));
    for (size_t cut = 1; cut < last.size(); ++cut) {
        sweep::RunsCsv csv;
        std::string error;
        const bool read = sweep::ParseRunsCsv(text + last.substr(0, cut), &csv, &error);
        if (cut + 1 == last.size()) {
            ASSERT_TRUE(read) << error;
            EXPECT_EQ(csv.runs.size(), 3u);
            EXPECT_FALSE(csv.endsInLineBreak);
        } else {
            EXPECT_FALSE(read) << cut;
            EXPECT_EQ(error.substr(0, 7), "line 4:") << cut << " " << error;
        }
    }
    // Extra columns a user added are read past, and kept with the row.
    std::vector<std::string> header = sweep::RunColumns();
    header.push_back("note");
    std::vector<std::string> fields = sweep::RunToFields(SampleRun(1, true));
    fields.push_back("disk swapped, \"new\"");
    sweep::RunsCsv csv;
    std::string error;
    ASSERT_TRUE(sweep::ParseRunsCsv(sweep::CsvRow(header) + sweep::CsvRow(fields), &csv, &error)) << error;
    ASSERT_EQ(csv.rows.size(), 1u);
    EXPECT_EQ(csv.rows[0], fields);
    EXPECT_EQ(csv.header, header);
    EXPECT_EQ(sweep::FieldsInHeader(csv.runs[0], header).back(), "");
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
    std::vector<std::string> halfLatency = fields;  // a run has all its latency columns or none
    halfLatency[25] = "12.5";
    std::vector<std::string> badLatency = fields;
    for (size_t k = 25; k < 30; ++k) badLatency[k] = "1.0";
    badLatency[27] = "-3";
    std::vector<std::string> badIops = fields;
    badIops[31] = "0";
    std::vector<std::string> badStorage = fields;
    badStorage[32] = "-512";
    std::vector<std::string> noHost = sweep::RunColumns();
    noHost.erase(noHost.begin() + 2);
    const Case cases[] = {
        {"name,value\n1,2\n", "not a sweep's CSV"},
        {sweep::CsvRow(noHost), "not a sweep's CSV: its first row is not a header with the column 'host'"},
        {header + "1,2,3\n", "line 2: a row of 3 fields instead of 34"},
        {header + sweep::CsvRow(badKind), "line 2: a row whose numbers, kind, status or rank cannot be read"},
        {header + sweep::CsvRow(badVersion), "line 2: format version '9' instead of 1 to 5"},
        {header + sweep::CsvRow(halfLatency), "line 2: a latency '' in p90_us that is not a number of microseconds"},
        {header + sweep::CsvRow(badLatency), "line 2: a latency '-3' in p99_us that is not a number of microseconds"},
        {header + sweep::CsvRow(badNumber), "line 2: the MB/s of an ok run is 'fast', not a positive number"},
        {header + sweep::CsvRow(badRank), "line 2: a row whose numbers, kind, status or rank cannot be read"},
        {header + sweep::CsvRow(badIops), "line 2: the iops of an ok run is '0', not a positive number"},
        {header + sweep::CsvRow(badStorage), "line 2: a disk_read_bytes '-512' that is not a whole number of bytes"},
    };
    for (const Case& c : cases) {
        sweep::RunsCsv csv;
        std::string error;
        EXPECT_FALSE(sweep::ParseRunsCsv(c.text, &csv, &error)) << c.text;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
}

// Throughputs no chart or ratio can be made of are refused with their line:
// not finite, not positive, or not written as a decimal.
TEST(SweepCsv, ThroughputsThatAreNoMeasurement) {
    const std::string header = sweep::CsvRow(sweep::RunColumns());
    const std::string good = sweep::CsvRow(sweep::RunToFields(SampleRun(1, true)));
    for (const char* value : {"inf", "nan", "-500.0", "0", "0.000000", "0x1p10", "1e999"}) {
        std::vector<std::string> fields = sweep::RunToFields(SampleRun(2, true));
        fields[15] = value;
        sweep::RunsCsv csv;
        std::string error;
        EXPECT_FALSE(sweep::ParseRunsCsv(header + good + sweep::CsvRow(fields), &csv, &error)) << value;
        EXPECT_EQ(error, std::string("line 3: the MB/s of an ok run is '") + value + "', not a positive number");
    }
    std::vector<std::string> zeroPage = sweep::RunToFields(SampleRun(2, true));
    zeroPage[7] = "0";
    sweep::RunsCsv csv;
    std::string error;
    EXPECT_FALSE(sweep::ParseRunsCsv(header + sweep::CsvRow(zeroPage), &csv, &error));
}

// A number read is one no later arithmetic takes out of the finite range:
// the MB/s, the requests per second made of it with the page size and the
// pages per request, the latency, the seconds and the share of the cache
// are refused past their bounds, naming the line and the column; numbers
// at the generous ends of those bounds are read, and what is made of them
// stays finite.
TEST(SweepCsv, NumbersWhoseDerivedValuesLeaveTheFiniteRange) {
    const std::string header = sweep::CsvRow(sweep::RunColumns());
    const std::string good = sweep::CsvRow(sweep::RunToFields(SampleRun(1, true)));
    const size_t page = 7;
    const size_t pages = 8;
    const size_t fraction = 11;
    const size_t mbPerS = 15;
    const size_t elapsed = 16;
    const size_t p99 = 27;
    const size_t iops = 31;
    struct Case {
        std::vector<std::pair<size_t, std::string>> fields;
        std::string error;  // empty: read
    };
    const std::string past = ", more than 1000000000000000 (10^15) in mb_per_s: no run moves a billion times";
    const Case cases[] = {
        // Refused: the MB/s itself, and where its requests per second would
        // overflow (1e303 MB/s over requests of one byte is 1e309 a second).
        {{{mbPerS, "1e308"}}, "line 3: the MB/s of an ok run is '1e308'" + past},
        {{{mbPerS, "1e303"}, {page, "1"}, {pages, "0"}}, "line 3: the MB/s of an ok run is '1e303'" + past},
        {{{mbPerS, "1000000000000001"}}, "line 3: the MB/s of an ok run is '1000000000000001'" + past},
        {{{mbPerS, "inf"}}, "line 3: the MB/s of an ok run is 'inf', not a positive number"},
        {{{mbPerS, "nan"}}, "line 3: the MB/s of an ok run is 'nan', not a positive number"},
        {{{mbPerS, "1e999"}}, "line 3: the MB/s of an ok run is '1e999', not a positive number"},
        {{{mbPerS, "1e-300"}}, "line 3: the MB/s of an ok run is '1e-300', less than 0.000001 in mb_per_s"},
        {{{mbPerS, "0.0000009"}}, "line 3: the MB/s of an ok run is '0.0000009', less than 0.000001 in mb_per_s"},
        {{{iops, "1e308"}}, "line 3: the iops of an ok run is '1e308', more than 1048576000000000000000"},
        {{{iops, "0.000000"}}, "line 3: the iops of an ok run is '0.000000', not a positive number"},
        {{{25, "1"}, {26, "2"}, {p99, "1e308"}, {28, "4"}, {29, "5"}},
         "line 3: a latency '1e308' in p99_us that is not a number of microseconds from 0 to 1000000000000000"},
        {{{elapsed, "1e308"}}, "line 3: the elapsed_s of an ok run is '1e308', not a number of seconds"},
        {{{fraction, "1e308"}}, "line 3: a cache_resident_fraction '1e308' that is not a share from 0 to 1"},
        {{{fraction, "-0.5"}}, "line 3: a cache_resident_fraction '-0.5' that is not a share from 0 to 1"},
        // Read: the generous ends. The least MB/s over the largest request
        // (page and pages at their most) and the most over a request of
        // one byte; a rate of requests so low that six decimals wrote it as
        // 0; latencies from 0 to the longest a run may last.
        {{{mbPerS, "0.000001"}, {page, "2147483647"}, {pages, "2147483647"}, {iops, "0.000000"}}, ""},
        {{{mbPerS, "0.001"}}, ""},
        {{{mbPerS, "1000000000000000"}, {page, "1"}, {pages, "0"}, {iops, "1048576000000000000000.000000"}}, ""},
        {{{mbPerS, "400000"}}, ""},  // hundreds of GB/s
        {{{25, "0"}, {26, "0"}, {p99, "0"}, {28, "0"}, {29, "1000000000000000"}}, ""},
        {{{elapsed, "1000000000"}}, ""},
        {{{fraction, "0"}}, ""},
        {{{fraction, "1"}}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> fields = sweep::RunToFields(SampleRun(2, true));
        std::string what;
        for (const auto& [column, value] : c.fields) {
            fields[column] = value;
            what += sweep::RunColumns()[column] + "=" + value + " ";
        }
        SCOPED_TRACE(what);
        sweep::RunsCsv csv;
        std::string error;
        const bool read = sweep::ParseRunsCsv(header + good + sweep::CsvRow(fields), &csv, &error);
        EXPECT_EQ(read, c.error.empty()) << error;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        if (!read) continue;
        ASSERT_EQ(csv.runs.size(), 2u);
        const double rate = sweep::RequestsPerSecond(csv.runs[1]);
        EXPECT_TRUE(std::isfinite(rate) && rate > 0) << rate;
        EXPECT_TRUE(std::isfinite(sweep::RequestsPerSecond(csv.runs[0]) / rate));
        // What is read is written as it was read, and reads again.
        EXPECT_TRUE(sweep::ParseRunsCsv(header + sweep::CsvRow(sweep::RunToFields(csv.runs[1])), &csv, &error))
            << error;
    }
    // The reason comes with the rest of the sentence, and from a file with
    // its name.
    std::vector<std::string> fields = sweep::RunToFields(SampleRun(2, true));
    fields[mbPerS] = "1e308";
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("sweep-bounds-" + std::to_string(std::random_device()()) + ".csv");
    std::ofstream(path) << header << good << sweep::CsvRow(fields);
    sweep::RunsCsv csv;
    std::string error;
    EXPECT_FALSE(sweep::ReadRunsCsvFile(path.string(), &csv, &error));
    std::filesystem::remove(path);
    EXPECT_EQ(error, path.string() +
                         ": line 3: the MB/s of an ok run is '1e308', more than 1000000000000000 (10^15) in mb_per_s: "
                         "no run moves a billion times what the fastest storage does, and its requests per second "
                         "(up to 1,048,576 times its MB/s) would leave the range of numbers that the statistics and "
                         "charts are worked out in");
}

// A run recorded twice is refused with both its lines, whatever else the
// two rows say; runs that differ in any part of what tells them apart are
// not duplicates.
// A field's line break, tab or escape (a CSV from someone else) is read as
// "?", so that no line the sweep prints of it starts a line of its own or
// acts on the terminal; the rows kept as they were keep theirs.
TEST(SweepCsv, ControlCharactersInAFieldAreReadAsQuestionMarks) {
    sweep::RunRecord run = SampleRun(1, true);
    run.host = "h\nverdict: faster";
    run.error = "e\t\x1b[2J\r\x7f";
    const std::string text = sweep::CsvRow(sweep::RunColumns()) + sweep::CsvRow(sweep::RunToFields(run));
    sweep::RunsCsv csv;
    std::string error;
    ASSERT_TRUE(sweep::ParseRunsCsv(text, &csv, &error)) << error;
    ASSERT_EQ(csv.runs.size(), 1u);
    EXPECT_EQ(csv.runs[0].host, "h?verdict: faster");
    EXPECT_EQ(csv.runs[0].error, "e??[2J??");
    // A number with one is refused, quoted as read.
    std::vector<std::string> fields = sweep::RunToFields(run);
    fields[15] = "5\t";
    ASSERT_FALSE(sweep::ParseRunsCsv(sweep::CsvRow(sweep::RunColumns()) + sweep::CsvRow(fields), &csv, &error));
    EXPECT_NE(error.find("'5?'"), std::string::npos) << error;
}

TEST(SweepCsv, ARunRecordedTwice) {
    const std::string header = sweep::CsvRow(sweep::RunColumns());
    const sweep::RunRecord first = SampleRun(1, true);
    sweep::RunRecord again = first;
    again.mbPerS = 99;  // another measurement of the same run
    sweep::RunsCsv csv;
    std::string error;
    const std::string text = header + sweep::CsvRow(sweep::RunToFields(first)) +
                             sweep::CsvRow(sweep::RunToFields(SampleRun(2, true))) +
                             sweep::CsvRow(sweep::RunToFields(again));
    EXPECT_FALSE(sweep::ParseRunsCsv(text, &csv, &error));
    EXPECT_EQ(error, "line 4: the same run as line 2 (round 2, scatter 4m/8kx64, run 1): a run recorded twice would "
                     "count twice; remove one of the two rows");

    std::vector<sweep::RunRecord> others(6, first);
    others[0].round += 10;
    others[1].point.pageSize = 4096;
    others[2].warmup = true;
    others[3].file = "another.dat";
    others[4].point.program = "/opt/zuzuzavev";
    others[5].ranks = 2;
    std::string distinct = header + sweep::CsvRow(sweep::RunToFields(first));
    for (const sweep::RunRecord& other : others) distinct += sweep::CsvRow(sweep::RunToFields(other));
    EXPECT_TRUE(sweep::ParseRunsCsv(distinct, &csv, &error)) << error;
    EXPECT_EQ(csv.runs.size(), 7u);
}

// Numbers past what the sweep counts are refused, never clamped or wrapped
// into another number.
TEST(SweepCsv, NumbersPastTheirRange) {
    const std::string header = sweep::CsvRow(sweep::RunColumns());
    struct Case {
        size_t column;
        std::string value;
        std::string error;  // empty: read
    };
    const Case cases[] = {
        {12, "99999999999999999999", "line 2: a round '99999999999999999999' that is not a whole number from 1 to 1000000000000000"},
        {12, "1000000000000001", "line 2: a round '1000000000000001' that is not"},
        {12, "1000000000000000", ""},
        {12, "0", "line 2: a round '0' that is not"},
        {13, "-1", "line 2: a run '-1' that is not"},
        {7, "2147483648", "line 2: a row whose numbers"},
        {8, "99999999999999999999", "line 2: a row whose numbers"},
        {9, "9223372036854775808", "line 2: a row whose numbers"},
        {9, "9223372036854775807", ""},
        {16, "1e10", "line 2: the elapsed_s of an ok run is '1e10', not a number of seconds from 0 to 1000000000"},
        {20, "99999999999999999999", "line 2: a row whose numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sweep::RunColumns()[c.column] + " " + c.value);
        std::vector<std::string> fields = sweep::RunToFields(SampleRun(1, true));
        fields[c.column] = c.value;
        sweep::RunsCsv csv;
        std::string error;
        EXPECT_EQ(sweep::ParseRunsCsv(header + sweep::CsvRow(fields), &csv, &error), c.error.empty()) << error;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
}

// A field that is refused is quoted as it was, signs, spaces, commas and
// quotes included, after rows whose longer fields the reader read into the
// same strings, in the sweep's own layout and in one with a column more.
TEST(SweepCsv, ARefusedFieldIsQuotedAsItWas) {
    struct Case {
        const char* column;
        std::string text;
        std::string said;  // the message up to the text
    };
    const Case cases[] = {
        {"mb_per_s", "+0", "the MB/s of an ok run is "},
        {"mb_per_s", "+5x", "the MB/s of an ok run is "},
        {"mb_per_s", "-0.5 ", "the MB/s of an ok run is "},
        {"mb_per_s", "1,5", "the MB/s of an ok run is "},
        {"mb_per_s", "\"5\"", "the MB/s of an ok run is "},
        {"elapsed_s", "+-1", "the elapsed_s of an ok run is "},
        {"iops", "-0.5", "the iops of an ok run is "},
        {"p99_us", "+inf", "a latency "},
        {"cache_resident_fraction", "+2", "a cache_resident_fraction "},
        {"disk_read_bytes", "+5.5", "a disk_read_bytes "},
        {"round", "1.5", "a round "},
        {"format_version", "+9", "format version "},
        {"seed", "+7", "a seed "},
    };
    sweep::RunRecord traced = SampleRun(1, true);
    traced.latency.measured = true;
    traced.latency.p50Us = traced.latency.p90Us = traced.latency.p99Us = 123456.789;
    traced.latency.p99_9Us = traced.latency.maxUs = 123456.789;
    traced.diskReadBytes = 1234567890;
    for (bool extraColumn : {false, true}) {
        std::vector<std::string> header = sweep::RunColumns();
        if (extraColumn) header.push_back("my note");
        auto row = [&](std::vector<std::string> fields) {
            if (extraColumn) fields.push_back("a longer text than any field below, kept as it is");
            return sweep::CsvRow(fields);
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.column) + " " + c.text + (extraColumn ? " (a column more)" : ""));
            std::string text = sweep::CsvRow(header);
            for (int64_t run = 1; run <= 3; ++run) {
                traced.run = run;
                text += row(sweep::RunToFields(traced));
            }
            traced.run = 4;
            std::vector<std::string> fields = sweep::RunToFields(traced);
            const auto at = std::find(sweep::RunColumns().begin(), sweep::RunColumns().end(), c.column);
            ASSERT_NE(at, sweep::RunColumns().end());
            fields[static_cast<size_t>(at - sweep::RunColumns().begin())] = c.text;
            text += row(fields);
            sweep::RunsCsv csv;
            std::string error;
            EXPECT_FALSE(sweep::ParseRunsCsv(text, &csv, &error));
            EXPECT_EQ(error.substr(0, 8 + c.said.size() + c.text.size() + 2), "line 5: " + c.said + "'" + c.text + "'")
                << error;
        }
    }
}

// The reader one row at a time gives what the whole reader gives, and
// stops at a row that cannot be read with its line.
TEST(SweepCsv, ReaderRowByRow) {
    const std::string text = "\xEF\xBB\xBF" "a,\"b\nc\"\r\nd\n,\n\"e\"";
    sweep::CsvReader reader(text);
    std::vector<std::vector<std::string>> rows;
    std::vector<size_t> lines;
    std::vector<std::string> row;
    size_t line = 0;
    std::string error;
    while (reader.Next(&row, &line, &error)) {
        rows.push_back(row);
        lines.push_back(line);
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"a", "b\nc"}, {"d"}, {"", ""}, {"e"}}));
    EXPECT_EQ(lines, (std::vector<size_t>{1, 3, 4, 5}));
    EXPECT_FALSE(reader.EndsInLineBreak());

    const std::string brokenText = "a\nb\"c\nd\n";
    sweep::CsvReader broken(brokenText);
    EXPECT_TRUE(broken.Next(&row, &line, &error));
    EXPECT_FALSE(broken.Next(&row, &line, &error));
    EXPECT_EQ(error, "line 2: a quote inside an unquoted field");
}

// The column table is what every format is made from: a file of each
// version (its columns those of the table since then) reads, and every
// column it has comes back as written; one that lacks a column of the
// first version is refused by the column's name.
TEST(SweepRunColumns, EveryVersionsColumnsRead) {
    sweep::RunRecord run = SampleRun(1, true);
    run.cacheResidentFraction = 0.5;
    run.point.program = "/opt/zuzuzavev";
    run.seed = "42";
    run.note = "a note";
    run.latency.measured = true;
    run.latency.p50Us = 1.5;
    run.latency.p90Us = 2.5;
    run.latency.p99Us = 3.5;
    run.latency.p99_9Us = 4.5;
    run.latency.maxUs = 5.5;
    run.trace = "round2-point1-run1.trace.json";
    const std::vector<sweep::RunColumn>& table = sweep::RunColumnTable();
    const std::vector<std::string> fields = sweep::RunToFields(run);
    for (int version = sweep::kOldestFormatVersion; version <= sweep::kFormatVersion; ++version) {
        SCOPED_TRACE(version);
        std::vector<std::string> header;
        std::vector<std::string> row;
        for (size_t k = 0; k < table.size(); ++k) {
            if (table[k].since > version) continue;
            header.push_back(table[k].name);
            row.push_back(k == 0 ? std::to_string(version) : fields[k]);
        }
        sweep::RunsCsv csv;
        std::string error;
        ASSERT_TRUE(sweep::ParseRunsCsv(sweep::CsvRow(header) + sweep::CsvRow(row), &csv, &error)) << error;
        ASSERT_EQ(csv.runs.size(), 1u);
        const std::vector<std::string> back = sweep::FieldsInHeader(csv.runs[0], header);
        EXPECT_EQ(std::vector<std::string>(back.begin() + 1, back.end()),
                  std::vector<std::string>(row.begin() + 1, row.end()));
        for (size_t k = 0; k < header.size(); ++k) {
            if (table[k].since != sweep::kOldestFormatVersion) continue;
            std::vector<std::string> lacking = header;
            lacking.erase(lacking.begin() + static_cast<std::ptrdiff_t>(k));
            std::vector<std::string> shorter = row;
            shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(k));
            EXPECT_FALSE(sweep::ParseRunsCsv(sweep::CsvRow(lacking) + sweep::CsvRow(shorter), &csv, &error));
            EXPECT_NE(error.find("'" + header[k] + "'"), std::string::npos) << error;
        }
    }
}

// Every column a rank sends the leading rank comes back as it was, for an
// ok run and a failed one; the JSON of a run leaves out a latency not
// measured and a trace not kept, and keeps a failed run's MB/s as null.
TEST(SweepRunColumns, MessagesAndJsonFollowTheTable) {
    for (bool ok : {true, false}) {
        sweep::RankReport sent;
        sent.run = SampleRun(1, ok);
        sent.run.cacheResidentFraction = ok ? 0.123456789 : -1;
        sent.run.note = "a note";
        sent.run.trace = ok ? "round2-point1-run1.trace.json" : "";
        sweep::RankReport received;
        ASSERT_TRUE(sweep::DecodeRun(sweep::EncodeRun(sent), &received));
        const std::vector<sweep::RunColumn>& table = sweep::RunColumnTable();
        for (const sweep::RunColumn& column : table) {
            if (!column.inMessage) continue;
            EXPECT_EQ(column.write(received.run), column.write(sent.run)) << column.name;
            EXPECT_EQ(column.toJson(received.run).dump(), column.toJson(sent.run).dump()) << column.name;
        }
        const nlohmann::json json = sweep::RunJson(sent.run);
        EXPECT_FALSE(json.contains("latency_us"));
        EXPECT_EQ(json.contains("trace"), ok);
        EXPECT_EQ(json.at("mb_per_s").is_null(), !ok);
        EXPECT_EQ(json.at("cache_resident_fraction").is_null(), !ok);
    }
}
