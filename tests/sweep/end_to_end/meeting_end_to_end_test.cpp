// What a second sweep, a file from someone else or an impatient user could
// do to a sweep's results: two sweeps on one CSV, outputs among the kept
// traces, numbers past any real run's, a JSON of another sweep beside a CSV,
// control characters in a CSV's fields, standard output asked for twice,
// and an interruption while the last documents are made. Each case checks
// what the user cares about: the rows of both sweeps, the bytes of the
// files kept, the status and the message, the JSON parsed.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "output/csv.h"
#include "output/results.h"
#include "safety_cases.h"
#include "sweep_command.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using safety_cases::RunsCsv;
using safety_cases::SafetyTest;
using safety_cases::WriteText;

// x.csv with the host of every run as given.
void WriteCsvWithHost(SafetyTest& t, const std::string& host) {
    std::string text = RunsCsv();
    const size_t rows = text.find('\n');
    for (size_t at = text.find(",host,", rows); at != std::string::npos; at = text.find(",host,", at + host.size())) {
        text.replace(at + 1, 4, host);
    }
    WriteText(t.PathOf("x.csv"), text);
}

// A sweep's JSON, of seed 99 and a command line no run of x.csv had.
const char kOtherSweepsJson[] =
    "{\"plan\": {\"seed\": 99, \"command_line\": [\"zuzuzavev-sweep\", \"run\", \"OTHER-SWEEP.dat\"]}, "
    "\"points\": []}\n";

