// Whether B is faster than A, from the logarithms of their runs' MB/s:
// Student's t on the differences of paired runs (the runs of one round of
// one sweep), or Welch's t on two sets of runs made apart. Throughput
// noise is multiplicative, so its logarithm is near normal and the
// interval of the difference is an interval of the ratio of the geometric
// means. Numbers in, numbers out.
#pragma once

#include <vector>

namespace sweep {

struct RatioTest {
    bool valid = false;  // at least two runs a side (two pairs) to see the noise by
    double low = 0;      // the interval of the ratio at the confidence asked for
    double high = 0;
    double pValue = 1;   // two-sided, of "the ratio is 1"
};

// a[i] and b[i] were measured together (in one round).
RatioTest PairedRatioTest(const std::vector<double>& a, const std::vector<double>& b, double confidence);

// a and b were measured apart.
RatioTest WelchRatioTest(const std::vector<double>& a, const std::vector<double>& b, double confidence);

}  // namespace sweep
