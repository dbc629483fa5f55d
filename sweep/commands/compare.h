// The compare subcommand: two CSVs of runs read back, compared point by
// point, the report printed and, when asked, written as CSV.
#pragma once

#include "plan/options.h"

namespace sweep {

// 0 when done, 1 when the --csv file cannot be written, 2 when a CSV
// cannot be read.
int RunCompare(const CompareOptions& options);

}  // namespace sweep