TEST_F(SafetyTest, WhatAnotherSweepOrFileLeavesIsNeverTakenForThisOnes) {
    const auto pageLacks = [](const std::string& text) {
        return [text](SafetyTest& t, const SweepOutcome&) {
            const std::string page = ReadWholeFile(t.PathOf("r.html"));
            ASSERT_FALSE(page.empty());
            EXPECT_EQ(page.find(text), std::string::npos);
        };
    };
    const auto notWritten = [](const std::string& name) {
        return [name](SafetyTest& t, const SweepOutcome&) { EXPECT_FALSE(fs::exists(t.PathOf(name))) << name; };
    };
    const auto keptTrace = [](SafetyTest& t) {
        fs::create_directory(t.PathOf("traces"));
        WriteText(t.PathOf("traces/round1-point1-run1.trace.json"), "a kept trace\n");
    };
    const auto otherJsonBeside = [](SafetyTest& t) { WriteText(t.PathOf("x.json"), kOtherSweepsJson); };
    const std::string notOurs =
        PathOf("x.json") + " is not the JSON of the sweep of " + PathOf("x.csv") + ": its seed 99 is none of the runs'";
    const auto huge = [](SafetyTest& t) { WriteText(t.PathOf("x.csv"), RunsCsv("1e308")); };
    const std::string pastRange = PathOf("x.csv") + ": line 7: the MB/s of an ok run is '1e308', more than "
                                                    "1000000000000000 (10^15) in mb_per_s";
    RunCases({
        {"report of 1e308 MB/s", huge, {"report", PathOf("x.csv"), "-o", PathOf("r.html")}, 2, pastRange, {"x.csv"},
         notWritten("r.html")},
        {"chart --metric iops of 1e308 MB/s", huge,
         {"chart", PathOf("x.csv"), "-o", PathOf("c.svg"), "--metric", "iops"}, 2, pastRange, {"x.csv"},
         notWritten("c.svg")},
        {"compare --metric iops of 1e308 MB/s", huge, {"compare", PathOf("x.csv"), PathOf("b.csv"), "--metric", "iops"},
         2, pastRange, {"x.csv", "b.csv"}, {}},
        {"--resume of 1e308 MB/s", huge, Run({"--csv", PathOf("x.csv"), "--resume"}), 2,
         "--resume: " + pastRange, {"x.csv", "u.dat"}, {}},
        {"chart --metric iops at the most MB/s read",
         [](SafetyTest& t) { WriteText(t.PathOf("x.csv"), RunsCsv("1000000000000000")); },
         {"chart", PathOf("x.csv"), "-o", PathOf("c.svg"), "--metric", "iops"}, 0, "", {"x.csv"},
         [](SafetyTest& t, const SweepOutcome&) {
             const std::string svg = ReadWholeFile(t.PathOf("c.svg"));
             EXPECT_NE(svg.find("</svg>"), std::string::npos);
             EXPECT_EQ(svg.find("inf"), std::string::npos);
             EXPECT_EQ(svg.find("nan"), std::string::npos);
         }},
        {"--html at a kept trace's name", keptTrace,
         Run({"--trace-dir", PathOf("traces"), "--html", PathOf("traces/round1-point1-run1.trace.json")}), 2,
         "--html: " + PathOf("traces/round1-point1-run1.trace.json") + " lies inside --trace-dir " +
             PathOf("traces") + ", whose files are the runs' own, named by the rows: choose a path outside it",
         {"traces/round1-point1-run1.trace.json", "u.dat"}, {}},
        {"--json in a folder of the trace folder", keptTrace,
         Run({"--trace-dir", PathOf("traces"), "--json", PathOf("traces/../traces/r.json")}), 2,
         "lies inside --trace-dir", {"traces/round1-point1-run1.trace.json", "u.dat"}, notWritten("traces/r.json")},
        {"--svg inside a trace folder not made yet", {},
         Run({"--trace-dir", PathOf("new"), "--svg", PathOf("new/r.svg")}), 2, "lies inside --trace-dir",
         {"u.dat"}, notWritten("new")},
        {"report: another sweep's JSON beside the CSV", otherJsonBeside,
         {"report", PathOf("x.csv"), "-o", PathOf("r.html")}, 0,
         "warning: " + notOurs + ": the page is made without it",
         {"x.csv", "x.json"}, pageLacks("OTHER-SWEEP")},
        {"report --json of another sweep", otherJsonBeside,
         {"report", PathOf("x.csv"), "--json", PathOf("x.json"), "-o", PathOf("r.html")}, 2,
         "its seed 99 is none of the runs'; give the sweep's own --json file, or none", {"x.csv", "x.json"},
         notWritten("r.html")},
        {"compare of a CSV with itself", {}, {"compare", PathOf("x.csv"), PathOf("x.csv")}, 2,
         "are one file: a sweep compared with itself differs in nothing", {"x.csv"}, {}},
        {"compare of a CSV with a hard link to it",
         [](SafetyTest& t) { fs::create_hard_link(t.PathOf("x.csv"), t.PathOf("y.csv")); },
         {"compare", PathOf("x.csv"), PathOf("y.csv")}, 2, "are one file", {"x.csv"}, {}},
        {"report of a CSV with itself", {}, {"report", PathOf("x.csv"), PathOf("./x.csv"), "-o", PathOf("r.html")}, 2,
         "are one file: a sweep compared with itself differs in nothing; give each CSV once", {"x.csv"},
         notWritten("r.html")},
        {"two outputs to standard output", {}, Run({"--json", "-", "--html", "-"}), 2,
         "--html -: standard output is already --json's", {"u.dat"}, {}},
        {"compare shows a CSV's control characters as ?",
         [](SafetyTest& t) { WriteCsvWithHost(t, "\x1b]0;retitled\x07\x1b[2J\xc2\x9b" "31m"); },
         {"compare", PathOf("x.csv"), PathOf("b.csv")}, 0, "host ?]0;retitled??[2J?31m", {"x.csv"},
         [](SafetyTest&, const SweepOutcome& outcome) {
             EXPECT_EQ(outcome.output.find('\x1b'), std::string::npos) << outcome.output;
             EXPECT_EQ(outcome.output.find('\x07'), std::string::npos) << outcome.output;
         }},
        {"a time limit far under a run's", {}, Run({"--run-timeout", "0.0000001", "--csv", PathOf("r.csv")}), 1,
         "the run took longer than 1e-07 s", {"u.dat"}, {}},
        {"--seed=7 is repeated as given", {}, Run({"--seed=7", "--html", PathOf("r.html")}), 0, "",
         {"u.dat"},
         [](SafetyTest& t, const SweepOutcome&) {
             const std::string page = ReadWholeFile(t.PathOf("r.html"));
             EXPECT_NE(page.find("--seed=7"), std::string::npos);
             EXPECT_EQ(page.find("--seed 7"), std::string::npos);
         }},
    });
}

