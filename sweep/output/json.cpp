#include "output/json.h"

#include "output/output_check.h"
#include "output/run_columns.h"
#include "output/storage_notes.h"
#include "output/trace_series.h"

namespace sweep {

namespace {

// "cold", or "cold,warm" for a sweep of both.
std::string JoinedCaches(const std::vector<std::string>& caches) {
    std::string joined;
    for (const std::string& cache : caches) joined += (joined.empty() ? "" : ",") + cache;
    return joined;
}

nlohmann::json PointJson(const Point& point) {
    return {{"workload", point.workload},
            {"page_size", point.pageSize},
            {"pages_per_request", point.pagesPerRequest},
            {"file_size", point.fileSize},
            {"cache", point.cache},
            {"file", point.file},
            {"program", point.program}};
}

// A point's requests over its measured runs: the merged histogram
// ([lower, upper) in ns, count) and the percentiles read from it.
nlohmann::json LatencyJson(const Latencies& merged, size_t runs) {
    return {{"runs", runs},
            {"requests", merged.requests},
            {"min_ns", merged.minNs},
            {"p50_ns", LatencyPercentileNs(merged, 50)},
            {"p90_ns", LatencyPercentileNs(merged, 90)},
            {"p99_ns", LatencyPercentileNs(merged, 99)},
            {"p99_9_ns", LatencyPercentileNs(merged, 99.9)},
            {"p99_99_ns", LatencyPercentileNs(merged, 99.99)},
            {"max_ns", merged.maxNs},
            {"histogram", BucketsJson(merged.buckets)}};
}

}  // namespace

nlohmann::json SummaryJson(const Summary& s) {
    if (s.count == 0) return {{"count", 0}};
    return {{"count", s.count},       {"median", s.median}, {"min", s.min},         {"max", s.max},
            {"mean", s.mean},         {"cv_percent", HasCv(s) ? nlohmann::json(s.cvPercent) : nlohmann::json(nullptr)},
            {"ci_low", s.ciLow},      {"ci_high", s.ciHigh},       {"ci_level", s.ciLevel}};
}

nlohmann::json SweepToJson(const SweepContext& context, const std::vector<PointResult>& results) {
    const PlanSettings& o = context.settings;
    nlohmann::json leftOut = nlohmann::json::array();
    for (const LeftOutPoint& left : context.plan.leftOut) {
        nlohmann::json entry = PointJson(left.point);
        entry["note"] = left.note;
        leftOut.push_back(entry);
    }
    nlohmann::json plan = {{"command_line", o.arguments},
                           {"file", o.file},
                           {"program", context.program},
                           {"host", context.host},
                           {"os", context.os},
                           {"filesystem", context.filesystem},
                           {"started_utc", context.startedUtc},
                           {"workloads", o.workloads},
                           {"page_sizes", o.pageSizes},
                           {"pages_per_request", o.pagesPerRequest},
                           {"file_sizes", o.fileSizes},
                           {"cache", JoinedCaches(o.caches)},
                           {"runs", o.runs},
                           {"warmup", o.warmup},
                           {"seed", context.seed},
                           {"ranks", context.ranks},
                           {"run_timeout_s", o.runTimeoutS},
                           {"points", context.plan.points.size()},
                           {"left_out", leftOut}};
    plan["until_ci_percent"] = o.untilCi > 0 ? nlohmann::json(o.untilCi) : nlohmann::json(nullptr);
    // No sweep stops on the runs' CV any more (--until-cv means --until-ci):
    // the field stays for readers of earlier documents, always null.
    plan["until_cv_percent"] = nullptr;
    plan["max_runs"] = o.untilCi > 0 ? nlohmann::json(o.maxRuns) : nlohmann::json(nullptr);
    plan["max_cv_percent"] = o.maxCv;
    plan["latency"] = o.latency;
    plan["trace_dir"] = o.traceDir.empty() ? nlohmann::json(nullptr) : nlohmann::json(o.traceDir);
    nlohmann::json points = nlohmann::json::array();
    for (const PointResult& result : results) {
        nlohmann::json entry = PointJson(result.point);
        entry["status"] = PointStatusKey(result);
        entry["first_error"] = result.firstError;
        entry["statistics"] = SummaryJson(result.summary);
        entry["iops_statistics"] = SummaryJson(Summarize(MeasuredRequestRates(result)));
        // Null where the runs or the workload do not tell.
        const double fromStorage = StorageReadShare(result);
        entry["storage_read_share"] = fromStorage < 0 ? nlohmann::json(nullptr) : nlohmann::json(fromStorage);
        const double reRead = ReReadShare(result.point);
        entry["re_read_share"] = reRead < 0 ? nlohmann::json(nullptr) : nlohmann::json(reRead);
        nlohmann::json runs = nlohmann::json::array();
        for (const RunRecord& run : result.runs) runs.push_back(RunJson(run));
        entry["runs"] = runs;
        size_t merged = 0;
        const Latencies latency = MergedLatency(result, &merged);
        if (merged > 0) entry["latency"] = LatencyJson(latency, merged);
        // The runs' own p50 and p99 with the interval of their median: the
        // merged histogram above has no spread across runs.
        const std::vector<double> p50s = MeasuredLatencies(result, &RunLatency::p50Us);
        if (!p50s.empty()) {
            entry["latency_of_runs"] = {{"p50_us", SummaryJson(Summarize(p50s))},
                                        {"p99_us", SummaryJson(Summarize(MeasuredLatencies(result, &RunLatency::p99Us)))}};
        }
        points.push_back(entry);
    }
    return {{"format_version", kFormatVersion}, {"throughput_unit", "MB/s (1 MB = 1,048,576 bytes)"},
            {"plan", plan}, {"points", points}};
}

bool WriteJsonFile(const std::string& path, const nlohmann::json& json, std::string* error) {
    return WriteWholeFile(path, json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", error);
}

}  // namespace sweep
