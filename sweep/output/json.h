// The sweep as one JSON document: the plan with every setting and where it
// ran, then every point with its statistics and its runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plan/plan.h"
#include "output/results.h"

namespace sweep {

// The settings the plan in the document shows, as the subcommand ran them.
struct PlanSettings {
    std::vector<std::string> arguments;  // the sweep's own command line
    std::string file;                    // the first FILE
    std::vector<std::string> workloads;
    std::vector<int64_t> pageSizes;
    std::vector<int64_t> pagesPerRequest;
    std::vector<int64_t> fileSizes;
    std::vector<std::string> caches;
    int64_t runs = 0;
    int64_t warmup = 0;
    double runTimeoutS = 0;
    double untilCi = 0;  // 0: off
    int64_t maxRuns = 0;
    double maxCv = 0;
    bool latency = false;
    std::string traceDir;
};

struct SweepContext {
    PlanSettings settings;
    std::string program;
    uint64_t seed = 0;
    std::string startedUtc;
    std::string host;
    std::string os;
    std::string filesystem;
    Plan plan;
    int64_t ranks = 1;  // the processes that ran the sweep in concert
};

// One summary as the document holds it (a run's: RunJson).
nlohmann::json SummaryJson(const Summary& summary);

nlohmann::json SweepToJson(const SweepContext& context, const std::vector<PointResult>& results);

// Why json, the JSON of a sweep, is not that of runs (the rows of a CSV):
// a run it lists that is none of them (the same point, round, number, kind
// and start), or a seed that none of them has; empty when it is theirs.
// Read with care: json comes from a file.
std::string OtherSweepsJson(const nlohmann::json& json, const std::vector<RunRecord>& runs);

// The text of the document as the sweep writes it: indented, ending in a
// line break, with any byte that is not UTF-8 replaced.
std::string JsonText(const nlohmann::json& json);

}  // namespace sweep
