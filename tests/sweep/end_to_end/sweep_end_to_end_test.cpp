// The built sweep running the built program on small real files, in a
// temporary directory: the CSV and JSON it writes, failed points, the rules
// for the test file, interruption and resumption, and the cache state.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "output/csv.h"
#include "measure/process.h"
#include "output/results.h"
#include "scoped_variable.h"
#include "stats/statistics.h"
#include "sweep_command.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

size_t CountRuns(const std::vector<sweep::RunRecord>& runs, bool warmup) {
    return static_cast<size_t>(std::count_if(runs.begin(), runs.end(), [&](const sweep::RunRecord& r) {
        return r.warmup == warmup;
    }));
}

class SweepEndToEndTest : public TempDirTest {
protected:
    std::vector<std::string> Arguments(const std::vector<std::string>& arguments) {
        std::vector<std::string> all = {BuildPath(ZUZUZAVEV_SWEEP), "run"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }

    SweepOutcome Sweep(const std::vector<std::string>& arguments) { return RunCommand(Arguments(arguments)); }
};

TEST_F(SweepEndToEndTest, TwoPointsWithCsvAndJsonThatAgree) {
    // A missing file with a space in its name: the sweep makes it and
    // removes it at the end.
    const std::string file = PathOf("my test.dat");
    const SweepOutcome outcome =
        Sweep({file, "--filesize", "2m", "--pagesize", "4k,64k", "--runs", "3", "--warmup", "1", "--seed", "5",
               "--csv", PathOf("r.csv"), "--json", PathOf("r.json"), "--quiet"});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("plan: 2 points x (1 warm-up + 3 runs) = 8 runs, 16.0 MiB to move; seed 5\n"),
              std::string::npos)
        << outcome.output;
    EXPECT_FALSE(std::filesystem::exists(file));

    const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
    ASSERT_EQ(runs.size(), 8u);
    EXPECT_EQ(CountRuns(runs, true), 2u);
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_TRUE(runs[i].ok) << runs[i].error;
        EXPECT_EQ(runs[i].point.workload, "read");
        EXPECT_EQ(runs[i].point.fileSize, 2 << 20);
        EXPECT_GT(runs[i].mbPerS, 0);
        EXPECT_NE(runs[i].command.find("my test.dat"), std::string::npos);
        EXPECT_EQ(runs[i].ranks, 1);  // a sweep started by hand is a world of one
        EXPECT_EQ(runs[i].rank, 0);
        // Rounds: every point once per round, never twice in a row.
        EXPECT_EQ(runs[i].round, static_cast<int64_t>(i / 2 + 1));
        if (i > 0) {
            EXPECT_FALSE(runs[i].point == runs[i - 1].point) << i;
        }
    }

    std::ifstream in(PathOf("r.json"));
    const nlohmann::json json = nlohmann::json::parse(in);
    EXPECT_EQ(json["plan"]["seed"], 5);
    ASSERT_EQ(json["points"].size(), 2u);
    for (const nlohmann::json& point : json["points"]) {
        std::vector<double> measured;
        size_t rows = 0;
        for (const sweep::RunRecord& run : runs) {
            if (run.point.pageSize != point["page_size"].get<int64_t>()) continue;
            const nlohmann::json& entry = point["runs"][rows++];
            EXPECT_EQ(entry["kind"], run.warmup ? "warmup" : "measured");
            EXPECT_DOUBLE_EQ(entry["mb_per_s"].get<double>(), run.mbPerS);
            if (!run.warmup) measured.push_back(run.mbPerS);
        }
        EXPECT_EQ(rows, 4u);
        EXPECT_EQ(point["statistics"]["count"], 3);
        EXPECT_DOUBLE_EQ(point["statistics"]["median"].get<double>(), sweep::Median(measured));
        char median[32];
        std::snprintf(median, sizeof median, "%.1f", sweep::Median(measured));
        EXPECT_NE(outcome.output.find(median), std::string::npos) << median << outcome.output;
    }
}

