#include "stats/significance.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "stats/math_policy.h"

namespace sweep {

double StudentQuantile(double q, double degrees) {
    if (q == 0.5) return 0;
    return boost::math::quantile(StudentT(degrees), q);
}

// Written here because Boost.Math has no distribution of the rank-sum
// statistic: its exact tails come from counting the subsets of ranks.
double MannWhitneyUpperTail(size_t m, size_t n, double u) {
    const double mn = static_cast<double>(m) * static_cast<double>(n);
    if (m == 0 || n == 0) return u <= 0 ? 1 : 0;
    if (u <= 0) return 1;
    if (u > mn) return 0;
    if (m + n > 60) {
        const double mean = mn / 2;
        const double sd = std::sqrt(mn * static_cast<double>(m + n + 1) / 12);
        const double z = (u - 0.5 - mean) / sd;
        return 0.5 * std::erfc(z / std::sqrt(2.0));
    }
    // The tails of the exact distribution, once for each pair of sizes: a
    // race asks for the same few sizes round after round.
    thread_local std::map<std::pair<size_t, size_t>, std::vector<double>> tails;
    std::vector<double>& tail = tails[{m, n}];
    if (tail.empty()) {
        // U is the rank sum of the m sample less m(m+1)/2; count the
        // m-subsets of the ranks 1..m+n by their sum.
        const size_t total = m + n;
        const size_t maxSum = m * total;
        std::vector<std::vector<double>> ways(m + 1, std::vector<double>(maxSum + 1, 0));
        ways[0][0] = 1;
        for (size_t rank = 1; rank <= total; ++rank) {
            for (size_t k = std::min(rank, m); k >= 1; --k) {
                // Only the sums that k of the ranks 1..rank, rank among
                // them, can make: from rank and the k - 1 smallest to the k
                // largest. The other counts stay 0.
                const size_t lowest = rank + (k - 1) * k / 2;
                const size_t highest = k * rank - (k - 1) * k / 2;
                std::vector<double>& with = ways[k];
                const std::vector<double>& without = ways[k - 1];
                for (size_t s = highest; s >= lowest; --s) with[s] += without[s - rank];
            }
        }
        const size_t offset = m * (m + 1) / 2;
        tail.assign(m * n + 2, 0);  // tail[u]: P(U >= u)
        double all = 0;
        for (size_t s = offset; s <= maxSum; ++s) all += ways[m][s];
        for (size_t v = m * n + 1; v-- > 0;) tail[v] = tail[v + 1] + ways[m][v + offset] / all;
    }
    return tail[static_cast<size_t>(std::ceil(u - 1e-9))];
}

double MannWhitneyGreater(const std::vector<double>& a, const std::vector<double>& b) {
    double u = 0;
    for (double x : a) {
        for (double y : b) u += x > y ? 1.0 : (x == y ? 0.5 : 0.0);
    }
    return MannWhitneyUpperTail(a.size(), b.size(), u);
}

}  // namespace sweep
