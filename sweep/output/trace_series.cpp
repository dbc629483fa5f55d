#include "output/trace_series.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "output/output_check.h"

namespace sweep {

namespace {

// The sweep's name of the workload the trace's settings describe.
std::string SweepWorkload(const std::string& traced, const nlohmann::json& settings) {
    const bool unbuffered = settings.value("unbuffered", false);
    if (traced == "sequential-read") return unbuffered ? "read-unbuffered" : "read";
    if (traced == "sequential-write") {
        if (settings.value("write_through", false)) return "write-through";
        return unbuffered ? "write-unbuffered" : "write";
    }
    if (traced == "random-read") return unbuffered ? "random-read-history" : "random-read";
    if (traced == "random-read-write") return "read-write";
    if (traced == "scatter-read") return "scatter";
    if (traced == "gather-write") return "gather";
    return std::string();
}

// Whether the buckets ascend, each with its bounds in order, and hold every
// request once.
bool WholeHistogram(const Latencies& latencies) {
    uint64_t counted = 0;
    uint64_t previous = 0;
    for (const LatencyBucket& bucket : latencies.buckets) {
        if (bucket.upper <= bucket.lower || bucket.lower < previous) return false;
        previous = bucket.upper;
        counted += bucket.count;
    }
    return counted == latencies.requests;
}

bool ReadDirections(const nlohmann::json& trace, TraceSeries* series, std::string* reason) {
    for (const char* name : {"reads", "writes"}) {
        if (!trace.contains(name)) continue;
        const nlohmann::json& counts = trace.at(name).at("bytes_per_interval");
        TraceDirection direction{name, {}, {}};
        const nlohmann::json& durations = trace.at(name).at("duration_ns");
        direction.latencies.requests = trace.at(name).at("requests").get<uint64_t>();
        if (direction.latencies.requests > 0) {
            direction.latencies.minNs = durations.at("min").get<uint64_t>();
            direction.latencies.maxNs = durations.at("max").get<uint64_t>();
        }
        for (const nlohmann::json& bucket : trace.at(name).at("histogram")) {
            direction.latencies.buckets.push_back(
                {bucket.at(0).get<uint64_t>(), bucket.at(1).get<uint64_t>(), bucket.at(2).get<uint64_t>()});
        }
        if (!WholeHistogram(direction.latencies)) {
            *reason = std::string("a histogram of ") + name + " that does not hold its requests in ascending buckets";
            return false;
        }
        for (const nlohmann::json& bytes : counts) {
            const double value = bytes.get<double>();
            if (!(value >= 0) || !std::isfinite(value)) {
                *reason = std::string("a negative or non-finite byte count in ") + name;
                return false;
            }
            direction.bytesPerInterval.push_back(value);
        }
        series->directions.push_back(direction);
    }
    if (series->directions.empty()) *reason = "neither reads nor writes";
    return !series->directions.empty();
}

// Fills series from the document; false with the reason.
bool FromJson(const nlohmann::json& trace, TraceSeries* series, std::string* reason) {
    if (trace.value("format", std::string()) != "zuzuzavev-trace" || trace.value("version", 0) != 1) {
        *reason = "not a zuzuzavev trace of version 1";
        return false;
    }
    const nlohmann::json& settings = trace.at("settings");
    series->workload = SweepWorkload(trace.at("workload").get<std::string>(), settings);
    if (series->workload.empty()) {
        *reason = "an unknown workload";
        return false;
    }
    series->fileSize = settings.at("file_size").get<int64_t>();
    series->pageSize = settings.at("page_size").get<int64_t>();
    series->pagesPerRequest = settings.value("pages_per_request", int64_t{1});
    series->intervalNs = trace.at("interval_ns").get<int64_t>();
    const nlohmann::json& span = trace.at("span");
    series->elapsedNs = span.at("elapsed_ns").get<int64_t>();
    // Its clocks only time the ranks of a sweep together: a trace without
    // them still gives its requests.
    series->span = {span.value("start_monotonic_ns", int64_t{0}), span.value("end_monotonic_ns", int64_t{0}),
                    span.value("start_wall_ns", int64_t{0}), span.value("end_wall_ns", int64_t{0})};
    if (series->intervalNs <= 0 || series->elapsedNs <= 0) {
        *reason = "an interval or a span that is not positive";
        return false;
    }
    return ReadDirections(trace, series, reason);
}

}  // namespace

bool ReadTraceFile(const std::string& path, TraceSeries* series, std::string* error) {
    // As every input: a FIFO or a device is refused, not waited on.
    std::string text;
    if (!ReadInputFile(path, &text, error)) return false;
    const nlohmann::json trace = nlohmann::json::parse(text, nullptr, false);
    *series = TraceSeries();
    series->path = path;
    std::string reason = "not JSON";
    bool ok = false;
    if (!trace.is_discarded() && trace.is_object()) {
        // Missing or mistyped fields throw inside the library's accessors;
        // the sweep reports them as a trace it cannot read.
        try {
            ok = FromJson(trace, series, &reason);
        } catch (const nlohmann::json::exception&) {
            reason = "a field missing or of the wrong type";
        }
    }
    if (!ok) *error = path + ": " + reason;
    return ok;
}

Latencies AllRequests(const TraceSeries& series) {
    std::vector<Latencies> directions;
    for (const TraceDirection& direction : series.directions) directions.push_back(direction.latencies);
    return MergeLatencies(directions);
}

std::vector<double> IntervalThroughputs(const TraceSeries& series, const TraceDirection& direction,
                                        size_t perPoint) {
    std::vector<double> mbPerS;
    const size_t count = direction.bytesPerInterval.size();
    const double width = static_cast<double>(series.intervalNs) * static_cast<double>(perPoint);
    for (size_t first = 0; first < count; first += perPoint) {
        double bytes = 0;
        for (size_t k = first; k < std::min(first + perPoint, count); ++k) bytes += direction.bytesPerInterval[k];
        const double start = static_cast<double>(first) * static_cast<double>(series.intervalNs);
        const double end = std::min(start + width, static_cast<double>(series.elapsedNs));
        const double seconds = std::max(end - start, 1.0) / 1e9;
        mbPerS.push_back(bytes / (1024.0 * 1024.0) / seconds);
    }
    return mbPerS;
}

size_t IntervalsPerPoint(const TraceDirection& direction) {
    constexpr size_t kMostPoints = 400;
    constexpr double kLeastRequestsPerPoint = 8;
    const size_t count = direction.bytesPerInterval.size();
    const double requestsPerInterval =
        count > 0 ? static_cast<double>(direction.latencies.requests) / static_cast<double>(count) : 0;
    size_t perPoint = 1;
    const bool fewRequests = requestsPerInterval > 0;  // a direction without requests has nothing to join
    while (perPoint < count &&
           ((count + perPoint - 1) / perPoint > kMostPoints ||
            (fewRequests && requestsPerInterval * static_cast<double>(perPoint) < kLeastRequestsPerPoint))) {
        perPoint *= 2;
    }
    return perPoint;
}

}  // namespace sweep
