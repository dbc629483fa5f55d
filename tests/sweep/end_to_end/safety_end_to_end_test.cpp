// The sweep never destroys a file it did not make: outputs that are one of
// its inputs or another output, devices, folders and FIFOs, results already
// on disk, a CSV it cannot read whole, a test file it cannot measure or is
// still making. Each case starts from fresh files and checks what the user
// cares about: the bytes of their files, the node still there, the status
// and the message.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/csv.h"
#include "output/results.h"
#include "safety_cases.h"
#include "sweep_command.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using safety_cases::kCaseTimeoutS;
using safety_cases::Row;
using safety_cases::RunsCsv;
using safety_cases::SafetyTest;
using safety_cases::WriteText;

// Each row is one Case: its name, a setUp (empty unless a file or folder is needed), the
// arguments, the expected status, a part of the message, the files that must keep their bytes, and
// an extra check. Status 2 is a refusal before any run. The "-" rows show that a dash means
// standard output, not a file named "-", except for run --csv, which is refused because the runs
// must go to a file.
TEST_F(SafetyTest, OutputsNeverReplaceAnInputOrEachOther) {
    // One message shared by the rows where an output names the test file, whether by the same
    // spelling, by "./u.dat", or through best.
    const std::string sameAsFile = "is the same file as FILE";
    // In the m.dat row FILE does not exist yet. The check that m.dat never appears shows the clash
    // is found before the sweep makes the file, so its unchanged list is empty.
    RunCases({
        {"--csv is FILE", {}, Run({"--csv", PathOf("u.dat")}), 2, sameAsFile, {"u.dat"}, {}},
        {"--json is FILE", {}, Run({"--json", PathOf("u.dat")}), 2, sameAsFile, {"u.dat"}, {}},
        {"--svg is FILE", {}, Run({"--svg", PathOf("u.dat")}), 2, sameAsFile, {"u.dat"}, {}},
        {"--csv is FILE by another spelling", {}, Run({"--csv", PathOf("./u.dat")}), 2, sameAsFile, {"u.dat"}, {}},
        {"best --csv is FILE",
         {},
         {"best", PathOf("u.dat"), "--filesize", "1m", "--pagesize", "64k", "--csv", PathOf("u.dat"), "--quiet"},
         2,
         sameAsFile,
         {"u.dat"},
         {}},
        {"--json is the FILE the sweep would make",
         {},
         {"run", PathOf("m.dat"), "--filesize", "1m", "--runs", "1", "--json", PathOf("m.dat")},
         2,
         "is the same file as FILE",
         {},
         [](SafetyTest& t, const SweepOutcome&) { EXPECT_FALSE(fs::exists(t.PathOf("m.dat"))); }},
        {"--csv is the program",
         [](SafetyTest& t) { WriteText(t.PathOf("prog"), "the user's program"); },
         Run({"--program", PathOf("prog"), "--csv", PathOf("prog")}),
         2,
         "is the same file as --program",
         {"prog", "u.dat"},
         {}},
        {"--csv and --json one file",
         {},
         Run({"--csv", PathOf("o"), "--json", PathOf("o")}),
         2,
         "give each output a file of its own",
         {"u.dat"},
         [](SafetyTest& t, const SweepOutcome&) { EXPECT_FALSE(fs::exists(t.PathOf("o"))); }},
        {"chart -o is its CSV", {}, {"chart", PathOf("x.csv"), "-o", PathOf("x.csv")}, 2, "is the same file as the CSV",
         {"x.csv"}, {}},
        {"compare --csv is A", {}, {"compare", PathOf("x.csv"), PathOf("b.csv"), "--csv", PathOf("x.csv")}, 2,
         "is the same file as A", {"x.csv", "b.csv"}, {}},
        {"chart -o a folder",
         [](SafetyTest& t) { fs::create_directory(t.PathOf("e")); },
         {"chart", PathOf("x.csv"), "-o", PathOf("e")},
         2,
         "is a folder",
         {"x.csv"},
         [](SafetyTest& t, const SweepOutcome&) { EXPECT_TRUE(fs::is_directory(t.PathOf("e"))); }},
        {"chart -o - writes the picture to standard output", {}, {"chart", PathOf("x.csv"), "-o", "-"}, 0, "<svg",
         {"x.csv"}, [](SafetyTest& t, const SweepOutcome&) { EXPECT_FALSE(fs::exists(t.PathOf("-"))); }},
        {"compare --csv - writes the table's CSV to standard output", {},
         {"compare", PathOf("x.csv"), PathOf("b.csv"), "--csv", "-"}, 0, "workload,page_size,", {"x.csv", "b.csv"},
         [](SafetyTest& t, const SweepOutcome&) { EXPECT_FALSE(fs::exists(t.PathOf("-"))); }},
        {"run --json - writes the JSON to standard output", {}, Run({"--json", "-"}), 0, "\"format_version\"",
         {"u.dat"}, [](SafetyTest& t, const SweepOutcome&) { EXPECT_FALSE(fs::exists(t.PathOf("-"))); }},
        {"run --csv - is refused: the runs need a file", {}, Run({"--csv", "-"}), 2, "--csv: the runs are written",
         {"u.dat"}, {}},
    });
}

