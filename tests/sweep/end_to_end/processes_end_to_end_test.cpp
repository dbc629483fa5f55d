// The sweep never hangs, never leaves a process running and never calls a
// failed report ok: each case is a way it once went wrong, run end to end
// on real files, and each is bounded by a time limit, so that a regression
// fails instead of hanging.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "measure/process.h"
#include "output/results.h"
#include "sanitize/address_sanitizer.h"
#include "sweep_command.h"
#include "temp_dir.h"

#ifndef _WIN32
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Longer than any case takes; a case that reaches it has hung.
constexpr double kCaseLimitS = 120;

class ProcessesEndToEndTest : public TempDirTest {
protected:
    // The sweep's run subcommand, ended at the case limit.
    sweep::ProcessOutcome Sweep(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {BuildPath(ZUZUZAVEV_SWEEP), "run"});
        const sweep::ProcessOutcome outcome = sweep::RunProcess(arguments, kCaseLimitS);
        EXPECT_TRUE(outcome.started) << outcome.startError;
        EXPECT_FALSE(outcome.timedOut) << "the sweep hung: " << outcome.output;
        return outcome;
    }

    // A --program that runs the shell commands body.
    std::string Program(const std::string& body) {
        const std::string script = PathOf("program.sh");
        std::ofstream(script, std::ios::trunc) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        return script;
    }
};

