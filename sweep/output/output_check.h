// Whether the files the sweep is to write can be written, checked before
// anything runs, so that a sweep never measures for an hour to find that it
// cannot keep the results.
#pragma once

#include <string>

namespace sweep {

// Whether path can take an output file of the sweep; when not, error says
// why, naming the option. A file that exists is opened for appending and
// left as it was; one that did not exist is made and removed again, so the
// check leaves nothing behind.
bool CanWriteOutput(const std::string& option, const std::string& path, std::string* error);

}  // namespace sweep