// Run's defaults give one point and one run, so a sweep that goes ahead adds exactly one row. The
// --overwrite-results case ends with 1 run, and each --resume case goes from the 6 rows of RunsCsv
// (2 page sizes x 3 runs) to 7.
TEST_F(SafetyTest, ResultsOnDiskAreKept) {
    const std::string header = sweep::CsvRow(sweep::RunColumns());
    // RunCases calls FreshFiles first, so every case starts from the 6-run x.csv that FreshFiles
    // writes; the first case's message counts those 6.
    RunCases({
        {"an existing --csv without --resume",
         {},
         Run({"--csv", PathOf("x.csv")}),
         2,
         "x.csv holds 6 runs; add --resume to continue it, or choose another file",
         {"x.csv", "u.dat"},
         {}},
        {"an existing --csv with --overwrite-results is replaced whole",
         {},
         Run({"--csv", PathOf("x.csv"), "--overwrite-results"}),
         0,
         "",
         {"u.dat"},
         [](SafetyTest& t, const SweepOutcome&) { EXPECT_EQ(ReadRuns(t.PathOf("x.csv")).size(), 1u); }},
        {"a quote typed into a field: refused as it is",
         [](SafetyTest& t) {
             // RunsCsv is a header line, then one line per run.
             std::string text = RunsCsv();
             text.replace(text.find(",host,", text.find('\n')), 6, ",\"x,,");  // in the first row
             // x.csv is in this case's unchanged list, so the refusal must leave the broken file
             // exactly as it was typed.
             WriteText(t.PathOf("x.csv"), text);
         },
         Run({"--csv", PathOf("x.csv"), "--resume"}),
         2,
         "line 2: a quote opened here is never closed",
         {"x.csv", "u.dat"},
         {}},
        {"--resume keeps every byte and a column the user added",
         [](SafetyTest& t) {
             // Every line gets one more field: ",note" on the header (start 0) and a quoted value
             // holding a comma on each run row, which a reader must keep as one field.
             std::string text = RunsCsv();
             std::string withNote;
             // RunsCsv ends with a line break, so this loop reaches every line and leaves no tail
             // behind.
             for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
                 withNote += text.substr(start, end - start) + (start == 0 ? ",note" : ",\"hand, written\"") + "\n";
             }
             WriteText(t.PathOf("x.csv"), withNote);
             // A second copy of the original, since x.csv itself is appended to by the resume.
             WriteText(t.PathOf("before"), withNote);
         },
         Run({"--csv", PathOf("x.csv"), "--resume"}),
         0,
         "",
         {"u.dat"},
         [](SafetyTest& t, const SweepOutcome&) {
             // The snapshot written in setUp is what the resumed file must still begin with.
             const std::string before = ReadWholeFile(t.PathOf("before"));
             const std::string after = ReadWholeFile(t.PathOf("x.csv"));
             // Every old byte, the added column included, is a prefix of the new file: --resume
             // only appends.
             EXPECT_EQ(after.substr(0, before.size()), before);
             // The 6 rows of RunsCsv plus the single run Run asks for.
             EXPECT_EQ(ReadRuns(t.PathOf("x.csv")).size(), 7u);
             // The appended row ends with its own line break.
             EXPECT_EQ(after.back(), '\n');
             // Past the old bytes, a comma right before a line break shows the new row carries an
             // empty value for the user's note column.
             EXPECT_NE(after.find(",\n", before.size()), std::string::npos);  // the new row's note is empty
         }},
        {"--resume reads a last row without its line break as whole",
         [](SafetyTest& t) {
             // Dropping the final character removes only the line break after the last row.
             const std::string text = RunsCsv();
             // The last row is now unterminated, and resume must count it as whole rather than
             // drop or extend it.
             WriteText(t.PathOf("x.csv"), text.substr(0, text.size() - 1));
         },
         Run({"--csv", PathOf("x.csv"), "--resume"}),
         0,
         "",
         {"u.dat"},
         [](SafetyTest& t, const SweepOutcome&) {
             // The first RunsCsv().size() bytes match RunsCsv() with its final line break, so the
             // sweep wrote the missing break before its new row.
             EXPECT_EQ(ReadWholeFile(t.PathOf("x.csv")).substr(0, RunsCsv().size()), RunsCsv());
             // 6 old rows counted whole plus the 1 new run.
             EXPECT_EQ(ReadRuns(t.PathOf("x.csv")).size(), 7u);
         }},
        {"--resume of an older version leaves x.csv.new alone",
         [](SafetyTest& t) {
             // Only the first 20 columns of today's header are kept, giving a narrower file than
             // the current one.
             std::vector<std::string> columns = sweep::RunColumns();
             columns.resize(20);
             std::string text = sweep::CsvRow(columns);
             // One row of page size 4096, run 1, 100 MB/s, cut to the same 20 fields.
             std::vector<std::string> fields = sweep::RunToFields(Row(4096, 1, 100));
             fields.resize(20);
             // The first field is set to "1"; the check below reads that column back as
             // formatVersion.
             fields[0] = "1";
             text += sweep::CsvRow(fields);
             WriteText(t.PathOf("x.csv"), text);
             // A file of the user's at the name x.csv plus ".new", which the case requires to keep
             // its bytes through the resume.
             WriteText(t.PathOf("x.csv.new"), "the user's own file");
         },
         Run({"--csv", PathOf("x.csv"), "--resume"}),
         0,
         "",
         {"x.csv.new", "u.dat"},
         [](SafetyTest& t, const SweepOutcome&) {
             // The old row and the one new run.
             const std::vector<sweep::RunRecord> runs = ReadRuns(t.PathOf("x.csv"));
             ASSERT_EQ(runs.size(), 2u);
             // The old row is now read with the current format version, so the resume rewrote it
             // in today's layout.
             EXPECT_EQ(runs[0].formatVersion, sweep::kFormatVersion);
             // Its MB/s of 100 came through the rewrite unchanged.
             EXPECT_EQ(runs[0].mbPerS, 100);
         }},
    });
}

