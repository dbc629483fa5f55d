#include "commands/cli.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>

#include <CLI/CLI.hpp>

#include "commands/best.h"
#include "commands/chart.h"
#include "commands/compare.h"
#include "commands/report.h"
#include "commands/run.h"
#include "commands/suggest.h"
#include "measure/system_info.h"
#include "measure/world.h"
#include "output/printable.h"
#include "output/svg.h"

namespace sweep {

namespace {

const char kName[] = "zuzuzavev-sweep";

// text wrapped to width columns, line by line: a line's indent starts each
// of its continuation lines too.
std::string WrapText(const std::string& text, size_t width) {
    std::string out;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t indent = std::min(line.find_first_not_of(' '), line.size());
        const std::string margin(indent, ' ');
        const std::vector<std::string> parts = Wrap(line.substr(indent), width > indent + 20 ? width - indent : 20);
        if (parts.empty()) out += "\n";
        for (const std::string& part : parts) out += margin + part + "\n";
    }
    if (!text.empty() && text.back() != '\n' && !out.empty()) out.pop_back();
    return out;
}

// CLI11's help, wrapped to the terminal (80 columns when it is not one):
// CLI11 itself writes each description on one line however long.
class WrappingFormatter : public CLI::Formatter {
public:
    explicit WrappingFormatter(size_t width) : width_(std::max<size_t>(width, 60)) {}

    std::string make_option_desc(const CLI::Option* option) const override {
        return WrapText(CLI::Formatter::make_option_desc(option), width_ - get_column_width());
    }
    std::string make_description(const CLI::App* app) const override {
        return WrapText(CLI::Formatter::make_description(app), width_);
    }
    std::string make_footer(const CLI::App* app) const override {
        return WrapText(CLI::Formatter::make_footer(app), width_);
    }
    std::string make_subcommand(const CLI::App* sub) const override {
        std::stringstream out;
        CLI::detail::format_help(out, sub->get_display_name(),
                                 WrapText(sub->get_description(), width_ - get_column_width()), get_column_width());
        return out.str();
    }

private:
    size_t width_;
};

// "Usage: zuzuzavev-sweep run FILE... [OPTIONS]", of the sweep or of the
// subcommand that failed.
std::string UsageOf(const CLI::App& failed, const std::vector<Subcommand>& commands) {
    for (const Subcommand& command : commands) {
        if (command.app == &failed) return std::string("Usage: ") + kName + " " + command.usage + "\n";
    }
    return std::string("Usage: ") + kName + " [--help] [--version] SUBCOMMAND ...\n";
}

// An error on standard error, written in one piece: under mpirun or srun
// what a rank writes in pieces is passed on in pieces, and the launcher's
// own lines may come between them.
void SayError(const std::string& text) { std::cerr << std::string(kName) + ": error: " + PrintableText(text) + "\n"; }

int UsageError(const std::string& usage, const std::string& message) {
    SayError(message + "\n" + usage + "Run with --help for more information.");
    return kExitUsage;
}

// The names of app's options, and of its subcommands.
std::vector<std::string> OptionNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    return names;
}

std::vector<std::string> SubcommandNames(const std::vector<Subcommand>& commands) {
    std::vector<std::string> names;
    for (const Subcommand& command : commands) names.push_back(command.app->get_name());
    return names;
}

// An option CLI11 could not place, named with the nearest of failed's
// options; empty when there is none. It is said first: its value may have
// been taken for something else, and that error would hide the cause.
std::string UnknownOption(const CLI::App& failed) {
    for (const std::string& extra : failed.remaining()) {
        if (extra.rfind("--", 0) != 0) continue;
        const std::string name = extra.substr(0, extra.find('='));
        return "unknown option " + name + DidYouMean(name, OptionNames(failed));
    }
    return std::string();
}

// The sweep's own command line, kept in the JSON.
std::vector<std::string> ArgumentsOf(int argc, const char* const* argv) {
    return std::vector<std::string>(argv, argv + argc);
}

