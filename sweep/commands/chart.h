// The chart subcommand: a CSV of runs read back and drawn as one SVG.
#pragma once

#include "plan/options.h"

namespace sweep {

// 0 when drawn, 1 when the SVG cannot be written, 2 when the CSV cannot be
// read.
int RunChart(const ChartOptions& options);

}  // namespace sweep