#ifndef _WIN32

// Descriptors 0, 1 and 2 of a command the test starts: nothing, and the
// files it writes its standard output and error to.
struct Streams {
    int in = -1;
    int out = -1;
    int error = -1;
    Streams(const std::string& outPath, const std::string& errorPath)
        : out(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)),
          error(open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {}
    ~Streams() {
        close(out);
        close(error);
    }
};

class PosixMeetingTest : public SafetyTest {
protected:
    void SetUp() override {
        SafetyTest::SetUp();
        FreshFiles();
    }

    // A CSV of the runs of one point of u.dat (read 1m/8k cold), rounds
    // 1 to rounds, one measured run each: a sweep's years of runs, whose
    // table, JSON and page take a while to make.
    void WriteLongCsv(const std::string& name, int64_t rounds) {
        std::string text = sweep::CsvRow(sweep::RunColumns());
        for (int64_t round = 1; round <= rounds; ++round) {
            sweep::RunRecord record = safety_cases::Row(8192, 1, 100.0 + static_cast<double>(round % 17));
            record.file = PathOf("u.dat");
            record.point.file = record.file;
            record.round = round;
            record.seed = "7";
            text += sweep::CsvRow(sweep::RunToFields(record));
        }
        WriteText(PathOf(name), text);
    }

    // Starts the built sweep, its standard output and error to files.
    pid_t Start(const std::vector<std::string>& arguments, const std::string& out, const std::string& error) {
        std::vector<std::string> command = {ZUZUZAVEV_SWEEP};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const Streams streams(PathOf(out), PathOf(error));
        const int descriptors[3] = {streams.in, streams.out, streams.error};
        return StartCommand(command, descriptors);
    }
};

// Sweeps started together on one --csv: one measures and keeps its rows,
// every other is refused before its first row, naming the CSV, and the file
// holds the one sweep's runs, whole.
TEST_F(PosixMeetingTest, OfSweepsOnOneCsvOneKeepsItsRowsAndTheOthersAreRefused) {
    constexpr int kSweeps = 5;
    std::vector<pid_t> started;
    for (int k = 0; k < kSweeps; ++k) {
        const std::string name = "s" + std::to_string(k);
        started.push_back(StartCommand({ZUZUZAVEV_SWEEP, "run", PathOf(name + ".dat"), "--filesize", "1m",
                                        "--pagesize", "64k", "--runs", "2", "--warmup", "0", "--csv", PathOf("r.csv"),
                                        "--quiet"},
                                       PathOf(name + ".err")));
    }
    int winner = -1;
    for (int k = 0; k < kSweeps; ++k) {
        const int status = AwaitStatus(started[static_cast<size_t>(k)], safety_cases::kCaseTimeoutS);
        const std::string said = ReadWholeFile(PathOf("s" + std::to_string(k) + ".err"));
        if (status == 0) {
            EXPECT_EQ(winner, -1) << "two sweeps ended well on one CSV";
            winner = k;
        } else {
            EXPECT_EQ(status, 2) << said;
            EXPECT_NE(said.find("error: --csv: "), std::string::npos) << said;
        }
        EXPECT_EQ(fs::exists(PathOf("s" + std::to_string(k) + ".dat")), false) << "the test file made is removed";
    }
    ASSERT_NE(winner, -1) << "no sweep ended well";
    const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
    ASSERT_EQ(runs.size(), 2u);
    for (const sweep::RunRecord& run : runs) EXPECT_EQ(run.file, PathOf("s" + std::to_string(winner) + ".dat"));
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
}

