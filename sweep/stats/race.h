// The search for the best point of a grid by racing: every candidate gets a
// first run, and from then on the runs go where the answer is still open.
// A candidate is dropped only when the data says, with the confidence
// asked for, that it is slower than the leader. The race knows nothing of
// processes or files: it is given a function that makes one run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stats/race_state.h"

namespace sweep {

// What one run gave.
struct RaceSample {
    bool ok = false;
    double value = 0;          // what the race seeks the highest of: MB/s, or 1e6 / µs for a latency
    double seconds = 0;        // the time the run took, all of it (counts against --max-time)
    bool interrupted = false;  // the user stopped the search: the run does not count
};

// Makes one run of candidate (an index) in round (from 1).
using RaceRunner = std::function<RaceSample(size_t candidate, int64_t round)>;

// "one candidate left", "all left within the tolerance", ...
std::string StopReasonText(StopReason reason);
// "one-left", "within-tolerance", "max-runs", "max-time", "interrupted", "all-failed"
std::string StopReasonKey(StopReason reason);

// The state after each run, for the progress line.
struct RaceProgress {
    int64_t round = 0;
    size_t point = 0;          // from 1: the place of the run in its round
    size_t roundPoints = 0;
    size_t left = 0;           // candidates still in the race
    size_t leader = 0;         // index, valid when haveLeader
    bool haveLeader = false;
    double leaderMedian = 0;
    int64_t runs = 0;          // made so far
    double seconds = 0;        // the time the runs took so far
    bool roundEnded = false;
};
using RaceObserver = std::function<void(const RaceProgress&)>;

// Races the candidates, each with the memory its requests take (page size
// x pages): among those left at the end that are shown, with the
// confidence asked for, to be within the tolerance of the best median, the
// one with the least memory wins (the faster on a tie).
RaceOutcome Race(const std::vector<int64_t>& memory, const RaceOptions& options, const RaceRunner& runner,
                 const RaceObserver& observer = RaceObserver());

}  // namespace sweep
