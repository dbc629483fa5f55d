// Request latencies as the program's trace gives them: a histogram of
// request durations in buckets of [lower, upper) nanoseconds. Histograms
// of several runs merge by adding their buckets' counts, never by
// averaging percentiles, and a percentile is read from the merged buckets
// by the program's own rule (src/measure/latency_histogram.h).
#pragma once

#include <cstdint>
#include <vector>

namespace sweep {

struct LatencyBucket {
    uint64_t lower = 0;  // ns, inclusive
    uint64_t upper = 0;  // ns, exclusive
    uint64_t count = 0;
};

// The measured run's timed span as its trace gives it: on the host's
// monotonic clock (comparable between processes of one host) and on the
// wall clock, in ns; all 0 when unknown.
struct TimedSpan {
    int64_t startMonotonicNs = 0;
    int64_t endMonotonicNs = 0;
    int64_t startWallNs = 0;
    int64_t endWallNs = 0;
};

struct Latencies {
    std::vector<LatencyBucket> buckets;  // ascending by lower, none empty
    uint64_t requests = 0;
    uint64_t minNs = 0;
    uint64_t maxNs = 0;
};

// The buckets of all, counts added where the bounds are the same; the
// requests summed; the least minimum and the greatest maximum.
Latencies MergeLatencies(const std::vector<Latencies>& all);

// The duration at percent (0..100) of the requests, by the program's rule
// (PercentileRank, BucketDurationNs); 0 when there are none.
uint64_t LatencyPercentileNs(const Latencies& latencies, double percent);

}  // namespace sweep
