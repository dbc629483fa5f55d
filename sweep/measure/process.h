// One child process with its standard output and standard error captured
// up to a cap, a time limit, and the sweep's own interruption (Ctrl-C,
// SIGTERM) passed on to it; nothing it starts outlives the sweep, however
// the sweep ends. And the sweep's own standard streams, guarded. One
// implementation per platform: process_posix.cpp (fork and a pipe),
// process_windows.cpp (CreateProcess, a job and a pipe).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sweep {

struct ProcessOutcome {
    bool started = false;
    std::string startError;  // why it could not be started
    std::string output;      // standard output and standard error, as they came
    int exitCode = -1;       // when it ended by itself
    bool timedOut = false;   // killed after the time limit
    bool interrupted = false;  // killed because the sweep was interrupted
    bool outputTooLong = false;  // killed for printing more than the cap; output holds the cap's worth
    // The child ended, but what it left running (a daemon out of its group)
    // held its output open past kOutputGraceS: the output was read no
    // further.
    bool outputHeldOpen = false;
    // The child's lifetime on MonotonicNs: from before it was started to
    // when it was first seen to have ended, while its output was read or
    // while it was waited for; never the wait for an output that what it
    // left running holds open.
    int64_t startNs = 0;
    int64_t endNs = 0;
    // What the system counted the child (and the children it waited for)
    // as reading from and writing to storage, in bytes: not what the cache
    // gave or took. -1 where the platform does not tell.
    int64_t storageReadBytes = -1;
    int64_t storageWriteBytes = -1;
};

// How long the output is still read after the child has ended, for what it
// wrote just before: a process it left running that holds the output open
// must not keep every run to its time limit.
constexpr double kOutputGraceS = 2;

// Nanoseconds on the clock the program times its runs and traces with
// (CLOCK_MONOTONIC; QueryPerformanceCounter on Windows), converted as the
// program converts it, so that the two can be compared.
int64_t MonotonicNs();

// The most a child may print: a report is a few hundred bytes, and a child
// that floods its output is stopped before it fills the sweep's memory.
constexpr size_t kOutputCap = size_t{1} << 20;

// Runs arguments[0] (a path, not looked up on PATH) with the arguments
// after it, each passed as one argument however it is spelled, and waits
// for it to end, for timeoutS seconds to pass, for an interruption, or for
// its output to pass outputCap bytes. The child and what it starts are
// ended with the sweep even when the sweep is killed. The child has the
// sweep's environment with each "NAME=value" of environment set in it (in
// place of a variable of the same name), and each "NAME" alone taken out.
ProcessOutcome RunProcess(const std::vector<std::string>& arguments, double timeoutS,
                          size_t outputCap = kOutputCap, const std::vector<std::string>& environment = {});

// Whether this user may start the regular file at path as a program: on
// POSIX its execute permission; on Windows whatever a file it is, which
// only CreateProcess can tell, so true.
bool MayRun(const std::string& path);

// Called first of all, before anything is opened: opens /dev/null on each
// of the standard descriptors 0, 1 and 2 that the sweep was started
// without (else the first file opened, a CSV, would take it and progress
// lines would be written into it), and has writing to a pipe that nobody
// reads fail with an error instead of ending the sweep, so that it still
// writes its files and cleans up. False when a descriptor cannot be
// opened. Nothing to do on Windows.
bool GuardStandardStreams();

// The command line as one would type it on this platform, quoted where
// needed.
std::string CommandLineText(const std::vector<std::string>& arguments);

// From now on an interruption (SIGINT, SIGTERM or SIGHUP; Ctrl-C,
// Ctrl-Break or the console closing on Windows) is noted instead of ending
// the sweep.
void WatchForInterruption();

// From now on an interruption ends the sweep at once, with status 128
// plus the signal's number: for the steps that have nothing to clean up
// (reading, computing), so that the user never waits on them. Until
// WatchForInterruption.
void EndOnInterruption();

// 0 while none came; else the number of the signal (2 for SIGINT and the
// Ctrl keys, 15 for SIGTERM and the console closing, 1 for SIGHUP).
int Interruption();

}  // namespace sweep