TEST_F(SafetyTest, ValuesTheSweepCannotUseAreRefused) {
    // The --seed rows mark the range: 18446744073709551615 (2^64 - 1) is taken, one more is out of
    // range, and a negative or exponent form is not a whole number.
    RunCases({
        {"chart: inf MB/s", [](SafetyTest& t) { WriteText(t.PathOf("x.csv"), RunsCsv("inf")); },
         {"chart", PathOf("x.csv"), "-o", PathOf("x.svg")}, 2, "line 7: the MB/s of an ok run is 'inf'", {"x.csv"},
         [](SafetyTest& t, const SweepOutcome&) { EXPECT_FALSE(fs::exists(t.PathOf("x.svg"))); }},
        {"chart: the largest double", [](SafetyTest& t) { WriteText(t.PathOf("x.csv"), RunsCsv("1.7976931348623157e308")); },
         {"chart", PathOf("x.csv"), "-o", PathOf("x.svg")}, 2,
         "line 7: the MB/s of an ok run is '1.7976931348623157e308', more than", {"x.csv"},
         [](SafetyTest& t, const SweepOutcome&) { EXPECT_FALSE(fs::exists(t.PathOf("x.svg"))); }},
        {"chart: page sizes of 0", [](SafetyTest& t) {
             std::string text = RunsCsv();
             for (size_t at; (at = text.find(",4096,")) != std::string::npos;) text.replace(at, 6, ",0,");
             WriteText(t.PathOf("x.csv"), text);
         },
         {"chart", PathOf("x.csv"), "-o", PathOf("x.svg")}, 2, "line 2: ", {"x.csv"}, {}},
        {"chart: a CSV of no runs", [](SafetyTest& t) { WriteText(t.PathOf("x.csv"), sweep::CsvRow(sweep::RunColumns())); },
         {"chart", PathOf("x.csv"), "-o", PathOf("x.svg")}, 2, "holds no runs", {"x.csv"}, {}},
        {"compare: a zero median", [](SafetyTest& t) { WriteText(t.PathOf("x.csv"), RunsCsv("0.000000")); },
         {"compare", PathOf("x.csv"), PathOf("b.csv")}, 2, "line 7: the MB/s of an ok run is '0.000000'", {"x.csv"},
         [](SafetyTest&, const SweepOutcome& outcome) {
             // No comparison text is printed, so the zero median is refused as the CSV is read,
             // before any comparing.
             EXPECT_EQ(outcome.output.find("no point in"), std::string::npos) << outcome.output;
         }},
        {"run ''", {}, {"run", "", "--filesize", "1m"}, 2, "FILE: an empty name names no file", {}, {}},
        {"--runs too large to hold", {}, Run({"--runs", "99999999999999999999"}), 2, "out of range", {"u.dat"}, {}},
        {"--seed -1", {}, Run({"--seed", "-1"}), 2, "not a whole number", {"u.dat"}, {}},
        {"--seed 2^64", {}, Run({"--seed", "18446744073709551616"}), 2, "out of range", {"u.dat"}, {}},
        {"--seed 1e23", {}, Run({"--seed", "1e23"}), 2, "not a whole number", {"u.dat"}, {}},
        {"--seed 2^64-1 is a seed", {}, Run({"--seed", "18446744073709551615", "--dry-run"}), 0,
         "seed 18446744073709551615", {"u.dat"}, {}},
        {"--run-timeout nan", {}, Run({"--run-timeout", "nan"}), 2, "not a finite decimal number", {"u.dat"}, {}},
    });
}

// A CSV with one of its runs recorded twice.
std::string RunsCsvWithARowTwice() {
    // The first run row starts one past the header's line break.
    const std::string text = RunsCsv();
    const size_t second = text.find('\n') + 1;
    return text + text.substr(second, text.find('\n', second) + 1 - second);
}

// A CSV whose first run has the round given.
std::string RunsCsvWithRound(const std::string& round) {
    // Replaces the field after the twelfth comma of the first run row, the field the messages
    // below call the round.
    std::string text = RunsCsv();
    const size_t row = text.find('\n') + 1;
    size_t at = row;
    // Each pass moves just past the next comma, so after 12 passes at is the start of field 12,
    // counting from 0.
    for (int field = 0; field < 12; ++field) at = text.find(',', at) + 1;
    // Everything up to the next comma is replaced, so the round's old digits are removed whatever
    // their length.
    return text.replace(at, text.find(',', at) - at, round);
}

