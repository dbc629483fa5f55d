// The command line of zuzuzavev-sweep: its subcommands, each declared by
// its own file, --help and --version, and the messages for what it cannot
// read, with the nearest known name for an unknown one.
#pragma once

#include "commands/subcommand.h"

namespace sweep {

// Reads argv; prints help, the version or an error with the usage.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The whole program: the command line, then the subcommand.
int SweepMain(int argc, const char* const* argv);

}  // namespace sweep
