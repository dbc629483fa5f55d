// What best says of its race: the progress line, the answer in words for
// standard output, the JSON of run with the answer added and the race's
// marks on the chart. Knows nothing of how the runs were made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "output/chart.h"
#include "output/json.h"
#include "output/results.h"
#include "plan/options.h"
#include "plan/plan.h"
#include "stats/race.h"

namespace sweep {

// The memory a request of point takes: its page size times its pages.
int64_t MemoryOfRequest(const Point& point);

// "scatter 64k/16kx4 (64.0 KiB a request)".
std::string CandidateLine(const Point& point);

// The progress of the race on the console: the round, the leader and what
// was spent.
std::string ProgressText(const RaceProgress& p, const std::vector<PointResult>& results, double elapsedS,
                         const std::string& metric);

// The answer in words, for standard output: why the race stopped, the
// winner and its equals or the undecided, what the search spent against
// the full grid, and the noise of one run.
std::string AnswerText(const RaceOutcome& race, const std::vector<PointResult>& results, const RaceOptions& options,
                       double elapsedS, const std::string& metric);

// The JSON of run with best's answer: each point's part in the race, the
// search and the winner.
nlohmann::json BestJson(const SweepContext& context, const std::vector<PointResult>& results,
                        const RaceOutcome& outcome, const BestOptions& options, int64_t maxRuns);

// The race's outcome for the chart: the winner, those left equal or
// undecided, the dropped and the round they left in.
ChartStyle ChartOfRace(const RaceOutcome& race, const std::vector<PointResult>& results);

}  // namespace sweep
