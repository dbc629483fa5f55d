// One child process with its standard output and standard error captured,
// a time limit, and the sweep's own interruption (Ctrl-C, SIGTERM) passed
// on to it. One implementation per platform: process_posix.cpp (posix_spawn
// and a pipe), process_windows.cpp (CreateProcess and a pipe).
#pragma once

#include <chrono>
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
};

// Runs arguments[0] (a path, not looked up on PATH) with the arguments
// after it, each passed as one argument however it is spelled, and waits
// for it to end, for timeoutS seconds to pass, or for an interruption.
ProcessOutcome RunProcess(const std::vector<std::string>& arguments, double timeoutS);

// The command line as one would type it on this platform, quoted where
// needed.
std::string CommandLineText(const std::vector<std::string>& arguments);

// From now on an interruption (SIGINT, SIGTERM or SIGHUP; Ctrl-C,
// Ctrl-Break or the console closing on Windows) is noted instead of ending
// the sweep.
void WatchForInterruption();

// 0 while none came; else the number of the signal (2 for SIGINT and the
// Ctrl keys, 15 for SIGTERM and the console closing, 1 for SIGHUP).
int Interruption();

// The time seconds from now; a limit beyond a year is taken as a year.
inline std::chrono::steady_clock::time_point DeadlineAfter(double seconds) {
    const double year = 365.0 * 24 * 3600;
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(seconds < year ? seconds : year));
}

// Whether a running child is to be ended now, because the sweep was
// interrupted or the deadline has passed; notes which in outcome.
inline bool MustEndChild(ProcessOutcome* outcome, std::chrono::steady_clock::time_point deadline) {
    if (Interruption() != 0) {
        outcome->interrupted = true;
    } else if (std::chrono::steady_clock::now() >= deadline) {
        outcome->timedOut = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace sweep
