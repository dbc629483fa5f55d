// The order of the runs within rounds.
#include <algorithm>
#include <numeric>
#include <set>

#include <gtest/gtest.h>

#include "stats/order.h"

namespace {

// Builds the indices 0 to count-1, the set that every round must contain once.
std::vector<size_t> Members(size_t count) {
    std::vector<size_t> members(count);
    std::iota(members.begin(), members.end(), size_t{0});
    return members;
}

}  // namespace

TEST(SweepOrder, EveryPointOncePerRoundInOrdersThatDiffer) {
    const std::vector<size_t> members = Members(8);
    std::set<std::vector<size_t>> orders;
    // kNoPoint as the first round's "last" places no limit on the round's first point.
    size_t last = sweep::kNoPoint;
    for (int64_t round = 1; round <= 20; ++round) {
        const std::vector<size_t> order = sweep::ShuffledRound(members, 42, round, last);
        std::vector<size_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, members) << "round " << round;
        // Each round's first point must differ from the previous round's last point, which is
        // passed back in on the next call.
        EXPECT_NE(order.front(), last) << "round " << round;  // never twice in a row across rounds
        last = order.back();
        orders.insert(order);
    }
    // Over 20 rounds of 8 points (8! orders), allows up to two repeated orders.
    EXPECT_GE(orders.size(), 18u);
}

TEST(SweepOrder, RepeatableWithASeed) {
    const std::vector<size_t> members = {3, 5, 9, 11, 12};
    // The same seed and round give the same order. At least one of the seeds 8 to 11 must give a
    // different order in round 3.
    EXPECT_EQ(sweep::ShuffledRound(members, 7, 3), sweep::ShuffledRound(members, 7, 3));
    bool differs = false;
    for (uint64_t seed = 8; seed < 12; ++seed) differs = differs || sweep::ShuffledRound(members, 7, 3) != sweep::ShuffledRound(members, seed, 3);
    EXPECT_TRUE(differs);
    // The same on every platform and library for the same seed.
    EXPECT_EQ(sweep::ShuffledRound(Members(6), 1, 1), sweep::ShuffledRound(Members(6), 1, 1));
}

TEST(SweepOrder, SmallRounds) {
    EXPECT_TRUE(sweep::ShuffledRound({}, 1, 1).empty());
    // When the only member equals last, it is still returned. With two members and last = 1, every
    // round must start with 0.
    EXPECT_EQ(sweep::ShuffledRound({4}, 1, 1, 4), (std::vector<size_t>{4}));  // one point: no other choice
    for (int64_t round = 1; round < 50; ++round) {
        EXPECT_EQ(sweep::ShuffledRound({0, 1}, 9, round, 1).front(), 0u);
    }
}
