#include "measure/test_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "measure/runner.h"
#include "plan/workloads.h"

namespace sweep {

FileState StateOfFile(const std::string& path) {
    FileState state;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    state.exists = std::filesystem::exists(status);
    if (std::filesystem::is_regular_file(status)) {
        const uintmax_t size = std::filesystem::file_size(path, error);
        state.size = error ? 0 : static_cast<int64_t>(size);
    }
    return state;
}

TestFileDecision DecideTestFile(const std::string& path, const std::vector<Point>& points, const FileState& state,
                                bool overwrite) {
    TestFileDecision decision;
    std::vector<std::string> writers;
    int64_t largestRead = 0;
    for (const Point& point : points) {
        const WorkloadInfo* workload = FindWorkload(point.workload);
        if (workload != nullptr && workload->replacesFile) {
            if (std::find(writers.begin(), writers.end(), point.workload) == writers.end()) {
                writers.push_back(point.workload);
            }
        } else {
            largestRead = std::max(largestRead, point.fileSize);
        }
    }
    std::string writerNames;
    for (const std::string& name : writers) writerNames += (writerNames.empty() ? "" : ", ") + name;
    if (state.exists && !writers.empty() && !overwrite) {
        decision.refused = true;
        decision.refusal = path + " exists, and the write workloads (" + writerNames +
                           ") would replace it; give --overwrite to let them";
        return decision;
    }
    if (!state.exists) {
        decision.sweepMakesIt = true;
        decision.makeSize = largestRead;
        if (largestRead > 0) decision.notes.push_back("makes " + path + " (" + FormatSize(largestRead) + ")");
        return decision;
    }
    if (largestRead > state.size) {
        if (overwrite) {
            decision.makeSize = largestRead;
            decision.notes.push_back("makes " + path + " anew (" + FormatSize(largestRead) + "): it holds " +
                                     std::to_string(state.size) + " bytes");
        } else {
            decision.notes.push_back(path + " holds " + std::to_string(state.size) + " bytes, less than the " +
                                     FormatSize(largestRead) +
                                     " some reads need: those runs will fail (--overwrite makes it anew)");
        }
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
    const RunResult result = RunOnce(request);
    if (!result.ok) {
        *error = "cannot make " + path + ": " + result.error;
        return false;
    }
    return true;
}

bool RemoveTestFile(const std::string& path, std::string* error) {
    std::error_code failure;
    std::filesystem::remove(path, failure);
    if (failure) {
        *error = "cannot remove " + path + ": " + failure.message();
        return false;
    }
    return true;
}

}  // namespace sweep
