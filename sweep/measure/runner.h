// One measured run of the program: the cache made ready, the program run as
// a child process with the point's command line, its report read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plan/plan.h"
#include "stats/run_outcome.h"

namespace sweep {

struct RunRequest {
    std::string program;  // the zuzuzavev executable
    std::string file;     // the test file
    Point point;
    double timeoutS = 600;
    // Where the program writes its trace (ZUZUZAVEV_TRACE set to it);
    // empty for none.
    std::string tracePath;
};

// The variable that names the program's trace file.
constexpr const char* kTraceVariable = "ZUZUZAVEV_TRACE";

struct RunResult : RunOutcome {
    std::string output;  // everything the program printed
    std::string command;
    double residentFraction = -1;  // after a cold eviction, where measured
    bool interrupted = false;      // the sweep was interrupted: the run does not count
    std::string note;              // what the user should know of a run that counts
    // The program's lifetime on MonotonicNs, the clock of its trace: from
    // before it started to after it ended.
    int64_t startNs = 0;
    int64_t endNs = 0;
    // Bytes the program read from and wrote to storage (ProcessOutcome);
    // -1 where not known.
    int64_t storageReadBytes = -1;
    int64_t storageWriteBytes = -1;
};

// The program's arguments for a point, the program first: the file, the
// workload's options, -filesize and -pagesize in bytes, and -numpages for
// scatter and gather.
std::vector<std::string> ProgramArguments(const std::string& program, const std::string& file, const Point& point);

// How much longer than the program lived its reported elapsed time may be:
// kLifetimeSlackS plus kLifetimeSlackShare of the lifetime. The program
// times its run with QueryPerformanceCounter, which is CLOCK_MONOTONIC on
// POSIX (src/platform/posix_system.cpp) and the same counter on Windows,
// and the sweep times the child on that clock converted the same way
// (MonotonicNs), before starting it and after reaping it: the program's
// interval lies within the lifetime. A true report can pass the lifetime
// only by the rounding of its printed seconds (half a microsecond), of
// the conversion to nanoseconds (less than one on each side), and by the
// granularity of the four readings, the program's two and the sweep's two
// (a nanosecond with Linux's high-resolution timers, 100 ns for a 10 MHz
// counter on Windows). 2 ms
// covers all of these for a clock that ticks only every millisecond; 1 %
// covers clocks that run at rates slightly apart (a Windows program that a
// Linux sweep runs under Wine counts CLOCK_MONOTONIC_RAW, which NTP does
// not slew, against the sweep's CLOCK_MONOTONIC, slewed by at most
// 0.05 %). A fake report is far outside: 10 s from a child that lived
// 20 ms.
constexpr double kLifetimeSlackS = 0.002;
constexpr double kLifetimeSlackShare = 0.01;

// Why a report's elapsed time of elapsedS cannot be true of a program that
// lived from startNs to endNs (MonotonicNs): it is longer than the
// lifetime by more than the slack above. Empty when it can be true, and
// when the lifetime was not measured (either end 0, or the end not after
// the start).
std::string LifetimeProblem(double elapsedS, int64_t startNs, int64_t endNs);

// Seconds as the messages give them: as %g writes them ("600", "0.5",
// "1e-07"), with more than its six digits where the number needs them to
// read back the same ("1234567").
std::string SecondsText(double seconds);

// Makes one run: evicts the file's pages (cold) or reads the bytes the run
// reads (warm) for the buffered reads, then runs the program and reads its
// report. A run whose output holds an error line, holds no whole report or
// one whose figures cannot be trusted or whose kind is not the workload's
// (see ParseReport), whose elapsed time is longer than the program lived
// (LifetimeProblem), that prints more than kOutputCap bytes, that the time
// limit ends, or that ends other than with status 0 fails.
RunResult RunOnce(const RunRequest& request);

// RunOnce in its two halves, for runs that many processes start together:
// the cache made ready (false with the reason in result->error), then the
// program run and its report read into result.
bool PrepareCache(const RunRequest& request, RunResult* result);
void RunProgram(const RunRequest& request, RunResult* result);

}  // namespace sweep
