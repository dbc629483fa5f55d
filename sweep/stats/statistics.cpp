/*
 * Turns a point's runs into a Summary by sorting a copy once and reading everything from it: the
 * median and extremes directly, the mean and sample CV by summing, and the median's interval from
 * two order statistics whose ranks MedianConfidenceRanks picks from the Binomial(n, 1/2) tail.
 * Quantile does the interpolation between order statistics that the median uses, and
 * MedianIntervalPercent and MedianWithin judge a finished Summary by its interval.
 */
#include "stats/statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <boost/math/distributions/binomial.hpp>

#include "stats/math_policy.h"

namespace sweep {

double Quantile(const std::vector<double>& sorted, double q) {
    // Linear interpolation at q·(n − 1): for four samples and q = 0.5 the position is 1.5, so the
    // result is halfway between sorted[1] and sorted[2]. For one sample, above is clamped to 0.
    const double position = q * static_cast<double>(sorted.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(position));
    const size_t above = std::min(below + 1, sorted.size() - 1);
    const double fraction = position - static_cast<double>(below);
    return sorted[below] + (sorted[above] - sorted[below]) * fraction;
}

double MedianIntervalPercent(const Summary& summary) {
    // The negated test also turns a NaN median into 0, not only 0 or a negative one.
    if (!(summary.median > 0)) return 0;
    return std::max(summary.median - summary.ciLow, summary.ciHigh - summary.median) / summary.median * 100;
}

bool MedianWithin(const Summary& summary, double percent) {
    return summary.median > 0 && summary.ciLevel >= 0.95 && MedianIntervalPercent(summary) <= percent;
}

double Median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return Quantile(samples, 0.5);
}

MedianRanks MedianConfidenceRanks(size_t n, double confidence) {
    if (n == 0) return {0, 0, 0};
    // The order statistics k + 1 and n - k bound the median with
    // probability 1 - 2 P(B <= k), B ~ Binomial(n, 1/2): the narrowest pair
    // whose level is at least the confidence.
    const double alpha = 1.0 - confidence;
    const boost::math::binomial_distribution<double, QuietMath> coin(static_cast<double>(n), 0.5);
    // The fallback is the whole range, kept when even k = 0 misses the confidence. For n = 5 its
    // level is 1 − 2/32 = 0.9375, below 0.95. For n = 6 the loop's k = 0 gives 2/64 ≤ 0.05 and
    // keeps ranks 1 and 6 at 0.96875, and k = 1 gives 14/64 > 0.05 and stops.
    MedianRanks ranks = {1, n, 1.0 - 2.0 * std::pow(0.5, static_cast<double>(n))};
    // 2k + 1 < n keeps the lower rank k + 1 strictly below the upper rank n − k.
    for (size_t k = 0; 2 * k + 1 < n; ++k) {
        const double below = boost::math::cdf(coin, static_cast<double>(k));  // P(B <= k)
        // P(B ≤ k) only grows with k, so the first k that misses the level ends the search.
        if (2.0 * below > alpha) break;
        ranks = {k + 1, n - k, 1.0 - 2.0 * below};
    }
    return ranks;
}

Summary Summarize(const std::vector<double>& samples) {
    Summary summary;
    summary.count = samples.size();
    if (samples.empty()) return summary;
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    const double n = static_cast<double>(sorted.size());
    summary.median = Quantile(sorted, 0.5);
    summary.min = sorted.front();
    summary.max = sorted.back();
    summary.mean = std::accumulate(sorted.begin(), sorted.end(), 0.0) / n;
    // One sample, or a mean of 0, leaves cvPercent at 0.
    if (sorted.size() > 1 && summary.mean != 0) {
        double squares = 0;
        for (double x : sorted) squares += (x - summary.mean) * (x - summary.mean);
        summary.cvPercent = std::sqrt(squares / (n - 1)) / summary.mean * 100.0;
    }
    const MedianRanks ranks = MedianConfidenceRanks(sorted.size(), 0.95);
    // The ranks count from 1.
    summary.ciLow = sorted[ranks.lower - 1];
    summary.ciHigh = sorted[ranks.upper - 1];
    summary.ciLevel = ranks.level;
    return summary;
}

}  // namespace sweep
