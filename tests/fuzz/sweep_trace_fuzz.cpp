// Fuzz target for the reader of the program's traces and what the sweep
// makes of one: a trace is refused with a reason or read whole, in memory
// bounded by a trace's size (run with -malloc_limit_mb), and what is read
// gives finite latencies and MB/s, and a verdict on whether it is a run's.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "require.h"

#include "output/results.h"
#include "output/trace_series.h"
#include "stats/latency.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sweep::TraceSeries series;
    std::string error;
    if (!sweep::ParseTrace(text, "fuzz.json", &series, &error)) {
        Require(error.rfind("fuzz.json: ", 0) == 0);
        return 0;
    }
    Require(!series.directions.empty() && series.intervalNs > 0 && series.elapsedNs > 0);
    const sweep::Latencies all = sweep::AllRequests(series);
    const sweep::RunLatency latency = sweep::LatencyOfHistogram(all);
    Require(latency.measured == (all.requests > 0));
    Require(!latency.measured || (latency.p50Us <= latency.p99Us && std::isfinite(latency.maxUs)));
    for (const sweep::TraceDirection& direction : series.directions) {
        const size_t perPoint = sweep::IntervalsPerPoint(direction);
        Require(perPoint >= 1);
        for (double mbPerS : sweep::IntervalThroughputs(series, direction, perPoint)) {
            Require(mbPerS >= 0 && !std::isnan(mbPerS));
        }
    }
    sweep::TracedRun run;
    run.point.workload = "read";
    run.point.fileSize = 1 << 20;
    run.point.pageSize = 8192;
    run.file = "t.dat";
    run.elapsedS = 0.01;
    run.startNs = 4900000000;
    run.endNs = 5100000000;
    const std::string mismatch = sweep::TraceMismatch(series, run);
    Require(mismatch.empty() || mismatch.rfind("fuzz.json is not the trace of this run: ", 0) == 0);
    return 0;
}
