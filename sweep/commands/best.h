// The best subcommand: the best point of a grid for one workload, found by
// racing the points (stats/race.h) with real runs of the program, recorded
// in the CSV and JSON of run.
#pragma once

#include <cstdint>
#include <string>

#include "plan/options.h"

namespace sweep {

// The defaults that depend on the workload and the system, filled in, and
// the settings checked: the first error's message, or empty.
std::string CompleteBestOptions(BestOptions* options, int64_t systemPage);

// Runs the search with valid options; returns the exit status (as run's).
int RunBest(const BestOptions& options);

}  // namespace sweep