// Each misleading CSV is fed to every reader in turn (--resume, its dry run, chart, compare), and
// each must refuse it with the same message.
TEST_F(SafetyTest, CsvsThatWouldMisleadAreRefusedWhereverRead) {
    // Turns a function that builds CSV text into a setUp that writes it to x.csv.
    const auto write = [](std::string (*text)()) {
        return [text](SafetyTest& t) { WriteText(t.PathOf("x.csv"), text()); };
    };
    // A 20-digit round, more than a 64-bit integer can hold.
    const auto hugeRound = [](SafetyTest& t) { WriteText(t.PathOf("x.csv"), RunsCsvWithRound("99999999999999999999")); };
    // The message names both CSV lines and the run both rows describe, so the duplicate can be
    // found in the file.
    const std::string twice = "x.csv: line 8: the same run as line 2 (round 1, read 1m/4k cold, run 1)";
    const std::string round = "x.csv: line 2: a round '99999999999999999999' that is not a whole number";
    // The last two cases set the bound: a round of 999999999999999 may be resumed, and one of
    // 1000000000000000 may not, since the next round would pass it.
    RunCases({
        {"--resume of a run twice", write(RunsCsvWithARowTwice), Run({"--csv", PathOf("x.csv"), "--resume"}), 2, twice,
         {"x.csv", "u.dat"}, {}},
        {"chart of a run twice", write(RunsCsvWithARowTwice), {"chart", PathOf("x.csv"), "-o", PathOf("x.svg")}, 2,
         twice, {"x.csv"}, [](SafetyTest& t, const SweepOutcome&) { EXPECT_FALSE(fs::exists(t.PathOf("x.svg"))); }},
        {"compare of a run twice", write(RunsCsvWithARowTwice), {"compare", PathOf("b.csv"), PathOf("x.csv")}, 2,
         twice, {"x.csv", "b.csv"}, {}},
        {"--resume of a round past any count", hugeRound, Run({"--csv", PathOf("x.csv"), "--resume"}), 2, round,
         {"x.csv", "u.dat"}, {}},
        {"--resume --dry-run of a round past any count", hugeRound,
         Run({"--csv", PathOf("x.csv"), "--resume", "--dry-run"}), 2, round, {"x.csv", "u.dat"}, {}},
        {"chart of a round past any count", hugeRound, {"chart", PathOf("x.csv"), "-o", PathOf("x.svg")}, 2, round,
         {"x.csv"}, {}},
        {"--resume of the last round a CSV may hold: no round past it is written",
         [](SafetyTest& t) { WriteText(t.PathOf("x.csv"), RunsCsvWithRound("1000000000000000")); },
         Run({"--csv", PathOf("x.csv"), "--resume"}), 2,
         "x.csv holds rounds up to 1000000000000000: the 1 this sweep may add would pass the most a CSV holds",
         {"x.csv", "u.dat"}, {}},
        {"--resume up to the last round a CSV may hold",
         [](SafetyTest& t) { WriteText(t.PathOf("x.csv"), RunsCsvWithRound("999999999999999")); },
         Run({"--csv", PathOf("x.csv"), "--resume"}), 0, "", {"u.dat"},
         [](SafetyTest& t, const SweepOutcome&) {
             // The resumed sweep wrote one more row.
             const std::vector<sweep::RunRecord> runs = ReadRuns(t.PathOf("x.csv"));
             ASSERT_EQ(runs.size(), 7u);
             // 999999999999999 + 1: the new row takes the highest round a CSV may hold.
             EXPECT_EQ(runs.back().round, 1000000000000000);
         }},
    });
}

// Counts stop at 1000000000 and times at 1000000000 seconds. A billion runs plus a billion warmups
// is accepted, and the dry run counts 1000000000 + 1000000000 = 2000000000 runs. The 1e9 s
// --max-time is also shown as hours: 1e9 / 3600 gives 277777 hours with 2800 s over, that is 46
// min 40 s.
TEST_F(SafetyTest, CountsAndTimesPastTheirRangeAreRefused) {
    RunCases({
        {"--runs 2^63-1 --dry-run", {}, {"run", PathOf("u.dat"), "--runs", "9223372036854775807", "--dry-run"}, 2,
         "--runs: '9223372036854775807' is out of range: 1 to 1000000000", {"u.dat"}, {}},
        {"--runs a billion --dry-run", {},
         {"run", PathOf("u.dat"), "--filesize", "1m", "--runs", "1000000000", "--warmup", "1000000000", "--dry-run"},
         0, "dry run: 2000000000 runs to make", {"u.dat"}, {}},
        {"--warmup past a billion", {}, Run({"--warmup", "1000000001", "--dry-run"}), 2,
         "--warmup: '1000000001' is out of range: 0 to 1000000000", {"u.dat"}, {}},
        {"--max-runs past a billion", {}, Run({"--until-cv", "5", "--max-runs", "1000000001", "--dry-run"}), 2,
         "--max-runs: '1000000001' is out of range", {"u.dat"}, {}},
        {"--run-timeout 1e308", {}, Run({"--run-timeout", "1e308", "--dry-run"}), 2,
         "--run-timeout: '1e308' is out of range: 0 to 1000000000 seconds", {"u.dat"}, {}},
        {"best --max-time 1e308 --dry-run", {},
         {"best", PathOf("u.dat"), "--filesize", "1m", "--pagesize", "64k", "--max-time", "1e308", "--dry-run"}, 2,
         "--max-time: '1e308' is out of range: 0 to 1000000000 seconds", {"u.dat"}, {}},
        {"best --max-time 1e9 --dry-run", {},
         {"best", PathOf("u.dat"), "--filesize", "1m", "--pagesize", "64k", "--max-time", "1e9", "--dry-run"}, 0,
         "or 277777:46:40", {"u.dat"}, {}},
        {"best --initial-runs past a billion", {},
         {"best", PathOf("u.dat"), "--filesize", "1m", "--initial-runs", "1000000001", "--dry-run"}, 2,
         "--initial-runs: '1000000001' is out of range", {"u.dat"}, {}},
    });
}

