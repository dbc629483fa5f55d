// The sweep as one JSON document: the plan with every setting and where it
// ran, then every point with its statistics and its runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plan/plan.h"
#include "output/results.h"
#include "plan/options.h"

namespace sweep {

struct SweepContext {
    RunOptions options;  // as given, lists read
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

// Writes json to path whole (WriteWholeFile), "-" standard output; false
// with the reason.
bool WriteJsonFile(const std::string& path, const nlohmann::json& json, std::string* error);

}  // namespace sweep
