// The bootstrap interval of a ratio of two medians: the noise of two sets
// of runs, resampled from the runs alone. Numbers in, numbers out.
#pragma once

#include <cstdint>
#include <vector>

namespace sweep {

// Bootstrap resamples per point.
constexpr int kBootstrapResamples = 10000;

// The 95 % percentile-bootstrap interval of median(b) / median(a): each
// resample draws a's and b's runs again with replacement. Seeded: the same
// seed gives the same interval on every platform. a and b must not be empty.
void BootstrapRatio(const std::vector<double>& a, const std::vector<double>& b, uint64_t seed, double* low,
                    double* high);

// The runs of one point on one side of a comparison, each with the round it
// was made in.
struct RoundedRuns {
    std::vector<int64_t> rounds;
    std::vector<double> values;
};

// An interval of a ratio at the confidence asked for, and the two-sided
// bootstrap p-value of "the ratio is 1".
struct RatioInterval {
    double low = 0;
    double high = 0;
    double pValue = 1;
};

struct RatioBootstrap {
    std::vector<RatioInterval> points;  // one per pair of points given
    RatioInterval geometricMean;        // of the points' ratios
};

// Intervals of median(b[i]) / median(a[i]) for every pair of points, and of
// the geometric mean of those ratios. A resample draws whole rounds, not
// single runs: what drifted in a round moves every point of it together,
// so the runs of one round are not independent. paired: a and b are points
// of one sweep, measured in the same rounds, and each resample draws the
// same rounds for both sides, so that the drift between rounds cancels in
// the ratio; else each side's rounds are drawn on their own. Where a point
// has two runs in one round (rows that do not say their round), each
// point's runs are drawn on their own instead. Every point needs at least
// one run on each side with a median above 0.
RatioBootstrap BootstrapRatios(const std::vector<RoundedRuns>& a, const std::vector<RoundedRuns>& b, bool paired,
                               double confidence, uint64_t seed);

}  // namespace sweep