// An input read whole is refused by its size, before it is read: the file
// is sparse, so that the test writes nothing of it.
TEST_F(SafetyTest, InputsPastTheSizeBoundAreNotRead) {
    // The CSV text is written first, then the file is grown to 64 MiB plus one byte, the smallest
    // size past the bound.
    const auto huge = [](const char* name) {
        return [name](SafetyTest& t) {
            WriteText(t.PathOf(name), RunsCsv());
            fs::resize_file(t.PathOf(name), (std::uintmax_t{64} << 20) + 1);
        };
    };
    // 67108865 / 1048576 is 64.0000009..., shown as 64.0 MiB, so the byte count is needed to see
    // that it is over.
    const std::string past = "it holds 64.0 MiB (67108865 bytes), more than the 64 MiB the sweep reads of an input";
    // The huge file is left out of every unchanged list, which would read it whole. The --resume
    // case checks its size instead, and the last case shows the bound applies to a JSON for
    // --over-time too.
    RunCases({
        {"chart", huge("h.csv"), {"chart", PathOf("h.csv"), "-o", PathOf("x.svg")}, 2, "cannot read " + PathOf("h.csv") + ": " + past,
         {}, [](SafetyTest& t, const SweepOutcome&) { EXPECT_FALSE(fs::exists(t.PathOf("x.svg"))); }},
        {"compare", huge("h.csv"), {"compare", PathOf("x.csv"), PathOf("h.csv")}, 2, past, {"x.csv"}, {}},
        {"--resume", huge("h.csv"), Run({"--csv", PathOf("h.csv"), "--resume"}), 2, past, {"u.dat"},
         [](SafetyTest& t, const SweepOutcome&) { EXPECT_EQ(fs::file_size(t.PathOf("h.csv")), (std::uintmax_t{64} << 20) + 1); }},
        {"chart --over-time", huge("h.json"), {"chart", "--over-time", PathOf("h.json"), "-o", PathOf("x.svg")}, 2,
         past, {}, {}},
    });
}

TEST_F(SafetyTest, ProgramsAndFilesAreCheckedBeforeAnythingRuns) {
    // A copy of the real program, so that a second name can reach the same file.
    const auto program = [](SafetyTest& t) { fs::copy_file(ZUZUZAVEV_PROGRAM, t.PathOf("z")); };
    // No "plan:" line and no r.csv: each refusal comes before the plan is printed or the results
    // file is made.
    const auto nothingRan = [](SafetyTest& t, const SweepOutcome& outcome) {
        EXPECT_EQ(outcome.output.find("plan:"), std::string::npos) << outcome.output;
        EXPECT_FALSE(fs::exists(t.PathOf("r.csv")));
    };
    // Identity goes by the file, not the spelling: "./z" and "z", "./u.dat" and "u.dat" are
    // caught. A write workload with --overwrite is refused when FILE is the program it would write
    // over.
    RunCases({
        {"--program that does not exist", {}, Run({"--program", PathOf("nope"), "--csv", PathOf("r.csv")}), 2,
         "--program " + PathOf("nope") + " does not exist; give the path of the zuzuzavev executable", {"u.dat"},
         nothingRan},
        {"--program a folder", [](SafetyTest& t) { fs::create_directory(t.PathOf("d")); },
         Run({"--program", PathOf("d"), "--csv", PathOf("r.csv")}), 2, "--program " + PathOf("d") + " is a folder",
         {"u.dat"}, nothingRan},
        {"best --program that does not exist", {},
         {"best", PathOf("u.dat"), "--filesize", "1m", "--pagesize", "64k", "--program", PathOf("nope")}, 2,
         "does not exist", {"u.dat"}, nothingRan},
        {"one program by two spellings", program, Run({"--program", PathOf("z"), "--program", PathOf("./z")}), 2,
         "--program: " + PathOf("./z") + " is the same file as " + PathOf("z") +
             ": one file would be measured as two variants; give it once",
         {"u.dat"}, nothingRan},
        {"one FILE by two spellings", {}, Run({PathOf("./u.dat")}), 2,
         "FILE: " + PathOf("./u.dat") + " is the same file as " + PathOf("u.dat"), {"u.dat"}, nothingRan},
        {"FILE is the program, with a write workload",
         [](SafetyTest& t) { fs::copy_file(ZUZUZAVEV_PROGRAM, t.PathOf("z")); },
         {"run", PathOf("z"), "--program", PathOf("./z"), "--workload", "write", "--overwrite", "--filesize", "1m",
          "--runs", "1"},
         2, "FILE " + PathOf("z") + " is the same file as --program " + PathOf("./z"), {"z"}, nothingRan},
    });
}

// 1048575 bytes is (1 << 20) - 1, one short of the 1m the reads need, so the size check is exact
// to the byte. A folder as FILE is refused and is still a folder afterwards.
TEST_F(SafetyTest, TheTestFileIsMeasuredOnlyWhenItCanBe) {
    RunCases({
        {"FILE shorter than --filesize", [](SafetyTest& t) { WritePatternFile(t.PathOf("s.dat"), 1000); },
         {"run", PathOf("s.dat"), "--filesize", "1m", "--runs", "1"}, 2,
         "holds 1000 bytes, less than the 1m the reads need", {"s.dat"}, {}},
        {"FILE one byte short", [](SafetyTest& t) { WritePatternFile(t.PathOf("s.dat"), (1 << 20) - 1); },
         {"run", PathOf("s.dat"), "--filesize", "1m", "--runs", "1"}, 2, "holds 1048575 bytes", {"s.dat"}, {}},
        {"FILE a folder", [](SafetyTest& t) { fs::create_directory(t.PathOf("d")); },
         {"run", PathOf("d"), "--filesize", "1m", "--runs", "1"}, 2, "is a folder, not a regular file", {},
         [](SafetyTest& t, const SweepOutcome&) { EXPECT_TRUE(fs::is_directory(t.PathOf("d"))); }},
    });
}

#ifndef _WIN32
// What only a POSIX system has: device nodes, FIFOs, symbolic links,
// signals, a program written as a shell script.
class PosixSafetyTest : public SafetyTest {};

