// The trace's histogram of durations and its series of bytes over time, on
// hand values.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "measure/trace.h"

namespace {

TEST(TraceHistogram, BucketsOfHandValues) {
    struct Case {
        uint64_t ns;
        uint64_t lower;
        uint64_t upper;
    };
    const std::vector<Case> cases = {
        {0, 0, 1},
        {10, 10, 11},
        {255, 255, 256},
        {256, 256, 258},  // the first split doubling: buckets of 2 ns
        {511, 510, 512},
        {512, 512, 516},
        {1000, 1000, 1004},
        {100000000000, 99857989632, 100394860544},  // 100 s, in a bucket of 2^29 ns
        {kHistogramTopNs - 1, kHistogramTopNs - (uint64_t{1} << 32), kHistogramTopNs},
    };
    for (const Case& c : cases) {
        const int bucket = HistogramBucket(c.ns);
        EXPECT_EQ(BucketLowerNs(bucket), c.lower) << c.ns;
        EXPECT_EQ(BucketUpperNs(bucket), c.upper) << c.ns;
    }
    EXPECT_EQ(HistogramBucket(kHistogramTopNs), kHistogramBuckets - 1);
    EXPECT_EQ(HistogramBucket(UINT64_MAX), kHistogramBuckets - 1);
}

TEST(TraceHistogram, BucketsTileTheRangeWithinOnePercent) {
    EXPECT_EQ(BucketLowerNs(0), 0u);
    EXPECT_EQ(BucketUpperNs(kHistogramBuckets - 1), kHistogramTopNs);
    for (int i = 0; i < kHistogramBuckets; ++i) {
        const uint64_t lower = BucketLowerNs(i);
        const uint64_t upper = BucketUpperNs(i);
        ASSERT_LT(lower, upper) << i;
        if (i > 0) {
            ASSERT_EQ(BucketUpperNs(i - 1), lower) << i;
        }
        ASSERT_EQ(HistogramBucket(lower), i);
        ASSERT_EQ(HistogramBucket(upper - 1), i);
        // The value a percentile reports for the bucket, against both of
        // its ends.
        LatencyHistogram one;
        ClearHistogram(&one);
        AddDuration(&one, lower);
        AddDuration(&one, upper - 1);
        one.minNs = 0;
        one.maxNs = UINT64_MAX;
        const double reported = static_cast<double>(DurationPercentile(one, 50));
        for (const uint64_t end : {lower, upper - 1}) {
            if (end == 0) continue;
            ASSERT_LE(std::abs(reported - static_cast<double>(end)) / static_cast<double>(end), 0.01)
                << "bucket " << i << " at " << end;
        }
    }
}

TEST(TraceHistogram, PercentilesOfHandValues) {
    LatencyHistogram histogram;
    ClearHistogram(&histogram);
    EXPECT_EQ(DurationPercentile(histogram, 50), 0u);
    // 1 to 10,000 ns, one request each.
    for (uint64_t ns = 1; ns <= 10000; ++ns) AddDuration(&histogram, ns);
    struct Case {
        double percent;
        uint64_t exact;  // the duration of nearest rank
    };
    for (const Case c : {Case{50, 5000}, Case{90, 9000}, Case{99, 9900}, Case{99.9, 9990},
                         Case{99.99, 9999}, Case{100, 10000}}) {
        const double reported = static_cast<double>(DurationPercentile(histogram, c.percent));
        EXPECT_NEAR(reported, static_cast<double>(c.exact), 0.01 * static_cast<double>(c.exact))
            << c.percent;
    }
    EXPECT_EQ(histogram.requests, 10000u);
    EXPECT_EQ(histogram.minNs, 1u);
    EXPECT_EQ(histogram.maxNs, 10000u);
    EXPECT_EQ(histogram.sumNs, 50005000u);
}

TEST(TraceHistogram, ATailOfOneRequestInAHundredAndTheExactExtremes) {
    LatencyHistogram histogram;
    ClearHistogram(&histogram);
    for (int i = 1; i <= 1000; ++i) AddDuration(&histogram, i % 100 == 0 ? 20000123 : 1500);
    // The middle of the bucket [1496, 1504) is 1499, held to the exact minimum.
    EXPECT_EQ(DurationPercentile(histogram, 50), 1500u);
    EXPECT_EQ(DurationPercentile(histogram, 99), 1500u);  // rank 990: the last fast one
    // Rank 999, in the bucket [19922944, 20054016): its middle.
    EXPECT_EQ(DurationPercentile(histogram, 99.9), 19988479u);
    EXPECT_EQ(histogram.minNs, 1500u);
    EXPECT_EQ(histogram.maxNs, 20000123u);

    // One request at the bottom of its bucket: the middle, 1499, held to
    // the exact maximum.
    ClearHistogram(&histogram);
    AddDuration(&histogram, 1496);
    EXPECT_EQ(DurationPercentile(histogram, 50), 1496u);
}

TEST(TraceSeries, CompletionsFillTheirIntervalsAndWidenPastTheLast) {
    ByteSeries series;
    ClearSeries(&series);
    const uint64_t interval = uint64_t{1} << kFirstIntervalShift;
    AddCompletion(&series, 0, 1);
    AddCompletion(&series, interval - 1, 2);
    AddCompletion(&series, interval, 4);
    AddCompletion(&series, 3 * interval, 8);
    EXPECT_EQ(series.bytes[0], 3u);
    EXPECT_EQ(series.bytes[1], 4u);
    EXPECT_EQ(series.bytes[3], 8u);
    EXPECT_EQ(SeriesIntervals(series, 3 * interval + 5), 4);

    // Past the last slot: the interval doubles and the slots merge in pairs.
    AddCompletion(&series, kSeriesSlots * interval, 16);
    EXPECT_EQ(series.intervalShift, kFirstIntervalShift + 1);
    EXPECT_EQ(series.bytes[0], 7u);
    EXPECT_EQ(series.bytes[1], 8u);
    EXPECT_EQ(series.bytes[kSeriesSlots / 2], 16u);
    uint64_t total = 0;
    for (const uint64_t bytes : series.bytes) total += bytes;
    EXPECT_EQ(total, 31u);

    // Far past: as many doublings as it takes, at once.
    AddCompletion(&series, 1000 * kSeriesSlots * interval, 32);
    EXPECT_EQ(series.intervalShift, kFirstIntervalShift + 10);
    EXPECT_EQ(series.bytes[0], 15u);
    EXPECT_EQ(series.bytes[kSeriesSlots >> 10], 16u);
    EXPECT_EQ(series.bytes[1000 * kSeriesSlots >> 10], 32u);
    EXPECT_EQ(SeriesIntervals(series, UINT64_MAX), kSeriesSlots);

    // A span that ends past the slots after the last completion (a write's
    // flush) widens the interval until the series covers it.
    const uint64_t wide = uint64_t{1} << (kFirstIntervalShift + 10);
    EXPECT_EQ(SpanShift(series.intervalShift, kSeriesSlots * wide - 1), kFirstIntervalShift + 10);
    EXPECT_EQ(SpanShift(series.intervalShift, kSeriesSlots * wide), kFirstIntervalShift + 11);
    EXPECT_EQ(SpanShift(kFirstIntervalShift, 0), kFirstIntervalShift);
    EXPECT_EQ(SpanShift(kFirstIntervalShift, UINT64_MAX), 64 - 12);

    WidenSeries(&series, kFirstIntervalShift + 12);
    EXPECT_EQ(series.intervalShift, kFirstIntervalShift + 12);
    EXPECT_EQ(series.bytes[0], 15u);
    EXPECT_EQ(series.bytes[1], 16u);
    EXPECT_EQ(series.bytes[1000], 32u);
}

}  // namespace