// Two files and two programs in one sweep: four variants of each setting,
// shuffled together, each row naming its file and program, each file by
// its own rules (the one the sweep made removed, the user's kept), and
// compare --by file or program setting them side by side.
TEST_F(SweepEndToEndTest, FilesAndProgramsAreVariantsOfOneSweep) {
    WritePatternFile(PathOf("mine.dat"), 1 << 20, 7);
    const std::string made = PathOf("made.dat");
    const std::string copy = PathOf("zuzuzavev copy" + std::string(ZUZUZAVEV_PROGRAM).substr(
                                                         std::string(ZUZUZAVEV_PROGRAM).rfind("zuzuzavev") + 9));
    std::filesystem::copy_file(ZUZUZAVEV_PROGRAM, copy);
    const std::string before = ReadWholeFile(PathOf("mine.dat"));
    const SweepOutcome outcome =
        Sweep({PathOf("mine.dat"), made, "--program", ZUZUZAVEV_PROGRAM, "--program", copy, "--filesize", "1m",
               "--pagesize", "64k", "--runs", "2", "--warmup", "0", "--seed", "3", "--csv", PathOf("r.csv"),
               "--json", PathOf("r.json"), "--quiet"});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("plan: 4 points x (2 runs) = 8 runs"), std::string::npos) << outcome.output;
    // Each variant by the last part of its file's and program's names,
    // which tell them apart.
    const std::string program = std::filesystem::path(ZUZUZAVEV_PROGRAM).filename().string();
    const std::string copied = std::filesystem::path(copy).filename().string();
    for (const std::string file : {"mine.dat", "made.dat"}) {
        for (const std::string& name : {program, copied}) {
            EXPECT_NE(outcome.output.find("read [" + file + ", " + name + "]"), std::string::npos)
                << file << " " << name << "\n" << outcome.output;
        }
    }
    EXPECT_EQ(ReadWholeFile(PathOf("mine.dat")), before);
    EXPECT_FALSE(std::filesystem::exists(made));

    std::map<std::pair<std::string, std::string>, size_t> rows;
    for (const sweep::RunRecord& run : ReadRuns(PathOf("r.csv"))) {
        EXPECT_EQ(run.seed, "3");
        EXPECT_NE(run.command.find(run.point.program), std::string::npos) << run.command;
        ++rows[{run.file, run.point.program}];
    }
    EXPECT_EQ(rows.size(), 4u);
    for (const auto& entry : rows) EXPECT_EQ(entry.second, 2u) << entry.first.first << " " << entry.first.second;

    for (const char* dimension : {"file", "program"}) {
        const SweepOutcome compared = RunCommand({BuildPath(ZUZUZAVEV_SWEEP), "compare", PathOf("r.csv"), "--by",
                                                  dimension});
        EXPECT_EQ(compared.status, 0) << compared.output;
        EXPECT_NE(compared.output.find(std::string("by ") + dimension + ": A is " + dimension), std::string::npos)
            << compared.output;
        EXPECT_NE(compared.output.find("geometric mean of B/A over 2 points"), std::string::npos) << compared.output;
    }
    // Compared by file, the rows are told apart by their program, in the
    // table and in the comparison's CSV.
    const SweepOutcome byFile = RunCommand({BuildPath(ZUZUZAVEV_SWEEP), "compare", PathOf("r.csv"), "--by", "file",
                                            "--baseline", PathOf("mine.dat"), "--csv", PathOf("c.csv")});
    ASSERT_EQ(byFile.status, 0) << byFile.output;
    EXPECT_NE(byFile.output.find("read [made.dat, " + copied + "]"), std::string::npos) << byFile.output;
    const std::string comparisonCsv = ReadWholeFile(PathOf("c.csv"));
    EXPECT_NE(comparisonCsv.find(",verdict,file,program,detectable_ratio\n"), std::string::npos) << comparisonCsv;
    EXPECT_NE(comparisonCsv.find("," + made + "," + copy + ","), std::string::npos) << comparisonCsv;
}

