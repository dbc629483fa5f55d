// The runs of a sweep read back (from a CSV, or kept in memory), gathered
// by point: what the chart and the comparison work from.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "output/results.h"

namespace sweep {

// One PointResult per distinct point of runs, in the order the points first
// appear, each with its runs in the order given and their summary; runs a
// caller is done with are moved into their points, not copied.
std::vector<PointResult> GroupByPoint(const std::vector<RunRecord>& runs);
std::vector<PointResult> GroupByPoint(std::vector<RunRecord>&& runs);

// The order points are shown in: workload (in the order of the sweep's list
// of them), file size, cache state, pages per request, page size.
bool PointBefore(const Point& a, const Point& b);

// results in that order, whatever order their runs came in.
void SortPoints(std::vector<PointResult>* results);

// What the runs were measured on, taken from the runs themselves.
struct RunsDescription {
    std::vector<std::string> hosts;        // distinct, in the order met
    std::vector<std::string> oses;         // likewise
    std::vector<std::string> filesystems;  // likewise
    std::vector<int64_t> fileSizes;        // distinct, ascending
    int64_t points = 0;
    int64_t fewestRuns = 0;  // measured runs that succeeded, per point
    int64_t mostRuns = 0;
    std::string firstUtc;  // the earliest and the latest start of a run
    std::string lastUtc;
};

RunsDescription DescribeRuns(const std::vector<RunRecord>& runs);

// Adds value to values unless it is there already: values stay distinct,
// in the order met. A search of values: for the few a sweep has of a
// setting; DistinctValues for as many as it has rows.
template <typename T>
void AddDistinct(std::vector<T>* values, const T& value) {
    if (std::find(values->begin(), values->end(), value) == values->end()) values->push_back(value);
}

// Values kept distinct in the order met, each found among those kept by a
// set: a CSV's rows may each name another host or file.
template <typename T>
class DistinctValues {
public:
    void Add(const T& value) {
        if (seen_.insert(value).second) values_.push_back(value);
    }
    const std::vector<T>& Values() const { return values_; }
    std::vector<T> Take() { return std::move(values_); }

private:
    std::set<T> seen_;
    std::vector<T> values_;
};

// "vm1, vm2": the hosts, systems or file systems of a description, "?" for
// one the runs did not name.
std::string JoinTexts(const std::vector<std::string>& texts);

}  // namespace sweep