// A child that floods its output is ended at the cap, or at the time limit
// when the cap is out of reach, however fast the output comes.
TEST_F(ProcessesEndToEndTest, ChildrenThatFloodTheirOutputAreEnded) {
#ifdef _WIN32
    // The fast flood echoes the line doubled eight times (7 KB at a time):
    // a line at a time, cmd under Wine took ten seconds to reach the cap.
    const std::vector<std::string> fastFlood = {
        "C:\\windows\\system32\\cmd.exe", "/v:on", "/c",
        "set s=Read Throughput: 1 MB/Sec.& for /l %i in (1,1,8) do @set s=!s!!s!& for /l %i in (0,0,1) do @echo !s!"};
    const std::vector<std::string> slowFlood = {"C:\\windows\\system32\\cmd.exe", "/c",
                                                "for /l %i in (0,0,1) do @echo Read Throughput: 1 MB/Sec."};
#else
    const std::vector<std::string> fastFlood = {"/bin/sh", "-c", "exec yes 'Read Throughput: 1 MB/Sec.'"};
    const std::vector<std::string> slowFlood = {"/bin/sh", "-c", "while :; do echo 'Read Throughput: 1 MB/Sec.'; done"};
#endif
    struct Case {
        const std::vector<std::string>* child;
        size_t cap;
        double timeoutS;
        bool tooLong;  // else timed out
    };
    const Case cases[] = {
        {&fastFlood, 64 << 10, kCaseLimitS, true},
        {&fastFlood, sweep::kOutputCap, kCaseLimitS, true},
        // No cap in reach: the time limit ends it, output or no output.
        {&slowFlood, SIZE_MAX, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        const sweep::ProcessOutcome outcome = sweep::RunProcess(*c.child, c.timeoutS, c.cap);
        ASSERT_TRUE(outcome.started) << outcome.startError;
        EXPECT_EQ(outcome.outputTooLong, c.tooLong);
        EXPECT_EQ(outcome.timedOut, !c.tooLong);
        EXPECT_EQ(outcome.exitCode, -1);
        if (c.tooLong) {
            EXPECT_EQ(outcome.output.size(), c.cap);
        }
        EXPECT_EQ(outcome.output.rfind("Read Throughput: 1 MB/Sec.", 0), 0u);
    }
}

#ifndef _WIN32
// Starts the sweep's run subcommand with its standard descriptors 0, 1 and
// 2 on the ones given (-1: closed); its process id.
pid_t StartSweep(const std::vector<std::string>& arguments, const int (&descriptors)[3]) {
    std::vector<std::string> command = {ZUZUZAVEV_SWEEP, "run"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return StartCommand(command, descriptors);
}

// A report the program could not have made for a sound run: the run fails
// with a message that says why, and the sweep with status 1.
TEST_F(ProcessesEndToEndTest, ReportsThatCannotBeTrustedFailTheirRun) {
    WritePatternFile(PathOf("t.dat"), 1 << 20);
    char huge[400];
    std::snprintf(huge, sizeof huge, "%f", 1.7e308);
    struct Case {
        std::string body;   // the program's shell commands
        std::string error;  // the run's error; empty: measured
    };
    const std::string report = "printf 'Read Throughput: %s MB/Sec.\\nElapsed time: %s Secs\\n' ";
    const Case cases[] = {
        {report + "-500.000000 -1.000000",
         "the program's report gives a throughput of -500.000000 MB/s, not a finite number above zero"},
        {report + "0.000000 0.500000",
         "the program's report gives a throughput of 0.000000 MB/s, not a finite number above zero"},
        {report + "0x1p10 0.000977",
         "the program's report gives a throughput of 0x1p10 MB/s, not a finite number above zero"},
        {report + "2.000000 0.000000",
         "the program's report gives an elapsed time of 0.000000 s, not a finite number above zero"},
        {report + huge + " 1.000000",
         std::string("the program's report does not add up: ") + huge + " MB/s for 1.000000 s is "},
        {report + "3.000000 0.500000",
         "the program's report does not add up: 3.000000 MB/s for 0.500000 s is 1572864 bytes, not the 1048576 the "
         "run was to move"},
        // Seconds the program did not live; a rate no machine reaches, in
        // a report that adds up.
        {report + "0.100000 10.000000",
         "the program's report cannot be true: it gives an elapsed time of 10.000000 s, longer than the "},
        {report + "1048577.000000 0.000001",
         "the program's report cannot be true: 1048577.000000 MB/s (1048576 bytes in 0.000001 s) is faster than any "
         "storage or memory moves bytes through one thread (at most 1048576 MB/s, 1 TiB/s)"},
        // A flood of report lines: stopped at 1 MiB, long before the time
        // limit, which it once outran while the sweep's memory grew.
        {"exec yes 'Read Throughput: 1 MB/Sec.'", "report too long: the program printed more than 1 MiB and was killed"},
        // The program itself, at sizes whose runs take microseconds: the
        // rounding of its figures never fails a sound run.
        {std::string("exec '") + ZUZUZAVEV_PROGRAM + "' \"$@\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::filesystem::remove(PathOf("r.csv"));
        const bool sound = c.error.empty();
        const sweep::ProcessOutcome outcome =
            Sweep({PathOf("t.dat"), "--program", Program(c.body), "--filesize", sound ? "4k,64k" : "1m", "--pagesize",
                   "4k", "--cache", "warm", "--runs", "3", "--warmup", "0", "--max-cv", "0", "--run-timeout", "4",
                   "--csv", PathOf("r.csv"), "--quiet"});
        EXPECT_EQ(outcome.exitCode, sound ? 0 : 1) << outcome.output;
        const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
        ASSERT_EQ(runs.size(), sound ? 6u : 1u);  // a failed point is not run again
        for (const sweep::RunRecord& run : runs) {
            EXPECT_EQ(run.ok, sound) << run.error;
            EXPECT_EQ(run.error.substr(0, c.error.size()), c.error);
        }
        if (!sound) {
            EXPECT_NE(outcome.output.find("failed: read 1m/4k warm: " + c.error), std::string::npos) << outcome.output;
        }
    }
}

// A program that leaves a process holding its output: its lifetime ends
// when it does, not when the sweep stops reading what the process holds
// (up to 2 s later), so that the seconds its report gives and the time
// limit are judged against the program's own life.
TEST_F(ProcessesEndToEndTest, AProgramsLifetimeEndsWithItNotWithWhatItLeft) {
    WritePatternFile(PathOf("t.dat"), 1 << 20);
    const std::string daemonPid = PathOf("daemon.pid");
    // The program ends only once the process it leaves is in a session of
    // its own: ended before, the process would still be in the group the
    // sweep ends with the program, and hold nothing.
    const std::string leaves = "setsid sh -c 'echo $$ > \"" + daemonPid + "\"; exec sleep 60' &\nwhile [ ! -s '" +
                               daemonPid + "' ]; do sleep 0.01; done";
    const std::string report = "printf 'Read Throughput: %s MB/Sec.\\nElapsed time: %s Secs\\n' ";
    struct Case {
        const char* name;
        std::string body;     // the program's shell commands
        const char* timeoutS;
        std::string error;    // the run's error; empty: measured
        const char* note;     // in the run's note; empty: none looked for
    };
    const Case cases[] = {
        // Less than the wait for its output, more than the program lived.
        {"seconds the program did not live", report + "0.526316 1.900000\n" + leaves, "10",
         "the program's report cannot be true: it gives an elapsed time of 1.900000 s, longer than the ",
         "the program's output was still held open 2 s after it ended"},
        // Ended at once; its output was read until the limit.
        {"a time limit the program kept", report + "1000.000000 0.001000\n" + leaves, "1", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(PathOf("r.csv"));
        const sweep::ProcessOutcome outcome =
            Sweep({PathOf("t.dat"), "--program", Program(c.body), "--filesize", "1m", "--pagesize", "4k", "--cache",
                   "warm", "--runs", "1", "--warmup", "0", "--run-timeout", c.timeoutS, "--csv", PathOf("r.csv")});
        if (std::filesystem::exists(daemonPid)) {
            const std::string pid = ReadWholeFile(daemonPid);
            if (!pid.empty()) kill(std::stoi(pid), SIGKILL);
            std::filesystem::remove(daemonPid);
        }
        const bool sound = c.error.empty();
        EXPECT_EQ(outcome.exitCode, sound ? 0 : 1) << outcome.output;
        const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].ok, sound) << runs[0].error;
        EXPECT_EQ(runs[0].error.substr(0, c.error.size()), c.error);
        EXPECT_NE(runs[0].note.find(c.note), std::string::npos) << runs[0].note;
        if (!sound) {
            EXPECT_NE(outcome.output.find("failed: read 1m/4k warm: " + c.error), std::string::npos) << outcome.output;
        }
    }
}

// A FIFO or a device as FILE: the sweep neither waits in opening it nor
// reads it without end; it ends of itself, refusing or failing.
TEST_F(ProcessesEndToEndTest, SpecialFilesAsFileEndWithoutWaiting) {
    ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0600), 0);
    struct Case {
        std::string file;
        const char* cache;
    };
    const Case cases[] = {{PathOf("fifo"), "cold"}, {PathOf("fifo"), "warm"}, {"/dev/zero", "warm"},
                          {"/dev/zero", "cold"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.cache);
        const sweep::ProcessOutcome outcome = Sweep({c.file, "--filesize", "1m", "--cache", c.cache, "--runs", "1",
                                                     "--warmup", "0", "--run-timeout", "3", "--quiet"});
        EXPECT_TRUE(outcome.exitCode == 1 || outcome.exitCode == 2) << outcome.output;
        EXPECT_EQ(outcome.output.find(" ok\n"), std::string::npos) << outcome.output;
    }
    struct stat status;
    ASSERT_EQ(stat(PathOf("fifo").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// A sweep killed outright (SIGKILL, which it cannot catch) leaves nothing
// of its run: not the program, nor what the program started in the
// background.
TEST_F(ProcessesEndToEndTest, AKilledSweepLeavesNothingOfItsRunRunning) {
    WritePatternFile(PathOf("t.dat"), 1 << 20);
    const std::string pids = PathOf("pids");
    const std::string program =
        Program("sleep 300 & echo $$ > '" + pids + ".part'; mv '" + pids + ".part' '" + pids + "'; sleep 300");
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null, 0);
    const pid_t sweep = StartSweep({PathOf("t.dat"), "--program", program, "--filesize", "1m", "--runs", "1",
                                    "--run-timeout", "300", "--quiet"},
                                   {null, null, null});
    close(null);
    ASSERT_GT(sweep, 0);
    const std::string group = AwaitWord(pids, 20);
    kill(sweep, SIGKILL);
    EXPECT_EQ(AwaitStatus(sweep, kCaseLimitS), 128 + SIGKILL);
    ASSERT_FALSE(group.empty()) << "the program never ran";
    const std::vector<std::string> running = LeftInGroup(std::stoi(group));
    EXPECT_TRUE(running.empty()) << running.size() << " processes of the run outlived the sweep, the first "
                                 << running.front();
    EXPECT_TRUE(ProcessGone(group));
}

// Standard output that cannot be written (a reader that left, a full
// device) or standard descriptors the sweep was started without: the
// sweep still writes its files whole, removes the test file it made, and
// says so by its status; its notes never go into a file it writes.
TEST_F(ProcessesEndToEndTest, StandardStreamsThatFailOrAreClosed) {
    int brokenPipe[2];
    ASSERT_EQ(pipe(brokenPipe), 0);
    close(brokenPipe[0]);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const int errors = open(PathOf("stderr").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int output = open(PathOf("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(errors, 0);
    struct Case {
        const char* name;
        int descriptors[3];
        int status;
        const char* error;  // on standard error; empty: none looked for
    };
    const Case cases[] = {
        {"standard output a pipe nobody reads", {null, brokenPipe[1], errors}, 1,
         "zuzuzavev-sweep: error: cannot write standard output"},
        {"standard output on a full device", {null, full, errors}, 1,
         "zuzuzavev-sweep: error: cannot write standard output"},
        {"standard error closed", {null, output, -1}, 0, ""},
        {"every standard descriptor closed", {-1, -1, -1}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (full < 0 && c.descriptors[1] == full) continue;
        ASSERT_EQ(ftruncate(errors, 0), 0);
        for (const char* name : {"r.csv", "r.json", "made.dat"}) std::filesystem::remove(PathOf(name));
        // A line of progress goes to standard error after each round,
        // while the CSV is open.
        const pid_t sweep =
            StartSweep({PathOf("made.dat"), "--program", ZUZUZAVEV_PROGRAM, "--filesize", "1m", "--pagesize", "4k,8k",
                        "--runs", "2", "--warmup", "0", "--max-cv", "0", "--csv", PathOf("r.csv"), "--json",
                        PathOf("r.json")},
                       c.descriptors);
        ASSERT_GT(sweep, 0);
        EXPECT_EQ(AwaitStatus(sweep, kCaseLimitS), c.status);
        const std::string said = ReadWholeFile(PathOf("stderr"));
        if (*c.error != '\0') {
            EXPECT_NE(said.find(c.error), std::string::npos) << said;
        }
        EXPECT_FALSE(std::filesystem::exists(PathOf("made.dat")));
        EXPECT_EQ(ReadRuns(PathOf("r.csv")).size(), 4u);
        const std::string csv = ReadWholeFile(PathOf("r.csv"));
        EXPECT_EQ(csv.find("zuzuzavev-sweep: "), std::string::npos) << csv;
        EXPECT_EQ(csv.find("round 1"), std::string::npos) << csv;
        EXPECT_EQ(ReadWholeFile(PathOf("r.json")).rfind("{", 0), 0u);
    }
    for (int fd : {brokenPipe[1], full, errors, output, null}) close(fd);
}

// Cold eviction works a window at a time: a file far larger than the
// address space the sweep may use is evicted and measured all the same.
TEST_F(ProcessesEndToEndTest, ColdEvictionFitsALimitedAddressSpace) {
#if defined(ZUZUZAVEV_ADDRESS_SANITIZER)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    {
        std::ofstream sparse(PathOf("big.dat"), std::ios::binary);
        sparse.seekp((int64_t{2} << 30) - 1);
        sparse.put('\0');
    }
    const std::string limited = Program("ulimit -v 1000000 && exec '" + std::string(ZUZUZAVEV_SWEEP) + "' \"$@\"");
    const sweep::ProcessOutcome outcome = sweep::RunProcess(
        {limited, "run", PathOf("big.dat"), "--filesize", "2g", "--pagesize", "1m", "--cache", "cold", "--runs", "1",
         "--warmup", "0", "--csv", PathOf("r.csv"), "--quiet"},
        kCaseLimitS);
    ASSERT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].ok) << runs[0].error;
    EXPECT_GE(runs[0].cacheResidentFraction, 0);
#endif
}
#else
TEST_F(ProcessesEndToEndTest, PosixOnlyCases) {
    GTEST_SKIP() << "the untrustworthy programs are shell scripts, and FIFOs, SIGKILL, closed descriptors, "
                    "/dev/full and address-space limits are POSIX's";
}
#endif

}  // namespace