TEST_F(SweepEndToEndTest, AFailingPointDoesNotStopTheOthers) {
#ifdef _WIN32
    GTEST_SKIP() << "the program that shortens the file is a shell script";
#else
    // A file long enough when the sweep checks it, cut to 1m before the 2m
    // runs: the program itself fails on it.
    WritePatternFile(PathOf("short.dat"), 2 << 20);
    const std::string script = PathOf("shorten.sh");
    std::ofstream(script, std::ios::trunc) << "#!/bin/sh\ncase \" $* \" in *\" -filesize 2097152 \"*) truncate -s 1m '"
                                           << PathOf("short.dat") << "';; esac\nexec '" << ZUZUZAVEV_PROGRAM
                                           << "' \"$@\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const SweepOutcome outcome =
        Sweep({PathOf("short.dat"), "--program", script, "--filesize", "1m,2m", "--pagesize", "64k", "--runs", "2",
               "--warmup", "0", "--max-cv", "0", "--csv", PathOf("r.csv"), "--quiet"});
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_TRUE(std::regex_search(outcome.output, std::regex("\nread +1m +64k .* ok\n"))) << outcome.output;
    EXPECT_TRUE(std::regex_search(outcome.output, std::regex("\nread +2m +64k .* failed\n"))) << outcome.output;
    EXPECT_NE(outcome.output.find("failed: read 2m/64k cold: ERROR: An error was detected while sequentially reading "
                                  "65536 bytes from file: "),
              std::string::npos)
        << outcome.output;
    const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
    size_t good = 0;
    size_t failed = 0;
    for (const sweep::RunRecord& run : runs) {
        if (run.point.fileSize == (1 << 20)) good += run.ok ? 1 : 0;
        if (run.point.fileSize == (2 << 20)) failed += run.ok ? 0 : 1;
    }
    EXPECT_EQ(good, 2u);
    EXPECT_EQ(failed, 1u);  // a failed point is not run again
    EXPECT_EQ(ReadWholeFile(PathOf("short.dat")).size(), size_t{1} << 20);
#endif
}

TEST_F(SweepEndToEndTest, WritesDoNotReplaceAFileWithoutOverwrite) {
    const std::string file = PathOf("mine.dat");
    WritePatternFile(file, 256 * 1024, 3);
    const std::string before = ReadWholeFile(file);
    for (const char* workload : {"write", "read,gather"}) {
        const SweepOutcome refused =
            Sweep({file, "--workload", workload, "--filesize", "1m", "--numpages", "4", "--csv", PathOf("r.csv")});
        EXPECT_EQ(refused.status, 2) << refused.output;
        EXPECT_NE(refused.output.find("would replace it; give --overwrite to let them"), std::string::npos)
            << refused.output;
        EXPECT_EQ(ReadWholeFile(file), before);
        EXPECT_FALSE(std::filesystem::exists(PathOf("r.csv")));
    }
    // Reads use it as it is; with --overwrite the write replaces it, and the
    // file stays, as it is not the sweep's own.
    EXPECT_EQ(Sweep({file, "--filesize", "256k", "--runs", "1", "--quiet"}).status, 0);
    EXPECT_EQ(ReadWholeFile(file), before);
    EXPECT_EQ(Sweep({file, "--workload", "write", "--filesize", "512k", "--runs", "1", "--overwrite", "--quiet"}).status,
              0);
    EXPECT_TRUE(IsZeroFile(file, 512 * 1024));
}

