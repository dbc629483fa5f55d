// The statistics of a point's measured runs: median, extremes, mean,
// coefficient of variation and a distribution-free confidence interval of
// the median from the order statistics.
#pragma once

#include <cstddef>
#include <vector>

namespace sweep {

struct Summary {
    size_t count = 0;
    double median = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
    double cvPercent = 0;  // sample standard deviation / mean × 100; 0 for one sample (see HasCv)
    // The interval between two order statistics that holds the median with
    // a probability of at least 95 %; with fewer than six samples no such
    // pair exists, and the interval is the whole range with the lower
    // confidence given in ciLevel.
    double ciLow = 0;
    double ciHigh = 0;
    double ciLevel = 0;  // 0..1
};

// Whether the summary has a coefficient of variation: one sample shows
// nothing of the noise, so its CV is not 0 but unknown.
inline bool HasCv(const Summary& summary) { return summary.count >= 2; }

// How far the median's interval reaches from the median, in % of it: the
// larger of its two sides. A point is measured well enough when this is
// small; unlike the CV of its runs, it falls as runs are added.
double MedianIntervalPercent(const Summary& summary);

// Whether the median's 95 % interval lies within ±percent of the median.
// Fewer than six samples have no 95 % interval (their range is one at a
// lower confidence), so they never are.
bool MedianWithin(const Summary& summary, double percent);

// The summary of samples (in any order); all zero for none.
Summary Summarize(const std::vector<double>& samples);

// The q quantile (0..1) of sorted samples, interpolated between the two
// nearest order statistics (the median of an even count is the mean of the
// middle two). sorted must not be empty.
double Quantile(const std::vector<double>& sorted, double q);

// The median of samples in any order; 0 for none.
double Median(std::vector<double> samples);

// The ranks (from 1) of the order statistics that bound the median of n
// samples at the given confidence, and the confidence they reach: the
// largest lower rank whose interval still reaches it, or 1 and n.
struct MedianRanks {
    size_t lower;
    size_t upper;
    double level;
};
MedianRanks MedianConfidenceRanks(size_t n, double confidence);

}  // namespace sweep