// Sweeps started together that would each put a new CSV in the place of
// one (--overwrite-results; --resume of an older version's file, written
// anew in this version's columns): one goes on, holding the file it put
// there, and every other is refused; the file holds the one's rows. The
// runs wait until the others have ended, so that the sweeps meet.
TEST_F(PosixMeetingTest, OfSweepsThatPutANewCsvInPlaceOneGoesOn) {
    const std::string waiting = PathOf("waiting");
    std::ofstream(waiting) << "#!/bin/sh\nfor i in $(seq 600); do [ -e '" << PathOf("go") << "' ] && break; sleep 0.05; done\n"
                           << "exec '" << ZUZUZAVEV_PROGRAM << "' \"$@\"\n";
    fs::permissions(waiting, fs::perms::owner_all);
    // x.csv as the fourth version wrote it: without the last three columns.
    std::string older;
    sweep::CsvTable table;
    std::string error;
    ASSERT_TRUE(sweep::ParseCsv(RunsCsv(), &table, &error)) << error;
    for (std::vector<std::string> row : table.rows) {
        row.resize(row.size() - 3);
        if (row[0] == "5") row[0] = "4";
        older += sweep::CsvRow(row);
    }
    constexpr int kSweeps = 4;
    for (const char* how : {"--overwrite-results", "--resume"}) {
        SCOPED_TRACE(how);
        fs::remove(PathOf("go"));
        WriteText(PathOf("x.csv"), std::string(how) == "--resume" ? older : RunsCsv());
        std::vector<pid_t> started;
        for (int k = 0; k < kSweeps; ++k) {
            started.push_back(StartCommand({ZUZUZAVEV_SWEEP, "run", PathOf("u.dat"), "--program", waiting,
                                            "--filesize", "1m", "--runs", "1", "--warmup", "0", "--seed",
                                            std::to_string(100 + k), "--csv", PathOf("x.csv"), how, "--quiet"},
                                           PathOf("s" + std::to_string(k) + ".err")));
        }
        // The others are refused before their runs: once they have ended
        // (or in 20 s, should two go on), the runs are let go.
        std::vector<int> statuses(kSweeps, -2);
        for (int wait = 0; wait < 1000; ++wait) {
            int ended = 0;
            for (int k = 0; k < kSweeps; ++k) {
                int status = 0;
                if (statuses[k] == -2 && waitpid(started[k], &status, WNOHANG) == started[k]) {
                    statuses[k] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                }
                ended += statuses[k] != -2 ? 1 : 0;
            }
            if (ended >= kSweeps - 1) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        WriteText(PathOf("go"), "");
        for (int k = 0; k < kSweeps; ++k) {
            if (statuses[k] == -2) statuses[k] = AwaitStatus(started[k], safety_cases::kCaseTimeoutS);
        }
        int winner = -1;
        for (int k = 0; k < kSweeps; ++k) {
            const std::string said = ReadWholeFile(PathOf("s" + std::to_string(k) + ".err"));
            if (statuses[k] == 0) {
                EXPECT_EQ(winner, -1) << "two sweeps went on with one CSV";
                winner = k;
            } else {
                EXPECT_EQ(statuses[k], 2) << said;
                EXPECT_NE(said.find("error: --csv: "), std::string::npos) << said;
            }
        }
        ASSERT_NE(winner, -1) << "no sweep went on";
        const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("x.csv"));
        const std::string seed = std::to_string(100 + winner);
        size_t made = 0;
        for (const sweep::RunRecord& run : runs) made += run.seed == seed ? 1 : 0;
        EXPECT_EQ(made, 1u);
        EXPECT_EQ(runs.size(), std::string(how) == "--resume" ? 7u : 1u);
    }
}

