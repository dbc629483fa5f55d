// The best subcommand: the best point of a grid for one workload, found by
// racing the points (race.h) with real runs of the program, recorded in
// the CSV and JSON of run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sweep_run.h"

namespace sweep {

struct BestOptions {
    // The settings best shares with run: file, program, workload (one),
    // page sizes, pages per request, file size (one), cache, seed, run
    // timeout, test-file rules, CSV, JSON, SVG, dry run, quiet.
    RunOptions common;
    bool pageSizesGiven = false;  // else from the system page to 256k
    bool pagesGiven = false;      // else 1..512
    int64_t initialRuns = 1;
    double confidencePercent = 95;
    double tolerancePercent = 3;
    int64_t maxRuns = 0;  // 0: three runs per candidate
    double maxTimeS = 0;  // 0: no limit
};

// The defaults that depend on the workload and the system, filled in, and
// the settings checked: the first error's message, or empty.
std::string CompleteBestOptions(BestOptions* options, int64_t systemPage);

// Runs the search with valid options; returns the exit status (as run's).
int RunBest(const BestOptions& options);

}  // namespace sweep
