// Whether B is faster than A, from the logarithms of their runs' MB/s:
// Student's t on the differences of paired runs (the runs of one round of
// one sweep), or Welch's t on two sets of runs made apart. Throughput
// noise is multiplicative, so its logarithm is near normal and the
// interval of the difference is an interval of the ratio of the geometric
// means. Numbers in, numbers out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sweep {

// The runs of one point on one side of a comparison, each with the round it
// was made in.
struct RoundedRuns {
    std::vector<int64_t> rounds;
    std::vector<double> values;
};

struct RatioTest {
    // At least two runs a side (two pairs) to see the noise by, every one
    // a finite number above 0: a logarithm of 0 would make the interval
    // infinite or zero.
    bool valid = false;
    double low = 0;      // the interval of the ratio at the confidence asked for
    double high = 0;
    double pValue = 1;   // two-sided, of "the ratio is 1"
};

// a[i] and b[i] were measured together (in one round).
RatioTest PairedRatioTest(const std::vector<double>& a, const std::vector<double>& b, double confidence);

// a and b were measured apart.
RatioTest WelchRatioTest(const std::vector<double>& a, const std::vector<double>& b, double confidence);

// The interval of the geometric mean over points of the ratios B/A, with
// at least minRounds rounds a side. A round that ran slow moves every point
// of it together, so the points' ratios are not independent: each round
// that has runs of every point becomes one value, the geometric mean of
// its runs over the points, and those values are tested as runs are.
// paired: both sides are of one sweep, and the rounds both have are
// paired. Where a point's rows do not name their rounds (two runs in one
// round), its runs are taken in their order as rounds 1, 2, ...
RatioTest GeometricMeanRatioTest(const std::vector<RoundedRuns>& a, const std::vector<RoundedRuns>& b, bool paired,
                                 double confidence, size_t minRounds);

}  // namespace sweep