TEST_F(SweepEndToEndTest, DryRunRunsAndWritesNothing) {
    const SweepOutcome outcome = Sweep({PathOf("t.dat"), "--workload", "read,scatter", "--filesize", "1m", "--pagesize",
                                        "8k,6000", "--numpages", "4,256", "--dry-run", "--csv", PathOf("r.csv"), "--seed", "3"});
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(outcome.output,
              "plan: 2 points x (1 warm-up + 6 runs) = 14 runs, 14.0 MiB to move; 4 left out; seed 3\n"
              "left out: read 1m/6000 cold: the file size 1m is not a whole number of requests: the page size 6000\n"
              "left out: scatter 1m/8kx256: the file size 1m is not a whole number of requests: a request of 8k x 256 "
              "pages (2m)\n"
              "left out: scatter 1m/6000x4: the file size 1m is not a whole number of requests: a request of 6000 x 4 "
              "pages (24000)\n"
              "left out: scatter 1m/6000x256: the file size 1m is not a whole number of requests: a request of 6000 x "
              "256 pages (1500k)\n"
              "dry run: 14 runs to make\n");
    EXPECT_FALSE(std::filesystem::exists(PathOf("t.dat")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("r.csv")));
    const SweepOutcome bad = Sweep({PathOf("t.dat"), "--pagesize", "64k..4k"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.output,
              "zuzuzavev-sweep: error: --pagesize: the range '64k..4k' ends below its start\n"
              "Usage: zuzuzavev-sweep run FILE... [OPTIONS]\nRun with --help for more information.\n");
}

// Started by a launcher (each its own variables), the sweep without MPI
// would run as one whole sweep per rank: it refuses, on the first rank
// alone, and names the executable to run instead.
TEST_F(SweepEndToEndTest, UnderALauncherItNamesTheSweepWithMpi) {
    struct Launcher {
        const char* variable;
        const char* rank;  // the variable that numbers the ranks, and this one's number
        const char* number;
        bool said;
    };
    const Launcher launchers[] = {
        {"OMPI_COMM_WORLD_SIZE", "OMPI_COMM_WORLD_RANK", "0", true},
        {"OMPI_COMM_WORLD_SIZE", "OMPI_COMM_WORLD_RANK", "1", false},
        {"PMIX_RANK", "PMIX_RANK", "0", true},
        {"PMI_RANK", "PMI_RANK", "2", false},
        {"PMI_SIZE", "PMI_SIZE", "4", true},  // no rank given: said
    };
    for (const Launcher& launcher : launchers) {
        SCOPED_TRACE(std::string(launcher.rank) + "=" + launcher.number);
        const ScopedVariable variable(launcher.variable, "4");
        const ScopedVariable rank(launcher.rank, launcher.number);
        const SweepOutcome outcome = Sweep({PathOf("t.dat"), "--filesize", "1m", "--csv", PathOf("r.csv")});
        EXPECT_EQ(outcome.status, 2) << outcome.output;
        EXPECT_EQ(outcome.output,
                  launcher.said ? "zuzuzavev-sweep: error: started by mpirun or srun (" + std::string(launcher.variable) +
                                      " is set), but this zuzuzavev-sweep is built without MPI: its ranks would each "
                                      "run the whole sweep alone, not in concert. Start zuzuzavev-sweep-mpi instead "
                                      "(package zuzuzavev-mpi on Debian), or start zuzuzavev-sweep by hand for one "
                                      "client\n"
                                : "");
        EXPECT_FALSE(std::filesystem::exists(PathOf("t.dat")));
        EXPECT_FALSE(std::filesystem::exists(PathOf("r.csv")));
    }
}

TEST_F(SweepEndToEndTest, ResumeMakesOnlyWhatTheCsvLacks) {
    WritePatternFile(PathOf("t.dat"), 1 << 20);
    const std::vector<std::string> arguments = {PathOf("t.dat"), "--filesize", "1m", "--pagesize", "8k,16k,32k",
                                                "--runs", "3", "--csv", PathOf("r.csv"), "--quiet", "--resume"};
    ASSERT_EQ(Sweep(arguments).status, 0);  // no CSV yet: all of it
    const std::string full = ReadWholeFile(PathOf("r.csv"));
    ASSERT_EQ(ReadRuns(PathOf("r.csv")).size(), 12u);
    // Half a row is not read in part: the file is refused as it is, its
    // line named.
    size_t cut = 0;
    for (int line = 0; line < 6; ++line) cut = full.find('\n', cut) + 1;
    const size_t halfRow = full.find(',', full.find(',', cut) + 1);
    std::ofstream(PathOf("r.csv"), std::ios::binary | std::ios::trunc) << full.substr(0, halfRow);
    const SweepOutcome halfRefused = Sweep(arguments);
    EXPECT_EQ(halfRefused.status, 2);
    EXPECT_NE(halfRefused.output.find("r.csv: line 7: "), std::string::npos) << halfRefused.output;
    EXPECT_EQ(ReadWholeFile(PathOf("r.csv")), full.substr(0, halfRow));
    // Five whole rows, the last lacking only its line break: all five count.
    std::ofstream(PathOf("r.csv"), std::ios::binary | std::ios::trunc) << full.substr(0, cut - 1);
    // A dry run counts what the resumed sweep would make (7 of 12 runs), the
    // most --until-ci could add (3 points x 6 more), and times them by the
    // runs the CSV holds (every point has its warm-up there). The earlier
    // name --until-cv is taken as --until-ci, with a warning that says so.
    std::vector<std::string> dry = arguments;
    dry.insert(dry.end(), {"--dry-run", "--until-cv", "5", "--max-runs", "9"});
    const SweepOutcome counted = Sweep(dry);
    EXPECT_EQ(counted.status, 0) << counted.output;
    EXPECT_TRUE(std::regex_search(counted.output,
                                  std::regex("\ndry run: 7 runs to make \\(--resume found 5 rows in .*r\\.csv\\), at most "
                                             "18 more for --until-ci; about [0-9]+:[0-9]{2} of the program's time by "
                                             "the runs .*r\\.csv holds of these points\n$")))
        << counted.output;
    EXPECT_NE(counted.output.find("warning: --until-cv 5 now gives a point more rounds until its median's 95% "
                                  "interval is within +-5% of the median, as --until-ci 5 does"),
              std::string::npos)
        << counted.output;
    EXPECT_EQ(ReadWholeFile(PathOf("r.csv")), full.substr(0, cut - 1));
    const SweepOutcome resumed = Sweep(arguments);
    ASSERT_EQ(resumed.status, 0) << resumed.output;
    const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
    EXPECT_EQ(runs.size(), 12u);
    EXPECT_EQ(CountRuns(runs, false), 9u);
    EXPECT_EQ(ReadWholeFile(PathOf("r.csv")).substr(0, cut), full.substr(0, cut));
    // Nothing left to make.
    EXPECT_EQ(Sweep(arguments).status, 0);
    EXPECT_EQ(ReadRuns(PathOf("r.csv")).size(), 12u);
    // A file that is no sweep's CSV is refused before anything runs.
    std::ofstream(PathOf("r.csv"), std::ios::binary | std::ios::trunc) << "name,value\n";
    const SweepOutcome refused = Sweep(arguments);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.output.find("--resume: "), std::string::npos) << refused.output;
}

