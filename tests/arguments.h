// Argument lists of the tests.
#pragma once

#include <string>
#include <vector>

// arguments followed by more.
inline std::vector<std::string> With(std::vector<std::string> arguments,
                                     const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}