// A first argument that is neither an option nor a subcommand, named with
// the nearest subcommand; empty when there is none such.
std::string UnknownSubcommand(int argc, const char* const* argv, const std::vector<Subcommand>& commands) {
    if (argc < 2 || argv[1][0] == '-') return std::string();
    const std::vector<std::string> names = SubcommandNames(commands);
    const std::string given = argv[1];
    if (std::find(names.begin(), names.end(), given) != names.end()) return std::string();
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    return "unknown subcommand '" + given + "' (known: " + list + ")" + DidYouMean(given, names);
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CLI::App app{"Measures zuzuzavev over a grid of settings, several times each, with statistics, CSV and JSON.",
                 kName};
    app.set_version_flag("--version", std::string(kName) + " " + ZUZUZAVEV_VERSION);
    app.formatter(std::make_shared<WrappingFormatter>(OutputColumns()));
    app.footer(
        "Examples:\n"
        "  zuzuzavev-sweep run t.dat --workload read,write --pagesize 4k..1m --svg r.svg\n"
        "  zuzuzavev-sweep best t.dat --workload scatter\n"
        "  zuzuzavev-sweep report r.csv -o r.html\n"
        "  zuzuzavev-sweep run --help");
    app.require_subcommand(1);
    const std::vector<Subcommand> commands = {AddRunCommand(app), AddBestCommand(app), AddChartCommand(app),
                                              AddCompareCommand(app), AddReportCommand(app)};
    const std::string unknown = UnknownSubcommand(argc, argv, commands);
    if (!unknown.empty()) return Exit{UsageError(UsageOf(app, commands), unknown)};
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            app.exit(error);
            return Exit{0};
        }
        const CLI::App* failed = &app;
        for (const Subcommand& command : commands) {
            if (command.app->parsed()) failed = command.app;
        }
        const std::string unknownOption = UnknownOption(*failed);
        return Exit{UsageError(UsageOf(*failed, commands), unknownOption.empty() ? error.what() : unknownOption)};
    }
    for (const Subcommand& command : commands) {
        if (!command.app->parsed()) continue;
        CommandLine line;
        const std::string error = command.read(&line);
        if (!error.empty()) return Exit{UsageError(UsageOf(*command.app, commands), error)};
        if (auto* run = std::get_if<RunOptions>(&line)) run->sweep.arguments = ArgumentsOf(argc, argv);
        if (auto* best = std::get_if<BestOptions>(&line)) best->sweep.arguments = ArgumentsOf(argc, argv);
        return line;
    }
    return Exit{kExitUsage};  // CLI11 requires a subcommand: not reached
}

int SweepMain(int argc, const char* const* argv) {
    // Under mpirun or srun every rank reads the same command line; rank 0
    // alone says what is wrong with it, or prints the help.
    std::string refusal;
    const std::unique_ptr<World> world = JoinWorld(&refusal);
    if (world == nullptr) {
        if (!refusal.empty()) SayError(refusal);
        return kExitUsage;
    }
    std::streambuf* out = std::cout.rdbuf();
    std::streambuf* err = std::cerr.rdbuf();
    if (world->Rank() != 0) {
        std::cout.rdbuf(nullptr);
        std::cerr.rdbuf(nullptr);
    }
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    // best searches for one client: under mpirun its ranks would race on
    // one file, so it is refused there. The subcommands that read and
    // write files alone are rank 0's.
    if (const auto* best = std::get_if<BestOptions>(&commandLine)) {
        if (world->Size() == 1) return RunBest(*best);
        if (world->Rank() == 0) {
            SayError("best measures one client; start it without mpirun or srun");
        }
        return kExitUsage;
    }
    if (const auto* chart = std::get_if<ChartOptions>(&commandLine)) return world->Rank() == 0 ? RunChart(*chart) : 0;
    if (const auto* compare = std::get_if<CompareOptions>(&commandLine)) {
        return world->Rank() == 0 ? RunCompare(*compare) : 0;
    }
    if (const auto* report = std::get_if<ReportOptions>(&commandLine)) return world->Rank() == 0 ? RunReport(*report) : 0;
    if (const auto* run = std::get_if<RunOptions>(&commandLine)) return RunSweep(*run, *world);
    return std::get<Exit>(commandLine).status;
}

}  // namespace sweep
