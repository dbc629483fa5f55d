#include "stats/latency.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace sweep {

Latencies MergeLatencies(const std::vector<Latencies>& all) {
    std::map<std::pair<uint64_t, uint64_t>, uint64_t> counts;
    Latencies merged;
    bool first = true;
    for (const Latencies& one : all) {
        if (one.requests == 0) continue;
        for (const LatencyBucket& bucket : one.buckets) counts[{bucket.lower, bucket.upper}] += bucket.count;
        merged.requests += one.requests;
        merged.minNs = first ? one.minNs : std::min(merged.minNs, one.minNs);
        merged.maxNs = first ? one.maxNs : std::max(merged.maxNs, one.maxNs);
        first = false;
    }
    for (const auto& entry : counts) merged.buckets.push_back({entry.first.first, entry.first.second, entry.second});
    return merged;
}

uint64_t LatencyPercentileNs(const Latencies& latencies, double percent) {
    if (latencies.requests == 0) return 0;
    // The small allowance keeps 99.99 % of 10,000 at rank 9,999 where the
    // binary value of 99.99 would round it up.
    const double exactRank = percent / 100.0 * static_cast<double>(latencies.requests);
    uint64_t rank = static_cast<uint64_t>(std::max(1.0, std::ceil(exactRank - 1e-9)));
    rank = std::min(rank, latencies.requests);
    uint64_t below = 0;
    for (const LatencyBucket& bucket : latencies.buckets) {
        below += bucket.count;
        if (below < rank) continue;
        const uint64_t middle = bucket.lower + (bucket.upper - bucket.lower - 1) / 2;
        return std::min(std::max(middle, latencies.minNs), latencies.maxNs);
    }
    return latencies.maxNs;
}

}  // namespace sweep
