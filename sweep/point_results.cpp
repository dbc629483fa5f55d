/*
 * Gathers run records into one result per distinct point, and sums up a whole set of runs for
 * reports. The summary covers the hosts, systems, filesystems and file sizes seen, the earliest
 * and latest start time, and the fewest and most measured runs of any point. DescribeRuns reuses
 * GroupByPoint for the per-point counts.
 */
#include "point_results.h"

#include <algorithm>

namespace sweep {

std::vector<PointResult> GroupByPoint(const std::vector<RunRecord>& runs) {
    std::vector<PointResult> results;
    for (const RunRecord& run : runs) {
        PointResult* result = nullptr;
        // A linear search over the results made so far, so grouping is quadratic in the number of
        // points. Points equal by Key share a result, and results keep the order in which each
        // point first appears.
        for (PointResult& known : results) {
            if (known.point == run.point) result = &known;
        }
        if (result == nullptr) {
            results.push_back(PointResult{run.point, {}, {}, false, {}, false});
            // The pointer is taken after push_back and used before the next one, so a reallocation
            // cannot leave it dangling.
            result = &results.back();
        }
        AddRun(result, run);
    }
    return results;
}

namespace {

template <typename T>
void AddDistinct(std::vector<T>* values, const T& value) {
    if (std::find(values->begin(), values->end(), value) == values->end()) values->push_back(value);
}

}  // namespace

RunsDescription DescribeRuns(const std::vector<RunRecord>& runs) {
    RunsDescription description;
    for (const RunRecord& run : runs) {
        AddDistinct(&description.hosts, run.host);
        AddDistinct(&description.oses, run.os);
        AddDistinct(&description.filesystems, run.filesystem);
        AddDistinct(&description.fileSizes, run.point.fileSize);
        // Start times are compared as text. Empty ones are skipped, so a run without one never
        // sets firstUtc.
        if (!run.startedUtc.empty()) {
            if (description.firstUtc.empty() || run.startedUtc < description.firstUtc) description.firstUtc = run.startedUtc;
            if (run.startedUtc > description.lastUtc) description.lastUtc = run.startedUtc;
        }
    }
    std::sort(description.fileSizes.begin(), description.fileSizes.end());
    const std::vector<PointResult> results = GroupByPoint(runs);
    description.points = static_cast<int64_t>(results.size());
    for (size_t i = 0; i < results.size(); ++i) {
        const int64_t count = MeasuredRuns(results[i]);
        // The first point seeds fewestRuns instead of being compared with its starting value.
        description.fewestRuns = i == 0 ? count : std::min(description.fewestRuns, count);
        description.mostRuns = std::max(description.mostRuns, count);
    }
    return description;
}

}  // namespace sweep
