// The rules for the test file: the sweep never destroys data it did not
// make. It makes a missing file for the reads, refuses to let a write
// workload (or its own making of the file) replace an existing file unless
// allowed, and removes at the end the file it made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plan/plan.h"

namespace sweep {

struct FileState {
    bool exists = false;
    int64_t size = 0;
};

FileState StateOfFile(const std::string& path);

struct TestFileDecision {
    bool refused = false;
    std::string refusal;             // one line, when refused
    int64_t makeSize = 0;            // make the file with this many bytes first; 0: do not
    bool sweepMakesIt = false;       // the file did not exist: the sweep's own, removed at the end
    std::vector<std::string> notes;  // lines for the user
};

TestFileDecision DecideTestFile(const std::string& path, const std::vector<Point>& points, const FileState& state,
                                bool overwrite);

// Makes the file with size zero bytes by the program's own sequential
// write; false with the reason.
bool MakeTestFile(const std::string& program, const std::string& path, int64_t size, double timeoutS,
                  std::string* error);

// Removes the file; false with the reason.
bool RemoveTestFile(const std::string& path, std::string* error);

}  // namespace sweep
