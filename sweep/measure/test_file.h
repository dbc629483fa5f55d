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
    bool exists = false;  // the path, or the file a link at it points to
    int64_t size = 0;     // of a regular file
    bool regular = true;
    bool blockDevice = false;
    std::string kind;        // what a file that is not regular is: "a FIFO", "a character device"...
    std::string linkTarget;  // where a symbolic link at the path points; empty when it is none
};

FileState StateOfFile(const std::string& path);

// What the user allowed of the test file.
struct TestFileRules {
    bool overwrite = false;    // a write workload, or the making of it anew, may replace it
    bool blockDevice = false;  // it may be a block device
};

struct TestFileDecision {
    bool refused = false;
    std::string refusal;             // one line, when refused
    int64_t makeSize = 0;            // make the file with this many bytes first; 0: do not
    bool sweepMakesIt = false;       // the file did not exist: the sweep's own, removed at the end
    std::vector<std::string> notes;  // lines for the user
};

// Refused, before anything runs: a file that is not regular (a block device
// only with rules.blockDevice), one shorter than the reads need (unless
// --overwrite makes it anew), a symbolic link the sweep would make a file
// through, and an existing file a write workload would replace without
// --overwrite.
TestFileDecision DecideTestFile(const std::string& path, const std::vector<Point>& points, const FileState& state,
                                const TestFileRules& rules);

// Makes the file with size zero bytes by the program's own sequential
// write; false with the reason. What it made of the file is removed when
// the making fails or the sweep is interrupted (Interruption() then says
// by which signal).
bool MakeTestFile(const std::string& program, const std::string& path, int64_t size, double timeoutS,
                  std::string* error);

// Removes the file; false with the reason.
bool RemoveTestFile(const std::string& path, std::string* error);

}  // namespace sweep
