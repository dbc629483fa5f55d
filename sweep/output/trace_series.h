// The trace the program writes beside its report when ZUZUZAVEV_TRACE names
// a file, read for the bytes it moved in each interval of its run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "plan/plan.h"
#include "stats/latency.h"

namespace sweep {

// The buckets of a latency histogram as every JSON the sweep reads or
// writes holds them (the program's traces, the sweep's JSON, the messages
// between ranks): [[lower_ns, upper_ns, count], ...].
nlohmann::json BucketsJson(const std::vector<LatencyBucket>& buckets);

// The buckets of such a list; false with why not ("a bucket that is not
// [lower, upper, count]") for anything else.
bool ReadBuckets(const nlohmann::json& json, std::vector<LatencyBucket>* buckets, std::string* reason);

// One direction of a run: the bytes completed in each interval, and the
// durations of its requests.
struct TraceDirection {
    std::string name;  // "reads" or "writes"
    std::vector<double> bytesPerInterval;
    Latencies latencies;
    uint64_t bytes = 0;
};

// The program's flags as its trace names them (sequential, unbuffered,
// write_through, sgio, debug, detailed_debug), each with its value.
using TraceFlags = std::vector<std::pair<std::string, bool>>;

struct TraceSeries {
    std::string path;
    std::string workload;  // as the sweep names it: read, write-unbuffered, random-read, scatter, ...
    std::string file;      // the test file, as the program was given it
    TraceFlags flags;      // those the trace states
    uint64_t requests = 0;  // of every direction together
    uint64_t bytes = 0;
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

// The same for a trace's text, which the error names by path. The text is
// checked before it is taken apart: JSON with nothing after it (not even a
// NUL), no deeper than a trace and with no more values than a trace holds,
// so that the memory the reading takes is bounded whatever the input;
// every number is of its field's type and range.
bool ParseTrace(const std::string& text, const std::string& path, TraceSeries* series, std::string* error);

// What a run of the sweep was, for the trace it left: the point and test
// file the program was given, its report's elapsed time, and its lifetime
// on the trace's clock (from before it started to after it ended).
struct TracedRun {
    Point point;
    std::string file;
    double elapsedS = 0;
    int64_t startNs = 0;
    int64_t endNs = 0;
};

// Why the trace is not that of the run, naming the first field that does
// not match (workload, file, file size, page size, pages per request, a
// flag, directions, requests, bytes, span); empty when it is.
std::string TraceMismatch(const TraceSeries& series, const TracedRun& run);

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
