// One measured run of the program: the cache made ready, the program run as
// a child process with the point's command line, its report read.
#pragma once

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

// Makes one run: evicts the file's pages (cold) or reads the bytes the run
// reads (warm) for the buffered reads, then runs the program and reads its
// report. A run whose output holds an error line, holds no whole report or
// one whose figures cannot be trusted or whose kind is not the workload's
// (see ParseReport), that prints more
// than kOutputCap bytes, that the time limit ends, or that ends other than
// with status 0 fails.
RunResult RunOnce(const RunRequest& request);

// RunOnce in its two halves, for runs that many processes start together:
// the cache made ready (false with the reason in result->error), then the
// program run and its report read into result.
bool PrepareCache(const RunRequest& request, RunResult* result);
void RunProgram(const RunRequest& request, RunResult* result);

}  // namespace sweep
