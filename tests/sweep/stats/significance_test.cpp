// The tests the sweep decides by: Student's t quantiles against printed
// tables, and the exact rank-test tails against counted orders.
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

}  // namespace
