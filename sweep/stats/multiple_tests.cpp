/*
 * Holm's step-down rule: p-values are taken smallest first (ties in index order) and rejected
 * until one misses its threshold.
 */
#include "stats/multiple_tests.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace sweep {

std::vector<bool> HolmRejections(const std::vector<double>& pValues, double alpha) {
    std::vector<size_t> order(pValues.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return pValues[x] < pValues[y]; });
    std::vector<bool> rejected(pValues.size(), false);
    const size_t m = pValues.size();
    for (size_t k = 0; k < m; ++k) {
        // Negated so that a NaN also stops the loop; with m = 4 the thresholds are alpha/4,
        // alpha/3, alpha/2, alpha.
        if (!(pValues[order[k]] < alpha / static_cast<double>(m - k))) break;
        rejected[order[k]] = true;
    }
    return rejected;
}

}  // namespace sweep
