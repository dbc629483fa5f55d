/*
 * Inspects the test file and decides, before any run, whether the sweep may use it, must make it
 * first, or must refuse. StateOfFile gives the FileState that DecideTestFile weighs against the
 * plan's points and the user's rules. Its makeSize and sweepMakesIt then tell the caller to call
 * MakeTestFile before the runs and RemoveTestFile after them. DecideTestFile splits the points
 * into write workloads that replace the file and reads, whose largest file size the file must
 * hold.
 */
#include "measure/test_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "measure/runner.h"
#include "plan/workloads.h"

namespace sweep {

FileState StateOfFile(const std::string& path) {
    namespace fs = std::filesystem;
    FileState state;
    std::error_code error;
    // symlink_status looks at the link itself, so the target is recorded even though everything
    // below describes what the link points to.
    if (fs::is_symlink(fs::symlink_status(path, error))) state.linkTarget = fs::read_symlink(path, error).string();
    // status follows links, so exists, type and size describe the target.
    const fs::file_status status = fs::status(path, error);
    state.exists = fs::exists(status);
    // A missing path counts as regular, so the refusals of non-regular files apply only to
    // something that exists.
    state.regular = !state.exists || fs::is_regular_file(status);
    state.blockDevice = fs::is_block_file(status);
    switch (status.type()) {
        case fs::file_type::directory: state.kind = "a folder"; break;
        case fs::file_type::block: state.kind = "a block device"; break;
        case fs::file_type::character: state.kind = "a character device"; break;
        case fs::file_type::fifo: state.kind = "a FIFO"; break;
        case fs::file_type::socket: state.kind = "a socket"; break;
        // The default covers regular files and missing paths, which both read "a regular file",
        // and any other type, which reads "not a regular file".
        default: state.kind = state.regular ? "a regular file" : "not a regular file"; break;
    }
    if (fs::is_regular_file(status)) {
        const uintmax_t size = fs::file_size(path, error);
        // A size that cannot be read is taken as 0.
        state.size = error ? 0 : static_cast<int64_t>(size);
    }
    return state;
}

namespace {

// Why the sweep may not use the file as it is, empty when it may: it is
// not a file it can measure, or a link it would make a file through.
std::string FileRefusal(const std::string& path, const FileState& state, const TestFileRules& rules, bool making) {
    // An existing non-regular file is refused unless it is a block device and rules.blockDevice
    // allows it; a block device gets the hint of the flag.
    if (state.exists && !state.regular && !(state.blockDevice && rules.blockDevice)) {
        return path + " is " + state.kind + ", not a regular file: the sweep measures files" +
               (state.blockDevice ? " (give --block-device if you mean to measure the device)" : "");
    }
    // A link matters only when the sweep would write a file at the path: when it is missing, or
    // short and to be made anew.
    if (making && !state.linkTarget.empty()) {
        return path + " is a symbolic link to " + state.linkTarget +
               ": the sweep does not make a file through a link; give the path of the file itself";
    }
    return std::string();
}

}  // namespace

TestFileDecision DecideTestFile(const std::string& path, const std::vector<Point>& points, const FileState& state,
                                const TestFileRules& rules) {
    TestFileDecision decision;
    std::vector<std::string> writers;
    int64_t largestRead = 0;
    for (const Point& point : points) {
        // A workload that FindWorkload does not know is counted as a read.
        const WorkloadInfo* workload = FindWorkload(point.workload);
        if (workload != nullptr && workload->replacesFile) {
            // Each writer is named once, in the order of its first point.
            if (std::find(writers.begin(), writers.end(), point.workload) == writers.end()) {
                writers.push_back(point.workload);
            }
        } else {
            largestRead = std::max(largestRead, point.fileSize);
        }
    }
    std::string writerNames;
    for (const std::string& name : writers) writerNames += (writerNames.empty() ? "" : ", ") + name;
    // For example a regular file of 4096 bytes with a largest read of 1 MiB is short; a missing
    // file never is.
    const bool short_ = state.exists && state.regular && largestRead > state.size;
    decision.refusal = FileRefusal(path, state, rules, !state.exists || (short_ && rules.overwrite));
    // The checks run in order and only the first refusal is kept: kind or link, then writers
    // without --overwrite, then a short file.
    if (decision.refusal.empty() && state.exists && !writers.empty() && !rules.overwrite) {
        decision.refusal = path + " exists, and the write workloads (" + writerNames +
                           ") would replace it; give --overwrite to let them";
    }
    if (decision.refusal.empty() && short_ && !rules.overwrite) {
        decision.refusal = path + " holds " + std::to_string(state.size) + " bytes, less than the " +
                           FormatSize(largestRead) +
                           " the reads need; give a larger file, or --overwrite to make it anew";
    }
    decision.refused = !decision.refusal.empty();
    if (decision.refused) return decision;
    if (!state.exists) {
        decision.sweepMakesIt = true;
        // With only write points largestRead stays 0, so makeSize 0 means nothing is made first
        // and no note is given.
        decision.makeSize = largestRead;
        if (largestRead > 0) decision.notes.push_back("makes " + path + " (" + FormatSize(largestRead) + ")");
    } else if (short_) {
        // An existing short file is made anew but sweepMakesIt stays false, so the sweep does not
        // remove it at the end.
        decision.makeSize = largestRead;
        decision.notes.push_back("makes " + path + " anew (" + FormatSize(largestRead) + "): it holds " +
                                 std::to_string(state.size) + " bytes");
    }
    return decision;
}

bool MakeTestFile(const std::string& program, const std::string& path, int64_t size, double timeoutS,
                  std::string* error) {
    // The largest page of at most 1 MiB that the size is a whole number of.
    int64_t pageSize = int64_t{1} << 20;
    while (size % pageSize != 0) pageSize /= 2;
    RunRequest request;
    request.program = program;
    request.file = path;
    request.point = {"write", pageSize, 0, size, kNoCache};
    request.timeoutS = timeoutS;
    // The state before the run lets a failure tell a file that existed apart from one the program
    // made.
    const FileState before = StateOfFile(path);
    const RunResult result = RunOnce(request);
    if (result.ok && !result.interrupted) return true;
    // Nothing of a file half made is kept: it would pass for the whole. A
    // file that was there and that the program never touched stays.
    const FileState after = StateOfFile(path);
    std::error_code ignored;
    // An existing file is removed only when its size changed; a missing one is removed in any
    // case. Errors of removal are ignored.
    if (!before.exists || after.size != before.size) std::filesystem::remove(path, ignored);
    *error = result.interrupted ? "interrupted while making " + path + "; removed what was made of it"
                                : "cannot make " + path + ": " + result.error + "; removed what was made of it";
    return false;
}

bool RemoveTestFile(const std::string& path, std::string* error) {
    std::error_code failure;
    // std::filesystem::remove reports no error for a path that does not exist, so removing a
    // missing file returns true.
    std::filesystem::remove(path, failure);
    if (failure) {
        *error = "cannot remove " + path + ": " + failure.message();
        return false;
    }
    return true;
}

}  // namespace sweep
