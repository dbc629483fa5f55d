// The trace of a run's requests. When ZUZUZAVEV_TRACE names a file, the
// workload times every request of its timed span into a histogram of
// durations and a series of the bytes completed per interval, and after the
// report the trace is written to that file as a small JSON document.
//
// The trace is set up before the clock starts, in storage of its own that
// exists whether or not it is used, so the request loop never allocates,
// formats or writes: it reads the counter around each request and adds to
// counts. Without the variable it reads no clock at all. The trace knows
// nothing of what the workloads print: it never writes to standard output,
// and a trace that cannot be written is one line on standard error.
#pragma once

#include <cstdint>
#include <cstdio>

#include "measure/latency_histogram.h"
#include "platform/platform.h"
#include "run_settings.h"

// Durations counted into the buckets of latency_histogram.h.
struct LatencyHistogram {
    uint64_t counts[kHistogramBuckets];
    uint64_t requests;
    uint64_t sumNs;
    uint64_t minNs;  // UINT64_MAX until the first request
    uint64_t maxNs;
};

void ClearHistogram(LatencyHistogram* histogram);
void AddDuration(LatencyHistogram* histogram, uint64_t ns);

// The duration at percent (0 < percent <= 100) of the requests, by the
// rule of latency_histogram.h. 0 for an empty histogram.
uint64_t DurationPercentile(const LatencyHistogram& histogram, double percent);

// Bytes completed per interval from the start of the timed span. The slots
// are fixed; a request that completes past the last one merges the slots in
// pairs, doubling the interval, so a run of any length fits in them and a
// run of up to about 4.6 minutes keeps intervals of 67 ms or less.
constexpr int kSeriesSlots = 4096;
constexpr int kFirstIntervalShift = 17;  // 2^17 ns, 131 us

struct ByteSeries {
    uint64_t bytes[kSeriesSlots];
    int intervalShift;  // the interval is 2^intervalShift ns
};

void ClearSeries(ByteSeries* series);
void AddCompletion(ByteSeries* series, uint64_t sinceStartNs, uint64_t bytes);
// Merges the slots in pairs until the interval is at least 2^shift ns.
void WidenSeries(ByteSeries* series, int shift);
// The intervals that cover a span of spanNs: at least one.
int SeriesIntervals(const ByteSeries& series, uint64_t spanNs);
// The least shift, from shift up, whose intervals in the slots cover a span
// of spanNs: the span ends after the last completion (a write's flush and
// close), and the series covers it to its end.
int SpanShift(int shift, uint64_t spanNs);

// Reads and writes are traced apart.
enum class TraceDirection { Read = 0, Write = 1 };

struct RequestStream {
    LatencyHistogram durations;
    ByteSeries completed;
    uint64_t bytes;
    bool used;  // the workload makes requests of this direction
};

struct RequestTrace {
    const char* path;  // the value of ZUZUZAVEV_TRACE
    RunSettings settings;
    WorkloadKind kind;
    int32_t pagesPerRequest;
    double nanosecondsPerTick;
    LONGLONG originTicks;  // a counter reading and the wall clock, read together
    int64_t originWallNs;  // nanoseconds since 1970-01-01 UTC
    LONGLONG spanStartTicks;
    // The reading at the last request's completion, which is the next
    // request's issue: requests follow one another with only the loop's
    // own steps between them, so one reading serves both. 0 before the
    // first request, and always with debug lines, whose printing must not
    // count in the next request.
    LONGLONG lastCompletionTicks;
    RequestStream streams[2];  // by TraceDirection
};

// Sets the trace up for a workload whose requests each move up to
// pagesPerRequest pages, before its clock starts. Null, and nothing to do
// in the loop, when ZUZUZAVEV_TRACE is not set or empty.
RequestTrace* SetUpTrace(const RunSettings& settings, WorkloadKind kind, int32_t pagesPerRequest);

// The timed span's start reading, which the intervals count from.
inline void StartTrace(RequestTrace* trace, const LARGE_INTEGER& start) {
    if (trace != nullptr) trace->spanStartTicks = start.QuadPart;
}

// The counter reading as a request is issued: the last completion's, or
// read now for the first request and with debug lines; 0 without a trace.
inline LONGLONG MarkRequest(const RequestTrace* trace) {
    if (trace == nullptr) return 0;
    if (trace->lastCompletionTicks != 0) return trace->lastCompletionTicks;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Reads the counter as the request issued at `issued` has completed, and
// counts its duration and bytes.
void RecordCompletion(RequestTrace* trace, TraceDirection direction, LONGLONG issued,
                      uint64_t bytes);

inline void RecordRequest(RequestTrace* trace, TraceDirection direction, LONGLONG issued,
                          uint64_t bytes) {
    if (trace != nullptr) RecordCompletion(trace, direction, issued, bytes);
}

// Writes the trace of the span from start to stop as JSON to out, with the
// series of both directions widened to one interval; false when a write
// failed.
bool PrintTrace(FILE* out, RequestTrace* trace, const LARGE_INTEGER& start,
                const LARGE_INTEGER& stop);

// Writes the trace to its file after the report, which it flushes first:
// whole, to a new file beside the path renamed over it, so that the path
// is never opened for writing and a failure leaves it as it was. The test
// file (by any name or link), anything that is not a regular file and a
// link to nothing are refused. A trace that cannot be written is one line
// on standard error. Nothing without a trace.
void WriteTrace(RequestTrace* trace, const LARGE_INTEGER& start, const LARGE_INTEGER& stop);
