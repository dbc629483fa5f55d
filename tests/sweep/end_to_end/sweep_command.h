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

// Starts command (the executable first) without waiting for it, standard
// output to /dev/null and standard error to errorPath ("/dev/null" for
// none); its process id, or -1 (a test failure) when it cannot start.
pid_t StartCommand(const std::vector<std::string>& command, const std::string& errorPath);

// Whether the process is gone: ended and reaped, or ended and waiting to be.
bool ProcessGone(const std::string& pid);
#endif