// Opening a FIFO blocks until its other end is opened, so each of these must be refused from the
// node's type. stillFifo checks the node is neither removed nor replaced by a regular file.
TEST_F(PosixSafetyTest, SpecialFilesAreNeitherOpenedNorRemoved) {
    // A FIFO readable and writable by the owner only.
    const auto fifo = [](const char* name) { return [name](SafetyTest& t) { mkfifo(t.PathOf(name).c_str(), 0600); }; };
    const auto stillFifo = [](const char* name) {
        return [name](SafetyTest& t, const SweepOutcome&) { EXPECT_TRUE(fs::is_fifo(t.PathOf(name))); };
    };
    // A link to the user's file is read through and left a link. A results link to FILE is caught
    // as the same file.
    RunCases({
        {"--csv a FIFO", fifo("f"), Run({"--csv", PathOf("f")}), 2, "is a FIFO, not a regular file", {"u.dat"}, stillFifo("f")},
        {"--json a FIFO", fifo("f"), Run({"--json", PathOf("f")}), 2, "is a FIFO", {"u.dat"}, stillFifo("f")},
        {"chart -o a FIFO", fifo("f"), {"chart", PathOf("x.csv"), "-o", PathOf("f")}, 2, "is a FIFO", {"x.csv"},
         stillFifo("f")},
        {"chart of a FIFO", fifo("f"), {"chart", PathOf("f"), "-o", PathOf("x.svg")}, 2, "is a FIFO, not a regular file",
         {}, stillFifo("f")},
        {"FILE a FIFO", fifo("f"), {"run", PathOf("f"), "--filesize", "1m", "--runs", "1"}, 2, "is a FIFO", {},
         stillFifo("f")},
        {"FILE a character device", {}, {"run", "/dev/zero", "--filesize", "1m", "--cache", "warm", "--runs", "1"}, 2,
         "/dev/zero is a character device, not a regular file", {}, {}},
        {"a dangling link as FILE",
         [](SafetyTest& t) { fs::create_symlink(t.PathOf("gone.dat"), t.PathOf("l.dat")); },
         {"run", PathOf("l.dat"), "--filesize", "1m", "--runs", "1"}, 2, "is a symbolic link to " + PathOf("gone.dat"),
         {},
         [](SafetyTest& t, const SweepOutcome&) {
             // The sweep did not make the file the dangling link points at.
             EXPECT_FALSE(fs::exists(t.PathOf("gone.dat")));
             // The link itself is left in place.
             EXPECT_TRUE(fs::is_symlink(t.PathOf("l.dat")));
         }},
        {"a link to the user's file is read through",
         [](SafetyTest& t) { fs::create_symlink(t.PathOf("u.dat"), t.PathOf("l.dat")); },
         {"run", PathOf("l.dat"), "--filesize", "1m", "--runs", "1", "--warmup", "0", "--quiet"}, 0, "", {"u.dat"},
         [](SafetyTest& t, const SweepOutcome&) { EXPECT_TRUE(fs::is_symlink(t.PathOf("l.dat"))); }},
        {"--csv a link to FILE", [](SafetyTest& t) { fs::create_symlink(t.PathOf("u.dat"), t.PathOf("l.csv")); },
         Run({"--csv", PathOf("l.csv")}), 2, "is the same file as FILE", {"u.dat"}, {}},
    });
}

