// The layout of a request-latency histogram and the rule a percentile is
// read from one by. The program's trace counts durations into this layout
// and prints its percentiles by this rule; the sweep, which reads the
// traces' buckets back and merges those of several runs, reads its
// percentiles by the same rule, so that the two agree to the nanosecond.
// Standard C++ only, no state and nothing to link: both include it.
#pragma once

#include <cmath>
#include <cstdint>

// Request durations in nanoseconds, log-linear: one bucket per nanosecond
// below kExactBelowNs; above it each doubling is split into kSubBuckets
// equal buckets, so a bucket is at most 1/128 (0.78 %) of its lower bound
// wide, and its middle within half that of any duration in it. The
// buckets end at kHistogramTopNs (about 1,100 s); the last one also holds
// every longer duration.
constexpr int kSubBucketBits = 7;
constexpr uint64_t kSubBuckets = uint64_t{1} << kSubBucketBits;
constexpr uint64_t kExactBelowNs = 2 * kSubBuckets;
constexpr int kFirstSplitDoubling = kSubBucketBits + 1;  // 2^8 ns = kExactBelowNs
constexpr int kTopDoubling = 40;
constexpr uint64_t kHistogramTopNs = uint64_t{1} << kTopDoubling;
constexpr int kHistogramBuckets =
    static_cast<int>(kExactBelowNs + (kTopDoubling - kFirstSplitDoubling) * kSubBuckets);

// The bucket of a duration.
inline int HistogramBucket(uint64_t ns) {
    if (ns < kExactBelowNs) return static_cast<int>(ns);
    if (ns >= kHistogramTopNs) return kHistogramBuckets - 1;
    const int doubling = 63 - __builtin_clzll(ns);
    const uint64_t subBucket = (ns >> (doubling - kSubBucketBits)) - kSubBuckets;
    return static_cast<int>(kExactBelowNs +
                            static_cast<uint64_t>(doubling - kFirstSplitDoubling) * kSubBuckets +
                            subBucket);
}

// The bounds of a bucket: lower inclusive, upper exclusive.
inline uint64_t BucketLowerNs(int bucket) {
    const uint64_t index = static_cast<uint64_t>(bucket);
    if (index < kExactBelowNs) return index;
    const uint64_t split = index - kExactBelowNs;
    const int doubling = kFirstSplitDoubling + static_cast<int>(split / kSubBuckets);
    return (kSubBuckets + split % kSubBuckets) << (doubling - kSubBucketBits);
}

inline uint64_t BucketUpperNs(int bucket) {
    if (static_cast<uint64_t>(bucket) < kExactBelowNs) return static_cast<uint64_t>(bucket) + 1;
    const uint64_t split = static_cast<uint64_t>(bucket) - kExactBelowNs;
    const int doubling = kFirstSplitDoubling + static_cast<int>(split / kSubBuckets);
    return BucketLowerNs(bucket) + (uint64_t{1} << (doubling - kSubBucketBits));
}

// The percentile rule, by nearest rank: the duration at percent (0..100)
// of requests is that of the request of rank ceil(percent / 100 x
// requests), at least 1 and at most requests; requests must be above 0.
inline uint64_t PercentileRank(uint64_t requests, double percent) {
    // The small allowance keeps 99.99 % of 10,000 at rank 9,999 where the
    // binary value of 99.99 would round it up.
    const double rank = std::ceil(percent / 100.0 * static_cast<double>(requests) - 1e-9);
    if (!(rank >= 1)) return 1;
    if (rank >= static_cast<double>(requests)) return requests;
    return static_cast<uint64_t>(rank);
}

// The duration the bucket [lowerNs, upperNs) that holds that request
// stands for: its middle, kept within the exact minimum and maximum of all
// the requests, so that a percentile never lies outside what was measured.
inline uint64_t BucketDurationNs(uint64_t lowerNs, uint64_t upperNs, uint64_t minNs, uint64_t maxNs) {
    uint64_t middle = lowerNs + (upperNs - lowerNs - 1) / 2;
    if (middle < minNs) middle = minNs;
    if (middle > maxNs) middle = maxNs;
    return middle;
}
