#include "output/point_results.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "plan/workloads.h"

namespace sweep {

std::vector<PointResult> GroupByPoint(const std::vector<RunRecord>& runs) {
    // Each point found by a map and summed up once: linear in rows, where
    // a search of the points and a summary per added run would not be.
    std::map<Point, size_t> index;
    std::vector<std::vector<RunRecord>> runsOf;
    std::vector<PointResult> results;
    for (const RunRecord& run : runs) {
        const auto found = index.emplace(run.point, results.size());
        if (found.second) {
            results.push_back(PointResult{run.point, {}, {}, false, {}, false});
            runsOf.emplace_back();
        }
        runsOf[found.first->second].push_back(run);
    }
    std::vector<Point*> points;
    for (size_t i = 0; i < results.size(); ++i) points.push_back(&results[i].point);
    NameVariants(&points);
    for (size_t i = 0; i < results.size(); ++i) {
        for (RunRecord& run : runsOf[i]) run.point.variant = results[i].point.variant;
        AddRuns(&results[i], std::move(runsOf[i]));
    }
    return results;
}

namespace {

size_t WorkloadRank(const std::string& name) {
    const WorkloadInfo* workload = FindWorkload(name);
    return workload == nullptr ? AllWorkloads().size() : static_cast<size_t>(workload - AllWorkloads().data());
}

}  // namespace

bool PointBefore(const Point& a, const Point& b) {
    return std::tuple_cat(std::make_tuple(WorkloadRank(a.workload)), a.Key()) <
           std::tuple_cat(std::make_tuple(WorkloadRank(b.workload)), b.Key());
}

void SortPoints(std::vector<PointResult>* results) {
    std::stable_sort(results->begin(), results->end(),
                     [](const PointResult& a, const PointResult& b) { return PointBefore(a.point, b.point); });
}

std::string JoinTexts(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) joined += (joined.empty() ? "" : ", ") + (text.empty() ? "?" : text);
    return joined;
}

RunsDescription DescribeRuns(const std::vector<RunRecord>& runs) {
    RunsDescription description;
    for (const RunRecord& run : runs) {
        AddDistinct(&description.hosts, run.host);
        AddDistinct(&description.oses, run.os);
        AddDistinct(&description.filesystems, run.filesystem);
        AddDistinct(&description.fileSizes, run.point.fileSize);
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
        description.fewestRuns = i == 0 ? count : std::min(description.fewestRuns, count);
        description.mostRuns = std::max(description.mostRuns, count);
    }
    return description;
}

}  // namespace sweep