// An output that is a link counts as the file it points to. A dangling one is refused with a
// message naming its target. A hard link or symbolic link to a program is caught as the same
// program, but a copy counts as a program of its own.
TEST_F(PosixSafetyTest, LinksAreSeenThrough) {
    // l.out points at gone.out, which never exists.
    const auto dangling = [](SafetyTest& t) { fs::create_symlink(t.PathOf("gone.out"), t.PathOf("l.out")); };
    // After each refusal the link is still there and still dangling.
    const auto stillDangling = [](SafetyTest& t, const SweepOutcome&) {
        EXPECT_TRUE(fs::is_symlink(t.PathOf("l.out")));
        EXPECT_FALSE(fs::exists(t.PathOf("gone.out")));
    };
    // The shared message; each case prefixes the option it came through.
    const std::string points = PathOf("l.out") + " is a symbolic link to " + PathOf("gone.out") + ", which does not exist";
    const auto program = [](SafetyTest& t) { fs::copy_file(ZUZUZAVEV_PROGRAM, t.PathOf("z")); };
    RunCases({
        {"--csv a dangling link", dangling, Run({"--csv", PathOf("l.out")}), 2, "--csv: " + points, {"u.dat"},
         stillDangling},
        {"--json a dangling link", dangling, Run({"--json", PathOf("l.out")}), 2, "--json: " + points, {"u.dat"},
         stillDangling},
        {"chart -o a dangling link", dangling, {"chart", PathOf("x.csv"), "-o", PathOf("l.out")}, 2, "-o: " + points,
         {"x.csv"}, stillDangling},
        {"--json a link to a file is written through",
         [](SafetyTest& t) {
             // An existing target with old contents.
             WriteText(t.PathOf("j.json"), "old");
             // l.out now names j.json.
             fs::create_symlink(t.PathOf("j.json"), t.PathOf("l.out"));
         },
         Run({"--json", PathOf("l.out")}), 0, "", {"u.dat"},
         [](SafetyTest& t, const SweepOutcome&) {
             // The link was not replaced by a regular file.
             EXPECT_TRUE(fs::is_symlink(t.PathOf("l.out")));
             // The JSON went through the link into j.json, replacing "old".
             EXPECT_NE(ReadWholeFile(t.PathOf("j.json")).find("\"format_version\""), std::string::npos);
         }},
        {"a hard link of the program as a second program",
         [](SafetyTest& t) {
             fs::copy_file(ZUZUZAVEV_PROGRAM, t.PathOf("z"));
             // h and z are two names for one file, so the second --program must be refused.
             fs::create_hard_link(t.PathOf("z"), t.PathOf("h"));
         },
         Run({"--program", PathOf("z"), "--program", PathOf("h")}), 2,
         "--program: " + PathOf("h") + " is the same file as " + PathOf("z"), {"u.dat"}, {}},
        {"a symbolic link to the program as a second program",
         [](SafetyTest& t) {
             fs::copy_file(ZUZUZAVEV_PROGRAM, t.PathOf("z"));
             // s points at z; the message names z as the same file as s, the one given first.
             fs::create_symlink(t.PathOf("z"), t.PathOf("s"));
         },
         Run({"--program", PathOf("s"), "--program", PathOf("z")}), 2,
         "--program: " + PathOf("z") + " is the same file as " + PathOf("s"), {"u.dat"}, {}},
        {"FILE a hard link of a wrapper script given as --program",
         [](SafetyTest& t) {
             // A shell script that runs the real program with the sweep's arguments.
             WriteText(t.PathOf("w.sh"), "#!/bin/sh\nexec '" + std::string(ZUZUZAVEV_PROGRAM) + "' \"$@\"\n");
             // The owner may read, write and run the script.
             fs::permissions(t.PathOf("w.sh"), fs::perms::owner_all);
             // w.dat is another name of the script, so a write workload on FILE would write over
             // the program.
             fs::create_hard_link(t.PathOf("w.sh"), t.PathOf("w.dat"));
         },
         {"run", PathOf("w.dat"), "--program", PathOf("w.sh"), "--workload", "write", "--overwrite", "--filesize", "1m",
          "--runs", "1"},
         2, "FILE " + PathOf("w.dat") + " is the same file as --program " + PathOf("w.sh"), {"w.sh"}, {}},
        {"--program that may not be run",
         [](SafetyTest& t) {
             WriteText(t.PathOf("p.sh"), "#!/bin/sh\nexit 0\n");
             // Read and write only, no execute bit, so the sweep must refuse it as a program the
             // user may not run.
             fs::permissions(t.PathOf("p.sh"), fs::perms::owner_read | fs::perms::owner_write);
         },
         Run({"--program", PathOf("p.sh")}), 2, "--program " + PathOf("p.sh") + " is not a program you may run",
         {"u.dat", "p.sh"}, {}},
        {"--program a link to nothing", [](SafetyTest& t) { fs::create_symlink(t.PathOf("gone"), t.PathOf("p")); },
         Run({"--program", PathOf("p")}), 2, "--program " + PathOf("p") + " does not exist", {"u.dat"}, {}},
        {"a copy of the program is a program of its own", program,
         Run({"--program", PathOf("z"), "--program", ZUZUZAVEV_PROGRAM, "--cache", "warm", "--dry-run"}), 0,
         "plan: 2 points", {"u.dat"}, {}},
    });
}

// A disk that fills in the middle of a sweep: the CSV ends on its last
// whole row, the sweep ends with status 1 saying how many runs are not in
// it, and the file is read as it is by --resume and chart. The disk is a
// tmpfs of 64 KiB of our own, where the system lets us mount one.
TEST_F(PosixSafetyTest, ACsvOnAFullDiskEndsOnAWholeRow) {
    // This test does not go through RunCases, so it makes its fresh files itself.
    FreshFiles();
    const std::string small = PathOf("small");
    fs::create_directory(small);
    // Mounting needs privileges the test may lack; without them the test skips rather than fails.
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "this system does not let the test mount a small file system";
    }
    // Unmounts on every way out of the test, failed assertions included. MNT_DETACH lets the
    // unmount go ahead even while something still uses the mount.
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};
    // Room for a header and about twenty rows (two pages of the file
    // system), then none: the sweep's 60 runs cannot all fit.
    WriteText(small + "/filler", std::string(56 * 1024, 'f'));
    const std::string csv = small + "/r.csv";
    const SweepOutcome outcome =
        RunSweep({"run", PathOf("u.dat"), "--filesize", "1m", "--pagesize", "4k..64k", "--cache", "warm", "--runs",
                  "12", "--warmup", "0", "--max-cv", "0", "--csv", csv, "--quiet"},
                 kCaseTimeoutS);
    // Status 1: the sweep ran but could not keep all its results.
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_NE(outcome.output.find("cannot write " + csv + ": No space left on device; it ends on its last whole row"),
              std::string::npos)
        << outcome.output;
    EXPECT_NE(outcome.output.find(" not in " + csv + ", which could not take them"), std::string::npos)
        << outcome.output;
    // The CSV is not empty and ends on a line break: the write that failed left no partial row.
    const std::string text = ReadWholeFile(csv);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::vector<sweep::RunRecord> runs = ReadRuns(csv);
    // Some rows fit, but not all 60.
    EXPECT_GT(runs.size(), 0u);
    EXPECT_LT(runs.size(), 60u);

    // chart reads the cut file as it is.
    const SweepOutcome chart = RunSweep({"chart", csv, "-o", PathOf("r.svg")}, kCaseTimeoutS);
    EXPECT_EQ(chart.status, 0) << chart.output;
    const SweepOutcome resume =
        RunSweep({"run", PathOf("u.dat"), "--filesize", "1m", "--pagesize", "4k..64k", "--cache", "warm", "--runs",
                  "12", "--warmup", "0", "--csv", csv, "--resume", "--dry-run"},
                 kCaseTimeoutS);
    EXPECT_EQ(resume.status, 0) << resume.output;
    // The dry resume counts the rows found and the runs left. If 20 rows fit, it reports 40 runs
    // to make and 20 rows found.
    EXPECT_NE(resume.output.find("dry run: " + std::to_string(60 - runs.size()) + " runs to make (--resume found " +
                                 std::to_string(runs.size()) + " rows"),
              std::string::npos)
        << resume.output;
}

