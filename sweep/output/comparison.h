// Two sweeps side by side (two disks, two file systems, before and after a
// change), or the points of one sweep that differ in one setting: for every
// point measured on both sides, the ratio of the medians B/A with a
// Student's t confidence interval and a verdict adjusted for the number of
// points compared; the points that only one side has, apart; and, where it
// means something, the geometric mean of the ratios with its interval and
// a verdict adjusted together with the points'.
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
    Failed,        // no measured run succeeded on a side, or one holds a value that is no finite number
    // A measured run on a side holds 0 (a latency the trace's clock could
    // not tell from none): the ratio and its tests are made of the runs'
    // logarithms, which 0 has none of, so the point gets no ratio, interval
    // or verdict, and stays out of the geometric mean.
    ZeroRun,
};

// Measured runs that succeeded, on each side, below which no verdict is
// given: with fewer, two runs' spread says next to nothing of the noise.
constexpr size_t kCompareMinRuns = 3;

const char* VerdictText(Verdict verdict);

// What is compared: "mbps" (MB/s) or "iops" (requests per second), higher
// is better, or a latency in µs from the runs' latency columns (lower is
// better): "p50", "p99", "max".
const std::vector<std::string>& CompareMetrics();

// The verdict as it reads for metric: for a latency, B's ratio above 1 is
// "higher latency", below 1 "lower latency".
std::string VerdictText(Verdict verdict, const std::string& metric);

// The runs with the metric's value in place of each run's MB/s (mbPerS),
// so that the comparison weighs that instead; for "mbps", runs as they are.
// False with a message naming the file (name) when a measured run that
// succeeded has no latency: a sweep made without --latency.
bool RunsOfMetric(std::vector<RunRecord> runs, const std::string& metric, const std::string& name,
                  std::vector<RunRecord>* result, std::string* error);

struct PointComparison {
    Point point;  // B's point (in a comparison by a setting, A's differs in it)
    Summary a;    // of the measured runs that succeeded
    Summary b;
    double ratio = 0;  // median B / median A
    // The interval, at the confidence asked for, of the runs' typical ratio:
    // of their geometric means, or of the rounds' ratios where runs pair.
    // On skewed runs it need not hold the ratio of the medians.
    double ciLow = 0;
    double ciHigh = 0;
    double pValue = 1;  // of "B/A is 1", before the adjustment
    Verdict verdict = Verdict::TooFewRuns;
    // The smallest change these runs would have called four times in five
    // at this noise, as a factor >= 1 either way (1.6: B 1.6 times A's or 1/1.6 of it); 0 when
    // the point was not judged.
    double detectable = 0;
    // Measured runs that failed on each side: left out of the medians and
    // the verdict, and named under the table.
    int64_t failedA = 0;
    int64_t failedB = 0;
    // Measured runs that succeeded with a value of 0 on each side: the
    // point's verdict is ZeroRun when either has one.
    int64_t zeroA = 0;
    int64_t zeroB = 0;
};

// How two sides are compared.
struct CompareSettings {
    double confidence = 0.95;  // of each interval, and of the verdicts over all points together
    bool paired = false;       // both sides are of one sweep: the runs of a round are paired
    std::string metric = "mbps";  // what the runs' mbPerS holds (RunsOfMetric): the table's unit and verdicts follow
};

struct Comparison {
    std::vector<PointComparison> points;  // in both, in the order of PointBefore
    std::vector<Point> onlyA;             // with a successful measured run in A alone
    std::vector<Point> onlyB;
    size_t ratios = 0;         // points with a ratio, in the geometric mean (none failed or with a run of 0)
    double geometricMean = 0;  // of the ratios; 0 when there are none
    // Whether the mean is shown: between two sweeps and by file, program or
    // cache; not by a page size, workload or size, where the ratios set
    // unlike points against one and their mean means nothing.
    bool meanGiven = true;
    double meanLow = 0;        // its interval, and its verdict, adjusted with the points'
    double meanHigh = 0;
    Verdict meanVerdict = Verdict::TooFewRuns;
    size_t judged = 0;         // points given a verdict
    bool meanInFamily = false;  // the mean's test is in the adjustment with theirs
    CompareSettings settings;
    std::string dimension;  // a comparison within one sweep: the setting that differs
    std::string baseline;   // and its value on side A
    RunsDescription aboutA;    // where and when each side was measured
    RunsDescription aboutB;
};

// Compares the runs of two sweeps. A point counts on a side when it has a
// measured run there; it gets a verdict when both sides have at least
// kCompareMinRuns that succeeded.
Comparison CompareRuns(const std::vector<RunRecord>& a, const std::vector<RunRecord>& b,
                       const CompareSettings& settings = CompareSettings());

// The settings a comparison within one sweep can be by.
const std::vector<std::string>& CompareDimensions();

// The points of one sweep that differ only in dimension, each compared with
// the one whose value there is baseline (empty: the first in the order
// points are shown in). The runs of a round are paired. False with a
// message for an unknown dimension or a baseline no point has.
bool CompareBy(const std::vector<RunRecord>& runs, const std::string& dimension, const std::string& baseline,
               CompareSettings settings, Comparison* comparison, std::string* error);

// Whether the runs of the two sides were made at times apart: then the
// machine's drift between them is in the ratios but not in the intervals.
bool MeasuredApart(const Comparison& comparison);

// The text report: the table of points in both, the points in one file
// only, and the last line with the geometric mean.
std::string ComparisonText(const Comparison& comparison, const std::string& nameA, const std::string& nameB);

// The table as CSV rows (header first), points in one file only included
// with the verdict "only in A" or "only in B".
std::string ComparisonCsv(const Comparison& comparison);

}  // namespace sweep
