// The tests the sweep decides by: Student's t quantiles (from Boost.Math)
// and the exact Mann-Whitney rank test, which Boost does not have.
#pragma once

#include <cstddef>
#include <vector>

namespace sweep {

// The q quantile (0..1) of Student's t distribution with degrees of freedom.
double StudentQuantile(double q, double degrees);

// P(U >= u) for the Mann-Whitney statistic of samples of sizes m and n
// with no ties; exact up to m + n = 60, from the normal approximation with
// a continuity correction beyond.
double MannWhitneyUpperTail(size_t m, size_t n, double u);

// The one-sided p-value that the samples of a are larger than those of b:
// U counts the pairs with a > b, ties a half.
double MannWhitneyGreater(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace sweep
