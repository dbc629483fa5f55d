// The command line of zuzuzavev-sweep: its subcommands, options, --help and
// --version.
#pragma once

#include <string>

#include "commands/chart.h"
#include "commands/compare.h"
#include "commands/best.h"
#include "commands/run.h"

namespace sweep {

// The outcome of reading the command line: either options for a
// subcommand, or an exit status with what was printed already.
struct CommandLine {
    bool run = false;  // options holds a valid run subcommand
    RunOptions options;
    int exitStatus = 0;  // when no subcommand: 0 after --help or --version, 2 after an error
    bool chart = false;  // chartOptions holds a valid chart subcommand
    ChartOptions chartOptions;
    bool compare = false;  // compareOptions holds a valid compare subcommand
    CompareOptions compareOptions;
    bool best = false;   // bestOptions holds a valid best subcommand
    BestOptions bestOptions;
};

// Reads argv; prints help, the version or an error with the usage.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The whole program: the command line, then the subcommand.
int SweepMain(int argc, const char* const* argv);

}  // namespace sweep
