/*
 * Gathers run records into one result per point, orders points for display, and sums up what a set
 * of runs was measured on. Grouping counts each point's rows in one pass through a map, fills
 * buckets sized in advance by copying or moving the rows, lets NameVariants set variants across
 * all points together, and hands each bucket to AddRuns. PointBefore ranks workloads by their
 * place in AllWorkloads and then compares Point::Key.
 */
#include "output/point_results.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <type_traits>
#include <utility>

#include "plan/workloads.h"

namespace sweep {

namespace {

// GroupByPoint of runs copied (const) or moved into their points.
template <typename Runs>
std::vector<PointResult> Grouped(Runs&& runs) {
    // Each point found by a map and summed up once: linear in rows, where
    // a search of the points and a summary per added run would not be. The
    // rows are counted first, so that each is copied or moved once, into
    // room made for its point's rows.
    std::map<Point, size_t> index;
    // pointOf[k] is the bucket of runs[k], and buckets are numbered in the order their points
    // first appear: points A, B, A give pointOf 0, 1, 0 and counts 2, 1.
    std::vector<size_t> pointOf;
    std::vector<size_t> counts;
    pointOf.reserve(runs.size());
    for (const RunRecord& run : runs) {
        const auto found = index.emplace(run.point, counts.size());
        if (found.second) counts.push_back(0);
        ++counts[found.first->second];
        pointOf.push_back(found.first->second);
    }
    std::vector<std::vector<RunRecord>> runsOf(counts.size());
    for (size_t i = 0; i < counts.size(); ++i) runsOf[i].reserve(counts[i]);
    for (size_t k = 0; k < runs.size(); ++k) {
        // A const vector is copied from; an rvalue has its rows moved out, leaving the caller's
        // elements moved-from.
        if constexpr (std::is_const_v<std::remove_reference_t<Runs>>) {
            runsOf[pointOf[k]].push_back(runs[k]);
        } else {
            runsOf[pointOf[k]].push_back(std::move(runs[k]));
        }
    }
    std::vector<PointResult> results;
    results.reserve(runsOf.size());
    for (const std::vector<RunRecord>& rows : runsOf) {
        // Every bucket holds at least one row, so front() is always there.
        results.push_back(PointResult{rows.front().point, {}, {}, false, {}, false});
    }
    std::vector<Point*> points;
    for (PointResult& result : results) points.push_back(&result.point);
    NameVariants(&points);
    for (size_t i = 0; i < results.size(); ++i) {
        // Each run's point takes its point's variant, so rows and result agree before AddRuns
        // receives them.
        for (RunRecord& run : runsOf[i]) run.point.variant = results[i].point.variant;
        AddRuns(&results[i], std::move(runsOf[i]));
    }
    return results;
}

}  // namespace

std::vector<PointResult> GroupByPoint(const std::vector<RunRecord>& runs) { return Grouped(runs); }

std::vector<PointResult> GroupByPoint(std::vector<RunRecord>&& runs) { return Grouped(std::move(runs)); }

namespace {

size_t WorkloadRank(const std::string& name) {
    const WorkloadInfo* workload = FindWorkload(name);
    // An unknown workload ranks after every known one, and ties among unknown ones fall through to
    // Key. A known one ranks by its pointer's offset in the list.
    return workload == nullptr ? AllWorkloads().size() : static_cast<size_t>(workload - AllWorkloads().data());
}

}  // namespace

bool PointBefore(const Point& a, const Point& b) {
    // The rank is prefixed to Key, and the tuples compare element by element from the left.
    return std::tuple_cat(std::make_tuple(WorkloadRank(a.workload)), a.Key()) <
           std::tuple_cat(std::make_tuple(WorkloadRank(b.workload)), b.Key());
}

void SortPoints(std::vector<PointResult>* results) {
    // stable_sort keeps points that compare equal in the order they came in.
    std::stable_sort(results->begin(), results->end(),
                     [](const PointResult& a, const PointResult& b) { return PointBefore(a.point, b.point); });
}

std::string JoinTexts(const std::vector<std::string>& texts) {
    std::string joined;
    // {"vm1", ""} joins as "vm1, ?".
    for (const std::string& text : texts) joined += (joined.empty() ? "" : ", ") + (text.empty() ? "?" : text);
    return joined;
}

RunsDescription DescribeRuns(const std::vector<RunRecord>& runs) {
    RunsDescription description;
    DistinctValues<std::string> hosts;
    DistinctValues<std::string> oses;
    DistinctValues<std::string> filesystems;
    std::set<int64_t> fileSizes;
    for (const RunRecord& run : runs) {
        hosts.Add(run.host);
        oses.Add(run.os);
        filesystems.Add(run.filesystem);
        fileSizes.insert(run.point.fileSize);
        if (!run.startedUtc.empty()) {
            // Start times are compared as strings, and a run with an empty start is left out of
            // both.
            if (description.firstUtc.empty() || run.startedUtc < description.firstUtc) description.firstUtc = run.startedUtc;
            if (run.startedUtc > description.lastUtc) description.lastUtc = run.startedUtc;
        }
    }
    description.hosts = hosts.Take();
    description.oses = oses.Take();
    description.filesystems = filesystems.Take();
    description.fileSizes.assign(fileSizes.begin(), fileSizes.end());
    // The measured runs that succeeded, counted by point as the points are
    // grouped, without copying the rows.
    std::map<Point, int64_t> measured;
    // Every point gets an entry, even one with no successful measured run, so fewestRuns can be 0.
    for (const RunRecord& run : runs) measured[run.point] += !run.warmup && run.ok ? 1 : 0;
    description.points = static_cast<int64_t>(measured.size());
    bool first = true;
    for (const auto& [point, count] : measured) {
        // The first point sets fewestRuns. With no runs at all, every count stays 0.
        description.fewestRuns = first ? count : std::min(description.fewestRuns, count);
        description.mostRuns = std::max(description.mostRuns, count);
        first = false;
    }
    return description;
}

}  // namespace sweep
