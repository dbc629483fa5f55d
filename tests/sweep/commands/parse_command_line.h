// The sweep's command line as its tests read it: a list of arguments
// parsed, and the subcommand's options or the exit status it came to.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "commands/cli.h"

namespace sweep_test {

inline sweep::CommandLine Parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "zuzuzavev-sweep");
    return sweep::ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

// What the parse said on standard error, and what it came to.
struct Said {
    sweep::CommandLine line;
    std::string error;
};

inline Said ParseSaying(const std::vector<const char*>& arguments) {
    testing::internal::CaptureStderr();
    sweep::CommandLine line = Parse(arguments);
    return Said{line, testing::internal::GetCapturedStderr()};
}

// The exit status of a command line that runs no subcommand; -1 for one
// that does.
inline int StatusOf(const sweep::CommandLine& line) {
    const sweep::Exit* exit = std::get_if<sweep::Exit>(&line);
    return exit == nullptr ? -1 : exit->status;
}

// The options of the subcommand; a failed expectation and defaults when
// the command line is not one of it.
template <typename Options>
Options OptionsOf(const sweep::CommandLine& line) {
    const Options* options = std::get_if<Options>(&line);
    EXPECT_NE(options, nullptr);
    return options == nullptr ? Options() : *options;
}

inline std::string Joined(const std::vector<const char*>& arguments) {
    std::string text;
    for (const char* argument : arguments) text += std::string(argument) + " ";
    return text;
}

}  // namespace sweep_test
