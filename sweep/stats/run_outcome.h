// What one run of the program came to: the figures of its report, or why
// it has none. One description from the report read to the row written:
// the report's reader, the run's result and the run's record all hold it.
#pragma once

#include <string>

namespace sweep {

struct RunOutcome {
    bool ok = false;
    double mbPerS = 0;    // MB/s (an MB is 2^20 bytes), as the program reported it; 0 when not ok
    double elapsedS = 0;  // seconds, likewise
    std::string error;    // when not ok: the program's first error line, or why the run failed
};

}  // namespace sweep
