/*
 * Combines the latency histograms of several runs and reads a percentile from one, using the
 * program's own rank and bucket rules. Merging keys buckets by their exact bounds, so buckets
 * whose bounds differ stay apart.
 */
#include "stats/latency.h"

#include <algorithm>
#include <map>
#include <utility>

#include "src/measure/latency_histogram.h"

namespace sweep {

Latencies MergeLatencies(const std::vector<Latencies>& all) {
    // The ordered map keeps the merged buckets ascending by lower bound, then by upper, as
    // Latencies expects.
    std::map<std::pair<uint64_t, uint64_t>, uint64_t> counts;
    Latencies merged;
    bool first = true;
    for (const Latencies& one : all) {
        // Runs with no requests are skipped, so their min and max are left out of the merged
        // range.
        if (one.requests == 0) continue;
        for (const LatencyBucket& bucket : one.buckets) counts[{bucket.lower, bucket.upper}] += bucket.count;
        merged.requests += one.requests;
        // The first counted run seeds min and max instead of being compared with merged's starting
        // values.
        merged.minNs = first ? one.minNs : std::min(merged.minNs, one.minNs);
        merged.maxNs = first ? one.maxNs : std::max(merged.maxNs, one.maxNs);
        first = false;
    }
    for (const auto& entry : counts) merged.buckets.push_back({entry.first.first, entry.first.second, entry.second});
    return merged;
}

uint64_t LatencyPercentileNs(const Latencies& latencies, double percent) {
    if (latencies.requests == 0) return 0;
    // Counts are added bucket by bucket until they reach the rank. That bucket's duration then
    // comes from BucketDurationNs, using the overall min and max.
    const uint64_t rank = PercentileRank(latencies.requests, percent);
    uint64_t below = 0;
    for (const LatencyBucket& bucket : latencies.buckets) {
        below += bucket.count;
        if (below >= rank) return BucketDurationNs(bucket.lower, bucket.upper, latencies.minNs, latencies.maxNs);
    }
    // Reached only when the buckets' counts add up to less than the rank.
    return latencies.maxNs;
}

}  // namespace sweep
