// The best subcommand: the best point of a grid for one workload, found by
// racing the points (stats/race.h) with real runs of the program made by
// the engine, recorded in the CSV and JSON of run.
#pragma once

#include "plan/options.h"

namespace sweep {

// Runs the search with valid options; returns the exit status (as run's).
int RunBest(const BestOptions& options);

}  // namespace sweep
