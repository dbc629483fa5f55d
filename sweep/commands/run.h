// The run subcommand: plans the grid, prepares the test file, makes the
// runs in shuffled rounds, records them and prints what they add up to.
#pragma once

#include "plan/options.h"

namespace sweep {

class World;

// Runs the sweep with valid options; returns the exit status. In a world of
// many ranks every rank calls it with the same options: each runs the plan
// against its own file, rank 0 leads, prints and writes the results, and
// every rank returns the same status.
int RunSweep(const RunOptions& options, World& world);

// The same in a world of this process alone.
int RunSweep(const RunOptions& options);

}  // namespace sweep