#ifndef _WIN32
// --until-ci on a scripted program whose 4k runs agree within 0.1 % and
// whose 64k runs scatter over a factor of three: the 4k point stops at its
// planned runs, the 64k point takes every run --max-runs allows and is
// shown unsettled; what a point was given shows in the CSV.
TEST_F(SweepEndToEndTest, UntilCiStopsEachPointWhenItsMedianIsKnownWellEnough) {
    WritePatternFile(PathOf("t.dat"), 1 << 20);
    const std::string program =
        ScriptedProgram(PathOf("program"), "  mbps = page == 4096 ? 100000 * (1 + 0.001 * rand()) : 50000 * (1 + 2 * rand());");
    const SweepOutcome swept =
        Sweep({PathOf("t.dat"), "--program", program, "--filesize", "1m", "--pagesize", "4k,64k", "--runs", "6",
               "--warmup", "0", "--until-ci", "2", "--max-runs", "10", "--seed", "1", "--csv", PathOf("r.csv")});
    ASSERT_EQ(swept.status, 0) << swept.output;
    std::map<int64_t, size_t> runsOfPage;
    for (const sweep::RunRecord& run : ReadRuns(PathOf("r.csv"))) ++runsOfPage[run.point.pageSize];
    EXPECT_EQ(runsOfPage[4096], 6u) << swept.output;
    EXPECT_EQ(runsOfPage[65536], 10u) << swept.output;
    EXPECT_TRUE(std::regex_search(swept.output, std::regex("\nread +1m +4k .* ok\n"))) << swept.output;
    EXPECT_TRUE(std::regex_search(swept.output, std::regex("\nread +1m +64k .* unsettled\n"))) << swept.output;
}
#endif

TEST_F(SweepEndToEndTest, ResumeOfAnOlderCsvWritesItAnewInThisVersion) {
    WritePatternFile(PathOf("t.dat"), 1 << 20);
    const std::vector<std::string> arguments = {PathOf("t.dat"), "--filesize", "1m", "--pagesize", "8k,16k",
                                                "--runs", "2", "--warmup", "0", "--csv", PathOf("r.csv"), "--quiet"};
    ASSERT_EQ(Sweep(arguments).status, 0);
    const std::vector<sweep::RunRecord> first = ReadRuns(PathOf("r.csv"));
    ASSERT_EQ(first.size(), 4u);
    // The first version's file: no rank columns; and its last run missing.
    std::string older = sweep::CsvRow(std::vector<std::string>(sweep::RunColumns().begin(), sweep::RunColumns().begin() + 20));
    for (size_t i = 0; i + 1 < first.size(); ++i) {
        std::vector<std::string> fields = sweep::RunToFields(first[i]);
        fields.resize(20);
        fields[0] = "1";
        older += sweep::CsvRow(fields);
    }
    std::ofstream(PathOf("r.csv"), std::ios::binary | std::ios::trunc) << older;
    std::vector<std::string> resume = arguments;
    resume.push_back("--resume");
    const SweepOutcome resumed = Sweep(resume);
    ASSERT_EQ(resumed.status, 0) << resumed.output;
    const std::string text = ReadWholeFile(PathOf("r.csv"));
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), sweep::CsvRow(sweep::RunColumns()));
    const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
    ASSERT_EQ(runs.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i].formatVersion, sweep::kFormatVersion);
        EXPECT_EQ(runs[i].startedUtc, first[i].startedUtc);
        EXPECT_DOUBLE_EQ(runs[i].mbPerS, first[i].mbPerS);
    }
    EXPECT_EQ(runs[3].round, 3);  // after the rounds read
}

