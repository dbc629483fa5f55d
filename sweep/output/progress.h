// The sweep's progress on standard error: on a terminal one line kept up to
// date after every run, otherwise one line per finished round.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sweep {

struct Progress {
    size_t runsDone = 0;      // in this sweep (not those resumed)
    size_t runsLeft = 0;      // planned and not made yet
    size_t point = 0;         // from 1: the place of the last run in its round
    std::string label;        // the last run's point, PointLabel
    size_t roundPoints = 0;   // runs in the current round
    int64_t round = 0;
    bool haveLast = false;    // the last run succeeded
    double lastMbPerS = 0;
    double elapsedS = 0;      // since the first run
};

// "round 3, point 2/8 (read 64m/8k cold): 1234.5 MB/s, 0:42 elapsed, about
// 1:10 left"; the
// time left is the mean time of the runs so far times the runs left.
std::string ProgressLine(const Progress& progress);

// m:ss, or h:mm:ss from an hour on; "over 277777777777:00:00" past 1e15 s.
std::string ClockText(double seconds);

}  // namespace sweep
