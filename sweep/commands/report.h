// The report subcommand: the CSV of a sweep read back, with its JSON and
// kept traces where at hand, written as one HTML page.
#pragma once

#include "plan/options.h"

namespace sweep {

// 0 when written, 1 when the page cannot be written, 2 when an input
// cannot be read or the output is refused.
int RunReport(const ReportOptions& options);

}  // namespace sweep
