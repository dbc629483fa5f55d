/*
 * Turns the sweep's progress into one line of text. ProgressLine names the round, the point and
 * its label, and the last run's MB/s or "failed". It then adds the elapsed time and, once a run is
 * done, an estimate of the time left. ClockText writes both times as m:ss, or as h:mm:ss from an
 * hour on.
 */
#include "output/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sweep {

std::string ClockText(double seconds) {
    // Past this a count of seconds would wrap in a long long; no sweep's
    // time comes near it, only a sum of estimates might.
    constexpr double kMostShown = 1e15;
    if (seconds > kMostShown) return "over 277777777777:00:00";
    // Negative times show as 0:00. For example, 3725.4 s rounds to 3725, which at an hour or more
    // prints 1:02:05.
    const long long whole = std::llround(std::max(0.0, seconds));
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

std::string ProgressLine(const Progress& progress) {
    std::string line = "round " + std::to_string(progress.round) + ", point " + std::to_string(progress.point) + "/" +
                       std::to_string(progress.roundPoints) +
                       (progress.label.empty() ? std::string() : " (" + progress.label + ")") + ": ";
    if (progress.haveLast) {
        char mb[64];
        std::snprintf(mb, sizeof mb, "%.1f MB/s", progress.lastMbPerS);
        line += mb;
    } else {
        line += "failed";
    }
    line += ", " + ClockText(progress.elapsedS) + " elapsed";
    if (progress.runsDone > 0) {
        // The estimate is made only after a run is done, so the division is never by zero. For
        // example, 60 s over 4 runs with 6 left gives 90 s, shown as 1:30.
        const double left = progress.elapsedS / static_cast<double>(progress.runsDone) * static_cast<double>(progress.runsLeft);
        line += ", about " + ClockText(left) + " left";
    }
    return line;
}

}  // namespace sweep
