// Reads one run's result from the program's standard output: the two
// report lines, or the first error line, and whether the figures can be
// trusted.
#pragma once

#include <cstdint>
#include <string>

#include "stats/run_outcome.h"

namespace sweep {

// error, when not ok: the program's first error line, or why no report
// was found.
struct ParsedReport : RunOutcome {
    bool programError = false;  // error is a line the program printed
};

// A run is good when its output has no error line ("ERROR: ..." or
// "*** ERROR: ...") and holds a whole throughput line ("... Throughput: %f
// MB/Sec.") followed by a whole elapsed-time line ("Elapsed time: %f
// Secs"), both ended by a line break. Line ends may be LF or CR LF. Its
// figures are trusted only when both are plain decimals (as %f prints
// them: no sign, exponent, hex, inf or nan) above zero, and MB/s x seconds
// comes to bytes (what the run was to move; an MB is 2^20 bytes) within
// the rounding of the printed digits, at no more than 1 TiB/s (1,048,576
// MB/s: faster than storage or memory moves bytes through one thread; see
// kMostMbPerS in the .cpp). The throughput line is of kind
// ("Read", "Write" or "Read/Write": what the workload asked for prints):
// a report of another kind, of a write for a read run say, fails the run.
ParsedReport ParseReport(const std::string& output, int64_t bytes, const std::string& kind);

// The line the program prints when it could not write its trace
// ("WARNING: The trace could not be written to ..."), with the reason;
// empty when it printed none.
std::string TraceWarning(const std::string& output);

}  // namespace sweep
