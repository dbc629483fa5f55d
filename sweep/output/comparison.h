// Two sweeps side by side (two disks, two file systems, before and after a
// change): for every point measured in both, the ratio of the medians B/A
// with a bootstrap confidence interval and a verdict; the points that only
// one of them has, apart; and the geometric mean of the ratios.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plan/plan.h"
#include "output/point_results.h"
#include "output/results.h"

namespace sweep {

enum class Verdict {
    Faster,        // B faster than A beyond the noise: the interval is above 1
    Slower,        // below 1
    NoDifference,  // the interval holds 1
    TooFewRuns,    // fewer than kCompareMinRuns measured runs on a side
};

// Measured runs that succeeded, on each side, below which no verdict is
// given: with fewer, a bootstrap of the median sees next to no spread.
constexpr size_t kCompareMinRuns = 3;

const char* VerdictText(Verdict verdict);

struct PointComparison {
    Point point;
    Summary a;  // of the measured runs that succeeded
    Summary b;
    double ratio = 0;  // median B / median A
    double ciLow = 0;  // 95 % bootstrap interval of the ratio
    double ciHigh = 0;
    Verdict verdict = Verdict::TooFewRuns;
};

struct Comparison {
    std::vector<PointComparison> points;  // in both, in the order of PointBefore
    std::vector<Point> onlyA;             // with a successful measured run in A alone
    std::vector<Point> onlyB;
    size_t ratios = 0;         // points with a ratio, in the geometric mean
    double geometricMean = 0;  // of the ratios; 0 when there are none
    RunsDescription aboutA;    // where and when each side was measured
    RunsDescription aboutB;
};

// Compares the runs of two sweeps. A point counts on a side when it has at
// least one successful measured run there.
Comparison CompareRuns(const std::vector<RunRecord>& a, const std::vector<RunRecord>& b, uint64_t seed);

// The text report: the table of points in both, the points in one file
// only, and the last line with the geometric mean.
std::string ComparisonText(const Comparison& comparison, const std::string& nameA, const std::string& nameB);

// The table as CSV rows (header first), points in one file only included
// with the verdict "only in A" or "only in B".
std::string ComparisonCsv(const Comparison& comparison);

}  // namespace sweep
