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

}  // namespace sweep
