// What the command line asks for, and the shape in which each subcommand
// declares its own options: the command line knows the subcommands only
// through this.
#pragma once

#include <functional>
#include <string>
#include <variant>

#include "plan/options.h"

namespace CLI {
class App;
}

namespace sweep {

// No subcommand to run: after --help or --version (status 0) or an error
// that was said (status 2).
struct Exit {
    int status = 0;
};

// The outcome of reading the command line: the options of the subcommand
// to run, or the status to end with.
using CommandLine = std::variant<Exit, RunOptions, BestOptions, ChartOptions, CompareOptions, ReportOptions>;

// A subcommand as declared on the sweep's command line.
struct Subcommand {
    CLI::App* app = nullptr;
    std::string usage;  // what follows "Usage: zuzuzavev-sweep ", lines after the first indented
    // Once app has parsed a command line that chose this subcommand: its
    // options read and checked into *line, or the first error's message.
    std::function<std::string(CommandLine* line)> read;
};

// Each subcommand, added to the sweep's app by its own file.
Subcommand AddRunCommand(CLI::App& app);
Subcommand AddBestCommand(CLI::App& app);
Subcommand AddChartCommand(CLI::App& app);
Subcommand AddCompareCommand(CLI::App& app);
Subcommand AddReportCommand(CLI::App& app);

}  // namespace sweep
