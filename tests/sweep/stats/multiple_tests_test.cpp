// Holm's step-down adjustment against values worked by hand.
#include <vector>

#include <gtest/gtest.h>

#include "stats/multiple_tests.h"

namespace {

TEST(SweepMultipleTests, HolmStepsDownAndStopsAtTheFirstKept) {
    const struct {
        std::vector<double> p;
        double alpha;
        std::vector<bool> rejected;
    } cases[] = {
        // 0.005 < 0.05/4, 0.01 < 0.05/3, 0.03 >= 0.05/2: the rest are kept.
        {{0.01, 0.04, 0.03, 0.005}, 0.05, {true, false, false, true}},
        // One test is the test alone.
        {{0.049}, 0.05, {true}},
        {{0.05}, 0.05, {false}},
        // Ten tests at 0.004 each: 0.004 < 0.05/10, and the bar only rises.
        {std::vector<double>(10, 0.004), 0.05, std::vector<bool>(10, true)},
        // The smallest not below alpha / m: nothing, whatever follows.
        {{0.006, 0.0051}, 0.01, {false, false}},
        {{}, 0.05, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(sweep::HolmRejections(c.p, c.alpha), c.rejected) << c.p.size();
}

}  // namespace