// No output of report, chart or compare is written over a program (one the
// runs ran from next to the sweep names no program in the rows) or a test
// file the rows name.
TEST_F(PosixMeetingTest, OutputsAreNeverWrittenOverWhatTheRowsRan) {
    const auto program = [](SafetyTest& t) {
        fs::copy_file(ZUZUZAVEV_PROGRAM, t.PathOf("z"));
        fs::permissions(t.PathOf("z"), fs::perms::owner_all);
    };
    const auto testFile = [](SafetyTest& t) { WritePatternFile(t.PathOf("elsewhere.dat"), 4096); };
    const std::string isProgram = " is a program (it may be run): the sweep writes no output over one";
    RunCases({
        {"report -o a program", program, {"report", PathOf("x.csv"), "-o", PathOf("z")}, 2, "-o: " + PathOf("z") + isProgram,
         {"z", "x.csv"}, {}},
        {"chart -o a program", program, {"chart", PathOf("x.csv"), "-o", PathOf("z")}, 2, isProgram, {"z", "x.csv"}, {}},
        {"compare --csv a program", program, {"compare", PathOf("x.csv"), PathOf("b.csv"), "--csv", PathOf("z")}, 2,
         isProgram, {"z", "x.csv", "b.csv"}, {}},
        {"chart -o the rows' test file", testFile, {"chart", PathOf("x.csv"), "-o", PathOf("elsewhere.dat")}, 2,
         "is the same file as a test file the runs name", {"elsewhere.dat", "x.csv"}, {}},
        {"compare --csv the rows' test file", testFile,
         {"compare", PathOf("x.csv"), PathOf("b.csv"), "--csv", PathOf("elsewhere.dat")}, 2,
         "is the same file as a test file the runs name", {"elsewhere.dat", "x.csv"}, {}},
        {"run --json a program", program, Run({"--json", PathOf("z")}), 2, "--json: " + PathOf("z") + isProgram,
         {"z", "u.dat"}, {}},
    });
}

// A sweep that another still writes to is not resumed beside it, nor
// replaced by --overwrite-results: its rows stay its own.
TEST_F(PosixMeetingTest, ACsvBeingWrittenIsNeitherResumedNorReplaced) {
    // A program that waits (a minute at most) for the test to let it go.
    const std::string slow = PathOf("slow");
    std::ofstream(slow) << "#!/bin/sh\nfor i in $(seq 600); do [ -e '" << PathOf("go") << "' ] && break; sleep 0.1; done\n"
                        << "exec '" << ZUZUZAVEV_PROGRAM << "' \"$@\"\n";
    fs::permissions(slow, fs::perms::owner_all);
    const pid_t first = StartCommand({ZUZUZAVEV_SWEEP, "run", PathOf("u.dat"), "--program", slow, "--filesize", "1m",
                                      "--runs", "1", "--warmup", "0", "--csv", PathOf("r.csv"), "--quiet"},
                                     PathOf("first.err"));
    // Its header is there once it holds the file.
    for (int wait = 0; wait < 250 && ReadWholeFile(PathOf("r.csv")).empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const char* how : {"--resume", "--overwrite-results"}) {
        SCOPED_TRACE(how);
        const SweepOutcome second = RunSweep(Run({"--csv", PathOf("r.csv"), how}), safety_cases::kCaseTimeoutS);
        EXPECT_EQ(second.status, 2) << second.output;
        EXPECT_NE(second.output.find("error: --csv: " + PathOf("r.csv") + " is being written by another sweep"),
                  std::string::npos)
            << second.output;
    }
    WriteText(PathOf("go"), "");
    EXPECT_EQ(AwaitStatus(first, safety_cases::kCaseTimeoutS), 0) << ReadWholeFile(PathOf("first.err"));
    const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].ok) << runs[0].error;
}

// With --json - (or --svg -) standard output holds that document alone: the
// plan and the table go to standard error; standard output by another name
// (/dev/stdout) is standard output, which two outputs cannot share.
TEST_F(PosixMeetingTest, AnOutputOnStandardOutputHasItAlone) {
    {
        const pid_t pid = Start(Run({"--json", "-", "--svg", "/proc/self/fd/1"}), "out", "err");
        EXPECT_EQ(AwaitStatus(pid, safety_cases::kCaseTimeoutS), 2);
        EXPECT_NE(ReadWholeFile(PathOf("err")).find("--svg /proc/self/fd/1: standard output is already --json's"),
                  std::string::npos)
            << ReadWholeFile(PathOf("err"));
    }
    for (const char* output : {"--json", "--svg"}) {
        SCOPED_TRACE(output);
        const pid_t pid = Start(Run({output, "-"}), "out", "err");
        ASSERT_EQ(AwaitStatus(pid, safety_cases::kCaseTimeoutS), 0) << ReadWholeFile(PathOf("err"));
        const std::string out = ReadWholeFile(PathOf("out"));
        const std::string error = ReadWholeFile(PathOf("err"));
        if (std::string(output) == "--json") {
            const nlohmann::json json = nlohmann::json::parse(out, nullptr, false);
            ASSERT_TRUE(json.is_object()) << out.substr(0, 300);
            EXPECT_EQ(json["points"].size(), 1u);
        } else {
            EXPECT_NE(out.find("<svg"), std::string::npos) << out.substr(0, 300);
            EXPECT_EQ(out.find("median MB/s"), std::string::npos) << out.substr(0, 300);
        }
        EXPECT_NE(error.find("plan: 1 point"), std::string::npos) << error;
        EXPECT_NE(error.find("median MB/s"), std::string::npos) << error;
    }
}