// A device node of our own, where the system lets us make one: a failed
// write to it must not remove it.
TEST_F(PosixSafetyTest, ADeviceNodeAsAnOutputStays) {
    FreshFiles();
    // Making a device node needs privileges; without them the test skips.
    if (mknod(PathOf("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "this system does not let the test make a device node";
    }
    // Each output path, chart's -o and run's --json, is refused because the node is a character
    // device.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"chart", PathOf("x.csv"), "-o", PathOf("full")}, Run({"--json", PathOf("full")})}) {
        const SweepOutcome outcome = RunSweep(arguments, kCaseTimeoutS);
        EXPECT_EQ(outcome.status, 2) << outcome.output;
        EXPECT_NE(outcome.output.find("is a character device"), std::string::npos) << outcome.output;
        // The node is still a character device after each refusal.
        EXPECT_TRUE(fs::is_character_file(PathOf("full")));
    }
}

// A program that makes part of the file and then fails or hangs: the part
// is removed, --keep-file or not, and an interruption ends the child too.
TEST_F(PosixSafetyTest, AFileHalfMadeIsRemoved) {
    FreshFiles();
    const std::string failing = PathOf("failing.sh");
    // Writes 1000 bytes to the file it is given, then fails.
    WriteText(failing, "#!/bin/sh\nhead -c 1000 /dev/zero > \"$1\"\nexit 1\n");
    fs::permissions(failing, fs::perms::owner_all);
    // --keep-file is given, yet the half-made file must still be removed.
    const SweepOutcome failed = RunSweep({"run", PathOf("m.dat"), "--program", failing, "--filesize", "1m", "--runs",
                                          "1", "--keep-file", "--quiet"},
                                         kCaseTimeoutS);
    EXPECT_EQ(failed.status, 1) << failed.output;
    EXPECT_NE(failed.output.find("cannot make " + PathOf("m.dat")), std::string::npos) << failed.output;
    EXPECT_FALSE(fs::exists(PathOf("m.dat")));

    const std::string hanging = PathOf("hanging.sh");
    // The script writes part of the file, starts a background sleep, writes that sleep's pid to
    // the file pid, then waits for it.
    WriteText(hanging, "#!/bin/sh\nhead -c 1000 /dev/zero > \"$1\"\nsleep 60 &\necho $! > '" + PathOf("pid") +
                           "'\nwait\n");
    fs::permissions(hanging, fs::perms::owner_all);
    // Each of the three signals gets a fresh run of the sweep.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // A pid file from the previous signal would end the wait below before this round's script
        // writes its own.
        fs::remove(PathOf("pid"));
        // StartCommand runs the sweep in the background with its error output in a file, so the
        // test can signal it while the script hangs.
        const std::vector<std::string> arguments = {ZUZUZAVEV_SWEEP, "run", PathOf("m.dat"), "--program", hanging,
                                                    "--filesize", "1m", "--runs", "1", "--quiet"};
        const pid_t pid = StartCommand(arguments, PathOf("stderr"));
        ASSERT_GT(pid, 0);
        // Up to 2000 polls of 5 ms, 10 s in all, for the script to write the sleep's pid.
        for (int wait = 0; wait < 2000 && ReadWholeFile(PathOf("pid")).empty(); ++wait) usleep(5000);
        // The pid is the text before the script's line break.
        const std::string child = ReadWholeFile(PathOf("pid")).substr(0, ReadWholeFile(PathOf("pid")).find('\n'));
        ASSERT_FALSE(child.empty());
        // The signal goes to the sweep only, not to the script or the sleep.
        kill(pid, signal);
        int status = 0;
        int waited = 0;
        // Up to 2000 polls of 10 ms, the 20 s the failure message names, for the sweep to end.
        for (; waited < 2000 && waitpid(pid, &status, WNOHANG) == 0; ++waited) usleep(10000);
        if (waited == 2000) {
            // A sweep that ignored the signal is killed and reaped before the failure is reported.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the sweep did not end within 20 s of the signal";
        }
        ASSERT_TRUE(WIFEXITED(status));
        // The sweep exits with 128 plus the signal number. For SIGTERM, 15, that is 143.
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_NE(ReadWholeFile(PathOf("stderr")).find("interrupted while making " + PathOf("m.dat")),
                  std::string::npos)
            << ReadWholeFile(PathOf("stderr"));
        // The part of m.dat the script wrote is gone after the interruption.
        EXPECT_FALSE(fs::exists(PathOf("m.dat")));
        // Up to 200 polls of 10 ms: the sleep the script started must end too, not only the
        // script.
        for (int wait = 0; wait < 200 && !ProcessGone(child); ++wait) usleep(10000);
        EXPECT_TRUE(ProcessGone(child)) << "the making's child " << child << " is still running";
        // A sleep still running is killed so it does not outlive the test.
        if (!ProcessGone(child)) kill(std::stoi(child), SIGKILL);
    }
}
#endif

}  // namespace
