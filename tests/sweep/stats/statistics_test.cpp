// The statistics of a point's runs, against values worked out by hand.
#include <cmath>

#include <gtest/gtest.h>

#include "stats/statistics.h"

TEST(SweepStatistics, AgainstHandComputedValues) {
    // Mean 300; deviations -100, 0, 100 -> sample variance 10000, sd 100.
    const sweep::Summary three = sweep::Summarize({400, 200, 300});
    EXPECT_EQ(three.count, 3u);
    EXPECT_DOUBLE_EQ(three.median, 300);
    EXPECT_DOUBLE_EQ(three.min, 200);
    EXPECT_DOUBLE_EQ(three.max, 400);
    EXPECT_DOUBLE_EQ(three.mean, 300);
    EXPECT_NEAR(three.cvPercent, 100.0 / 300.0 * 100.0, 1e-9);
    // Three samples: the range holds the median with 1 - 2/8 = 75 %.
    EXPECT_DOUBLE_EQ(three.ciLow, 200);
    EXPECT_DOUBLE_EQ(three.ciHigh, 400);
    EXPECT_DOUBLE_EQ(three.ciLevel, 0.75);

    // An even count: the median is the mean of the middle two.
    const sweep::Summary four = sweep::Summarize({1, 4, 2, 10});
    EXPECT_DOUBLE_EQ(four.median, 3);
    EXPECT_DOUBLE_EQ(four.mean, 4.25);
}

TEST(SweepStatistics, OneSampleAndEqualSamples) {
    const sweep::Summary one = sweep::Summarize({123.5});
    EXPECT_EQ(one.count, 1u);
    EXPECT_DOUBLE_EQ(one.median, 123.5);
    EXPECT_DOUBLE_EQ(one.min, 123.5);
    EXPECT_DOUBLE_EQ(one.max, 123.5);
    EXPECT_DOUBLE_EQ(one.cvPercent, 0);
    EXPECT_DOUBLE_EQ(one.ciLow, 123.5);
    EXPECT_DOUBLE_EQ(one.ciHigh, 123.5);
    EXPECT_DOUBLE_EQ(one.ciLevel, 0);

    const sweep::Summary equal = sweep::Summarize(std::vector<double>(7, 50.0));
    EXPECT_DOUBLE_EQ(equal.median, 50);
    EXPECT_DOUBLE_EQ(equal.cvPercent, 0);
    EXPECT_DOUBLE_EQ(equal.ciLow, 50);
    EXPECT_DOUBLE_EQ(equal.ciHigh, 50);

    const sweep::Summary none = sweep::Summarize({});
    EXPECT_EQ(none.count, 0u);
    EXPECT_DOUBLE_EQ(none.median, 0);
    EXPECT_DOUBLE_EQ(sweep::Median({}), 0);
}

TEST(SweepStatistics, ConfidenceIntervalOfTheMedian) {
    // Ranks from the binomial distribution with p = 1/2, by hand:
    // n = 6: P(B <= 0) = 1/64, so ranks 1 and 6 at 1 - 2/64.
    // n = 10: P(B <= 1) = 11/1024 <= 0.025 < P(B <= 2) = 56/1024: ranks 2 and 9.
    // n = 20: P(B <= 5) = 21700/1048576 = 0.0207: ranks 6 and 15.
    struct Case {
        size_t n, lower, upper;
        double level;
    };
    const Case cases[] = {{5, 1, 5, 1 - 2.0 / 32}, {6, 1, 6, 1 - 2.0 / 64}, {10, 2, 9, 1 - 22.0 / 1024},
                          {20, 6, 15, 1 - 2 * 21700.0 / 1048576}};
    for (const Case& c : cases) {
        const sweep::MedianRanks ranks = sweep::MedianConfidenceRanks(c.n, 0.95);
        EXPECT_EQ(ranks.lower, c.lower) << c.n;
        EXPECT_EQ(ranks.upper, c.upper) << c.n;
        EXPECT_NEAR(ranks.level, c.level, 1e-12) << c.n;
    }
    // The interval is made of the samples at those ranks.
    const sweep::Summary ten = sweep::Summarize({10, 1, 9, 2, 8, 3, 7, 4, 6, 5});
    EXPECT_DOUBLE_EQ(ten.ciLow, 2);
    EXPECT_DOUBLE_EQ(ten.ciHigh, 9);
    EXPECT_DOUBLE_EQ(ten.median, 5.5);
}

TEST(SweepStatistics, Quantiles) {
    const std::vector<double> sorted = {1, 2, 3, 4, 5};
    EXPECT_DOUBLE_EQ(sweep::Quantile(sorted, 0), 1);
    EXPECT_DOUBLE_EQ(sweep::Quantile(sorted, 1), 5);
    EXPECT_DOUBLE_EQ(sweep::Quantile(sorted, 0.25), 2);
    EXPECT_DOUBLE_EQ(sweep::Quantile(sorted, 0.1), 1.4);
    EXPECT_DOUBLE_EQ(sweep::Quantile({7}, 0.5), 7);
}