// Ctrl-C or a TERM while a report's page, or a finished sweep's table,
// JSON and page, are made ends it at once, with 128 plus the signal and
// nothing written; the CSV stays as it was.
TEST_F(PosixMeetingTest, AnInterruptionWhileTheDocumentsAreMadeEndsAtOnce) {
    // A second or more of making on any machine: the report's page, or the
    // JSON and page after the table.
    WriteLongCsv("long.csv", 40000);
    const std::string before = ReadWholeFile(PathOf("long.csv"));
    {
        SCOPED_TRACE("report");
        const pid_t pid = Start({"report", PathOf("long.csv"), "-o", PathOf("r.html")}, "out", "err");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(pid, SIGINT);
        EXPECT_EQ(AwaitStatus(pid, safety_cases::kCaseTimeoutS), 130) << ReadWholeFile(PathOf("err"));
        EXPECT_FALSE(fs::exists(PathOf("r.html")));
    }
    {
        SCOPED_TRACE("run --resume with every run made");
        const pid_t pid =
            Start({"run", PathOf("u.dat"), "--filesize", "1m", "--pagesize", "8k", "--runs", "1", "--warmup", "0",
                   "--csv", PathOf("long.csv"), "--resume", "--json", PathOf("r.json"), "--html", PathOf("r.html"),
                   "--quiet"},
                  "out", "err");
        // Once the table is out, the JSON and the page are being made.
        for (int wait = 0; wait < 1500 && ReadWholeFile(PathOf("out")).find("median MB/s") == std::string::npos;
             ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid, SIGTERM);
        EXPECT_EQ(AwaitStatus(pid, safety_cases::kCaseTimeoutS), 143) << ReadWholeFile(PathOf("err"));
        EXPECT_FALSE(fs::exists(PathOf("r.json")));
        EXPECT_FALSE(fs::exists(PathOf("r.html")));
    }
    EXPECT_EQ(ReadWholeFile(PathOf("long.csv")), before);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
}

// An output whose temporary file's name the file system cannot take is
// found before any run.
TEST_F(PosixMeetingTest, AnOutputNameTooLongIsFoundBeforeTheRuns) {
    const std::string name(245, 'j');
    const SweepOutcome outcome = RunSweep(Run({"--csv", PathOf("r.csv"), "--json", PathOf(name)}));
    EXPECT_EQ(outcome.status, 2) << outcome.output;
    EXPECT_NE(outcome.output.find("--json: cannot write " + PathOf(name) + ": cannot make a temporary file beside"),
              std::string::npos)
        << outcome.output;
    EXPECT_NE(outcome.output.find("File name too long"), std::string::npos) << outcome.output;
    EXPECT_FALSE(fs::exists(PathOf("r.csv")));
}

// A test file whose name is not UTF-8: its runs' traces are read, and give
// their latency.
TEST_F(PosixMeetingTest, ATestFileWhoseNameIsNotUtf8GivesItsLatency) {
    const std::string file = PathOf("t\xff.dat");
    const SweepOutcome outcome = RunSweep({"run", file, "--filesize", "1m", "--runs", "1", "--warmup", "0",
                                           "--latency", "--trace-dir", PathOf("traces"), "--csv", PathOf("r.csv"),
                                           "--quiet"});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(outcome.output.find("no latency"), std::string::npos) << outcome.output;
    const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].latency.measured) << runs[0].latency.problem;
    std::ifstream in(PathOf("traces/" + runs[0].trace));
    const nlohmann::json trace = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(trace.is_object());
    EXPECT_EQ(trace["settings"]["file"], PathOf("t\xef\xbf\xbd.dat"));
}

#endif

}  // namespace
