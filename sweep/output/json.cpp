/*
 * Writes a sweep as one JSON document and checks such a document, read back, against the runs of a
 * CSV. SweepToJson builds "plan" from the settings and the context. It then adds one entry per
 * point with its status, throughput and request-rate summaries, storage and re-read shares, each
 * run through RunJson, and latency figures. Values that are not known become null instead of being
 * left out, except the latency fields. OtherSweepsJson keys every CSV run by point, round, number,
 * kind and start, then requires the document's seed to be one of the runs' seeds and each run it
 * lists to have a matching key. It returns the first mismatch as text. JsonText serializes the
 * result.
 */
#include "output/json.h"

#include <set>
#include <type_traits>

#include "output/run_columns.h"
#include "output/storage_notes.h"
#include "output/trace_series.h"

namespace sweep {

namespace {

// "cold", or "cold,warm" for a sweep of both.
std::string JoinedCaches(const std::vector<std::string>& caches) {
    std::string joined;
    // An empty list gives "".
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
    // runs is the number of measured runs whose histograms were merged, as counted by
    // MergedLatency.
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
    // An empty summary holds only its count, so readers see no median or interval made from
    // nothing.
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
        // A negative share means the runs or the workload cannot tell, and is written as null.
        entry["storage_read_share"] = fromStorage < 0 ? nlohmann::json(nullptr) : nlohmann::json(fromStorage);
        const double reRead = ReReadShare(result.point);
        entry["re_read_share"] = reRead < 0 ? nlohmann::json(nullptr) : nlohmann::json(reRead);
        nlohmann::json runs = nlohmann::json::array();
        for (const RunRecord& run : result.runs) runs.push_back(RunJson(run));
        entry["runs"] = runs;
        size_t merged = 0;
        const Latencies latency = MergedLatency(result, &merged);
        // The latency key is left out entirely when no run contributed a histogram.
        if (merged > 0) entry["latency"] = LatencyJson(latency, merged);
        // The runs' own p50 and p99 with the interval of their median: the
        // merged histogram above has no spread across runs.
        const std::vector<double> p50s = MeasuredLatencies(result, &RunLatency::p50Us);
        // Without any per-run p50 there is no latency_of_runs at all; the p99 summary is only made
        // when p50s exist.
        if (!p50s.empty()) {
            entry["latency_of_runs"] = {{"p50_us", SummaryJson(Summarize(p50s))},
                                        {"p99_us", SummaryJson(Summarize(MeasuredLatencies(result, &RunLatency::p99Us)))}};
        }
        points.push_back(entry);
    }
    return {{"format_version", kFormatVersion}, {"throughput_unit", "MB/s (1 MB = 1,048,576 bytes)"},
            {"plan", plan}, {"points", points}};
}

namespace {

// What tells one run from another in the JSON of a sweep and in its CSV.
std::string RunKey(const std::string& workload, int64_t pageSize, int64_t pagesPerRequest, int64_t fileSize,
                   const std::string& cache, int64_t round, int64_t run, bool warmup, const std::string& started) {
    // For workload "w", page 4096, 1 page per request, file 1048576, cache "cold", round 0, run 3,
    // not a warm-up, started S, the key is "w/4096/1/1048576/cold/0/3/measured/S".
    return workload + "/" + std::to_string(pageSize) + "/" + std::to_string(pagesPerRequest) + "/" +
           std::to_string(fileSize) + "/" + cache + "/" + std::to_string(round) + "/" + std::to_string(run) + "/" +
           (warmup ? "warmup" : "measured") + "/" + started;
}

// json's field name when it is of the type asked for, else fallback.
template <typename Value>
Value FieldOf(const nlohmann::json& json, const char* name, const Value& fallback) {
    if (!json.is_object()) return fallback;
    const auto found = json.find(name);
    if (found == json.end()) return fallback;
    if constexpr (std::is_same_v<Value, std::string>) {
        return found->is_string() ? found->get<std::string>() : fallback;
    } else {
        // Only integer JSON numbers count, so 4096.0 or "4096" fall back to -1, and that -1 enters
        // the key instead.
        return found->is_number_integer() ? found->get<Value>() : fallback;
    }
}

}  // namespace

std::string OtherSweepsJson(const nlohmann::json& json, const std::vector<RunRecord>& runs) {
    if (!json.is_object()) return "it is not the JSON of a sweep";
    std::set<std::string> rows;
    std::set<std::string> seeds;
    for (const RunRecord& run : runs) {
        const Point& p = run.point;
        rows.insert(RunKey(p.workload, p.pageSize, p.pagesPerRequest, p.fileSize, p.cache, run.round, run.run,
                           run.warmup, run.startedUtc));
        seeds.insert(run.seed);
    }
    const nlohmann::json plan = json.is_object() ? json.value("plan", nlohmann::json()) : nlohmann::json();
    const auto seed = plan.is_object() ? plan.find("seed") : plan.end();
    // The seed must be an unsigned JSON integer; its decimal text is compared with the runs' seed
    // strings, so 42 must appear as "42". With no runs, every seed fails here.
    if (seed == plan.end() || !seed->is_number_unsigned() || seeds.count(std::to_string(seed->get<uint64_t>())) == 0) {
        // dump shows the value as found, so a string seed appears quoted.
        return "its seed " + (seed == plan.end() ? std::string("(none)") : seed->dump()) + " is none of the runs'";
    }
    const nlohmann::json points = json.value("points", nlohmann::json());
    for (const nlohmann::json& point : points.is_array() ? points : nlohmann::json::array()) {
        const nlohmann::json listed = point.is_object() ? point.value("runs", nlohmann::json()) : nlohmann::json();
        for (const nlohmann::json& run : listed.is_array() ? listed : nlohmann::json::array()) {
            const std::string key = RunKey(
                FieldOf<std::string>(point, "workload", ""), FieldOf<int64_t>(point, "page_size", -1),
                FieldOf<int64_t>(point, "pages_per_request", -1), FieldOf<int64_t>(point, "file_size", -1),
                FieldOf<std::string>(point, "cache", ""), FieldOf<int64_t>(run, "round", -1),
                FieldOf<int64_t>(run, "run", -1), FieldOf<std::string>(run, "kind", "") == "warmup",
                FieldOf<std::string>(run, "started_utc", ""));
            // The check runs one way only: CSV runs that the document does not list are not
            // reported.
            if (rows.count(key) == 0) {
                return "it lists a run that is none of the CSV's (" + FieldOf<std::string>(point, "workload", "?") +
                       ", page size " + std::to_string(FieldOf<int64_t>(point, "page_size", -1)) + ", round " +
                       std::to_string(FieldOf<int64_t>(run, "round", -1)) + ", started " +
                       FieldOf<std::string>(run, "started_utc", "?") + ")";
            }
        }
    }
    return std::string();
}

std::string JsonText(const nlohmann::json& json) {
    // Two-space indent and no ASCII escaping; with error_handler_t::replace, invalid UTF-8 becomes
    // U+FFFD instead of the dump throwing.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace sweep
