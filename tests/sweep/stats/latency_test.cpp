// Latency histograms: percentiles read from the buckets by the program's
// own rule, and merged histograms whose percentiles are those of all the
// requests together, not an average of the runs' percentiles.
#include <gtest/gtest.h>

#include "stats/latency.h"

namespace {

using sweep::Latencies;

TEST(SweepLatency, PercentilesAreTheMiddleOfTheBucketOfTheirRank) {
    // 50 requests in [100, 102), 49 in [200, 204), 1 in [1000, 1010).
    const Latencies latencies = {{{100, 102, 50}, {200, 204, 49}, {1000, 1010, 1}}, 100, 100, 1005};
    struct Case {
        double percent;
        uint64_t ns;
    } cases[] = {{0, 100}, {50, 100}, {50.5, 201}, {90, 201}, {99, 201}, {99.9, 1004}, {100, 1004}};
    for (const Case& c : cases) EXPECT_EQ(sweep::LatencyPercentileNs(latencies, c.percent), c.ns) << c.percent;
    // Kept within the slowest request seen.
    const Latencies narrow = {{{1000, 1010, 1}}, 1, 1001, 1001};
    EXPECT_EQ(sweep::LatencyPercentileNs(narrow, 50), 1001u);
    EXPECT_EQ(sweep::LatencyPercentileNs(Latencies(), 99), 0u);
}

TEST(SweepLatency, MergingAddsTheBucketsNotThePercentiles) {
    // A fast run and a slow one: the merged median is the slow run's
    // fastest requests, not the mean of the two medians.
    const Latencies fast = {{{100, 102, 60}}, 60, 100, 101};
    const Latencies slow = {{{100, 102, 10}, {5000, 5040, 50}}, 60, 100, 5030};
    const Latencies merged = sweep::MergeLatencies({fast, slow, Latencies()});
    ASSERT_EQ(merged.buckets.size(), 2u);
    EXPECT_EQ(merged.buckets[0].count, 70u);
    EXPECT_EQ(merged.buckets[1].count, 50u);
    EXPECT_EQ(merged.requests, 120u);
    EXPECT_EQ(merged.minNs, 100u);
    EXPECT_EQ(merged.maxNs, 5030u);
    EXPECT_EQ(sweep::LatencyPercentileNs(merged, 50), 100u);
    EXPECT_EQ(sweep::LatencyPercentileNs(merged, 90), 5019u);
}

}  // namespace
