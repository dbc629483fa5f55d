// The built sweep run as a child process by the end-to-end tests, the way a
// user runs it: its exit status and everything it printed.
#pragma once

#include <string>
#include <vector>

#include "output/results.h"

struct SweepOutcome {
    int status = -1;
    std::string output;  // standard output and standard error, CR LF read as LF
};

// A path of the build, as the running platform sees it: under Wine the
// Linux root is drive Z:.
std::string BuildPath(std::string path);

// Runs command (the executable first) to its end, within timeoutS seconds
// (a test failure, and the command killed, past them).
SweepOutcome RunCommand(const std::vector<std::string>& command, double timeoutS = 300);

// The built sweep with arguments, its subcommand first.
SweepOutcome RunSweep(const std::vector<std::string>& arguments, double timeoutS = 300);

// The runs of a CSV the sweep wrote; a test failure when it cannot be read.
std::vector<sweep::RunRecord> ReadRuns(const std::string& path);

#ifndef _WIN32
#include <sys/types.h>

// Writes a --program script at path that reports the MB/s that awk
// statements setMbps compute from n, the count of the script's runs so far
// (kept in a file beside it that every script of the folder shares, so that
// a test's noise is the same on every run of the test), size and page (its
// -filesize and -pagesize) and the variables of moreVariables ("-v
// speed=100"). Returns path.
std::string ScriptedProgram(const std::string& path, const std::string& setMbps,
                            const std::string& moreVariables = std::string());

// Writes a --program script at path that runs the built program with its
// trace, then gives every request of the trace the duration ns in one
// bucket: shellSetsNs is shell code that sets ns (it may read the
// arguments "$@"). The trace stays the program's own in all else, so that
// the sweep takes it for the run's. Returns path.
std::string UniformLatencyProgram(const std::string& path, const std::string& shellSetsNs);

// Whether the process (its id in decimal) is gone: ended and reaped, or
// ended and waiting to be.
bool ProcessGone(const std::string& pid);

// The processes still running (not ended, not waiting to be reaped) in
// the process group after up to five seconds, given for kills to land.
std::vector<std::string> LeftInGroup(pid_t group);

// The first word of the file, once it exists; empty when it does not
// within limitS seconds.
std::string AwaitWord(const std::string& path, double limitS);

// The process whose child the process is; -1 when it is gone.
pid_t ParentOf(pid_t pid);

// Starts command (the executable first) with its standard descriptors 0, 1
// and 2 on the ones given (-1: closed); its process id.
pid_t StartCommand(std::vector<std::string> command, const int (&descriptors)[3]);

// Waits for a started command up to limitS seconds, then kills it; its
// status (128 + the signal's number when a signal ended it), or -1 when
// it was killed at the limit.
int AwaitStatus(pid_t pid, double limitS);


// Starts command (the executable first) without waiting for it, standard
// output to /dev/null and standard error to errorPath ("/dev/null" for
// none); its process id, or -1 (a test failure) when it cannot start.
pid_t StartCommand(const std::vector<std::string>& command, const std::string& errorPath);
#endif
