// The trace the program writes beside its report when ZUZUZAVEV_TRACE names
// a file, read for the bytes it moved in each interval of its run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stats/latency.h"

namespace sweep {

// One direction of a run: the bytes completed in each interval, and the
// durations of its requests.
struct TraceDirection {
    std::string name;  // "reads" or "writes"
    std::vector<double> bytesPerInterval;
    Latencies latencies;
};

struct TraceSeries {
    std::string path;
    std::string workload;  // as the sweep names it: read, write-unbuffered, random-read, scatter, ...
    int64_t fileSize = 0;
    int64_t pageSize = 0;
    int64_t pagesPerRequest = 1;
    int64_t intervalNs = 0;
    int64_t elapsedNs = 0;  // of the measured span; the last interval ends with it
    TimedSpan span;
    std::vector<TraceDirection> directions;
};

// Reads the trace at path; false with the reason (the file, and what in it
// is missing or wrong) when it is not a whole trace of a version this
// sweep knows.
bool ReadTraceFile(const std::string& path, TraceSeries* series, std::string* error);

// Every request of the trace: its directions' histograms merged (reads
// and writes together for a read-write run).
Latencies AllRequests(const TraceSeries& series);

// MB/s of each run of perPoint intervals of a direction: their bytes over
// their length (the last is as long as the span left it).
std::vector<double> IntervalThroughputs(const TraceSeries& series, const TraceDirection& direction,
                                        size_t perPoint = 1);

// How many intervals (a power of two) a point of the direction's MB/s
// over time should join. A request's bytes count in the interval it
// completes in, so intervals shorter than a request alternate between
// nothing and a whole request; joined, a point holds at least 8 requests
// on average, and a run at most 400 points.
size_t IntervalsPerPoint(const TraceDirection& direction);

}  // namespace sweep