TEST_F(SweepEndToEndTest, ColdCacheIsRecordedOnEveryRun) {
    WritePatternFile(PathOf("t.dat"), 2 << 20);
    const SweepOutcome outcome = Sweep({PathOf("t.dat"), "--workload", "read,random-read,write-unbuffered",
                                        "--filesize", "2m", "--pagesize", "64k", "--runs", "2", "--warmup", "0",
                                        "--overwrite", "--csv", PathOf("r.csv"), "--quiet"});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    for (const sweep::RunRecord& run : ReadRuns(PathOf("r.csv"))) {
        if (run.point.workload == "write-unbuffered") {
            EXPECT_EQ(run.point.cache, "none");
            EXPECT_LT(run.cacheResidentFraction, 0);
            continue;
        }
        EXPECT_EQ(run.point.cache, "cold");
#ifdef _WIN32
        EXPECT_LT(run.cacheResidentFraction, 0);  // not measured there
#else
        EXPECT_GE(run.cacheResidentFraction, 0);
        EXPECT_LE(run.cacheResidentFraction, 1);
#endif
    }
    const SweepOutcome warm = Sweep({PathOf("t.dat"), "--filesize", "2m", "--pagesize", "64k", "--runs", "1",
                                     "--cache", "warm", "--csv", PathOf("w.csv"), "--quiet"});
    EXPECT_EQ(warm.status, 0);
    EXPECT_NE(warm.output.find("warning: --cache warm"), std::string::npos) << warm.output;
    for (const sweep::RunRecord& run : ReadRuns(PathOf("w.csv"))) EXPECT_EQ(run.point.cache, "warm");
}

#ifndef _WIN32
TEST_F(SweepEndToEndTest, InterruptedThenResumed) {
    WritePatternFile(PathOf("t.dat"), 4 << 20);
    struct Case {
        int signal;
        int status;
    };
    for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
        std::filesystem::remove(PathOf("r.csv"));
        std::filesystem::remove(PathOf("r.json"));
        std::filesystem::remove(PathOf("r.svg"));
        const std::vector<std::string> arguments =
            Arguments({PathOf("t.dat"), "--filesize", "4m", "--pagesize", "4k,8k", "--runs", "20", "--warmup", "1",
                       "--csv", PathOf("r.csv"), "--json", PathOf("r.json"), "--svg", PathOf("r.svg"), "--quiet",
                       "--resume"});
        const pid_t pid = StartCommand(arguments, "/dev/null");
        ASSERT_GT(pid, 0);
        // Once a few runs are on disk.
        for (int wait = 0; wait < 2000; ++wait) {
            const std::string text = ReadWholeFile(PathOf("r.csv"));
            if (std::count(text.begin(), text.end(), '\n') >= 6) break;
            usleep(5000);
        }
        kill(pid, c.signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        const std::vector<sweep::RunRecord> interrupted = ReadRuns(PathOf("r.csv"));
        EXPECT_GE(interrupted.size(), 5u);
        EXPECT_LT(CountRuns(interrupted, false), 40u);
        const std::string text = ReadWholeFile(PathOf("r.csv"));
        EXPECT_EQ(text.back(), '\n');  // whole rows only
        EXPECT_FALSE(std::filesystem::exists(PathOf("r.json")));  // written for a whole sweep only
        EXPECT_FALSE(std::filesystem::exists(PathOf("r.svg")));

        const SweepOutcome resumed = Sweep(std::vector<std::string>(arguments.begin() + 2, arguments.end()));
        ASSERT_EQ(resumed.status, 0) << resumed.output;
        const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
        EXPECT_EQ(CountRuns(runs, false), 40u);
        EXPECT_EQ(CountRuns(runs, true), 2u);
        std::set<std::pair<int64_t, int64_t>> measured;  // (page size, run): each once
        for (const sweep::RunRecord& run : runs) {
            EXPECT_TRUE(run.ok);
            if (!run.warmup) measured.insert({run.point.pageSize, run.run});
        }
        EXPECT_EQ(measured.size(), 40u);
        std::ifstream in(PathOf("r.json"));
        const nlohmann::json json = nlohmann::json::parse(in);
        ASSERT_EQ(json["points"].size(), 2u);
        for (const nlohmann::json& point : json["points"]) EXPECT_EQ(point["statistics"]["count"], 20);
        EXPECT_TRUE(std::filesystem::exists(PathOf("r.svg")));
    }
}
#endif

}  // namespace
