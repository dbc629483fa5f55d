// The tests the sweep decides by: Student's t quantiles against printed
// tables, and the exact rank-test tails against counted orders.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "stats/significance.h"

namespace {

TEST(SweepSignificance, StudentQuantilesAgainstTables) {
    struct Case {
        double q, degrees, expected;
    } cases[] = {{0.95, 1, 6.3138}, {0.95, 2, 2.9200}, {0.95, 5, 2.0150}, {0.975, 10, 2.2281},
                 {0.99, 30, 2.4573}, {0.95, 1000, 1.6464}, {0.05, 5, -2.0150}, {0.5, 3, 0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(sweep::StudentQuantile(c.q, c.degrees), c.expected, 1e-3) << c.q << " " << c.degrees;
    }
}

TEST(SweepSignificance, MannWhitneyExactTailsAndTheApproximation) {
    // All C(6,3) = 20 orders alike: complete separation has 1 in 20.
    EXPECT_NEAR(sweep::MannWhitneyUpperTail(3, 3, 9), 1.0 / 20, 1e-12);
    EXPECT_NEAR(sweep::MannWhitneyUpperTail(3, 3, 8), 2.0 / 20, 1e-12);
    EXPECT_NEAR(sweep::MannWhitneyUpperTail(4, 4, 16), 1.0 / 70, 1e-12);
    EXPECT_NEAR(sweep::MannWhitneyUpperTail(2, 5, 0), 1.0, 1e-12);
    EXPECT_NEAR(sweep::MannWhitneyUpperTail(5, 5, 12.5), 0.5 + 0.5 * 0, 0.1);  // the middle
    // Past the exact range the normal approximation joins on smoothly.
    EXPECT_NEAR(sweep::MannWhitneyUpperTail(30, 30, 560), sweep::MannWhitneyUpperTail(31, 31, 560 * 31.0 * 31 / 900),
                0.02);

    EXPECT_NEAR(sweep::MannWhitneyGreater({10, 11, 12}, {1, 2, 3}), 0.05, 1e-12);
    EXPECT_NEAR(sweep::MannWhitneyGreater({1, 2, 3}, {10, 11, 12}), 1.0, 1e-12);
    // Ties count a half: equal samples are no evidence at all.
    EXPECT_GE(sweep::MannWhitneyGreater({5, 5, 5}, {5, 5, 5}), 0.5);
}

// Every tail of every pair of sizes up to 7 and 7, and of uneven pairs up
// to 12 in all, against U counted over all the orders of the two samples.
TEST(SweepSignificance, MannWhitneyExactTailsCountedOverEveryOrder) {
    for (size_t m = 1; m <= 11; ++m) {
        for (size_t n = 1; m + n <= 12 || (m <= 7 && n <= 7); ++n) {
            // Each order: which of the m + n ranks the first sample holds.
            std::vector<double> orders(m * n + 1, 0);
            double all = 0;
            for (uint32_t held = 0; held < (uint32_t{1} << (m + n)); ++held) {
                if (static_cast<size_t>(__builtin_popcount(held)) != m) continue;
                size_t u = 0;  // pairs whose first sample's value is the greater
                for (size_t rank = 0; rank < m + n; ++rank) {
                    if ((held >> rank & 1) == 0) continue;
                    for (size_t below = 0; below < rank; ++below) u += (held >> below & 1) == 0 ? 1 : 0;
                }
                orders[u] += 1;
                all += 1;
            }
            double tail = 0;
            for (size_t u = m * n + 1; u-- > 0;) {
                tail += orders[u] / all;
                EXPECT_NEAR(sweep::MannWhitneyUpperTail(m, n, static_cast<double>(u)), tail, 1e-12)
                    << m << " " << n << " " << u;
            }
        }
    }
}

}  // namespace
