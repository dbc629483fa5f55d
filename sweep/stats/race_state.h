// What the race knows: its options, the record of each candidate, the noise
// it has measured, and the outcome it ends with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sweep {

struct RaceOptions {
    int64_t initialRuns = 1;    // runs every candidate gets before any is dropped
    double confidence = 0.95;   // of each drop: that the dropped one is slower than the leader
    double tolerance = 0.03;    // candidates closer than this share are equal
    int64_t maxRuns = 0;        // runs in all; 0: no limit
    double maxTimeS = 0;        // seconds of runs in all; 0: no limit
    uint64_t seed = 0;          // of the shuffled order of each round
    int64_t gridRunsPerPoint = 6;  // of the full grid the search's cost is told against
};

struct CandidateRecord {
    std::vector<double> samples;  // MB/s of the runs that succeeded, in order
    int64_t runs = 0;             // made, failed ones included
    double seconds = 0;           // the time its runs took
    bool failed = false;          // a run failed: not run again, not a winner
    bool dropped = false;
    int64_t droppedInRound = 0;
    std::string droppedBy;        // "noise bound" or "rank test"
    double median = 0;
};

// The relative noise of one run as the race measured it: the pooled
// standard deviation of the logarithm of MB/s within candidates and its
// degrees of freedom (0: never measured). The race decides by an upper
// confidence bound of it, not by the figure itself: a few pairs of runs
// often show less noise than the machine has.
struct RaceNoise {
    double sd = 0;
    int64_t degrees = 0;
    double upper = 0;             // the bound: sd is at most this with the confidence asked for
    double largestDeviation = 0;  // of one run's log MB/s from its candidate's mean, the most seen
    double quantile = 0;          // of the normal distribution at the confidence asked for
};

// Why the race stopped.
enum class StopReason {
    OneLeft,          // every other candidate was dropped (or failed)
    WithinTolerance,  // all that are left are within the tolerance of each other
    RunBudget,        // maxRuns spent
    TimeBudget,       // maxTimeS spent
    Interrupted,
    NothingLeft,      // every candidate failed
};

struct RaceOutcome {
    StopReason reason = StopReason::NothingLeft;
    std::vector<CandidateRecord> candidates;
    int64_t rounds = 0;
    int64_t runs = 0;
    double seconds = 0;
    double noise = 0;          // RaceNoise::sd at the end
    int64_t noiseDegrees = 0;  // RaceNoise::degrees at the end
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t winner = kNone;       // the answer; when not decided, the pick among the undecided
    bool decided = false;        // every candidate left is shown equal to the winner (or is the winner)
    std::vector<size_t> undecided;  // when not decided: those left with runs, best median first
    std::vector<size_t> equals;  // left, and shown within the tolerance of the best, but for the winner
    size_t runnerUp = kNone;     // the best median of the others left; of all the others when none is
    double ratio = 0;            // winner's median / runner-up's
    // The full grid with RaceOptions::gridRunsPerPoint runs a point: its
    // runs, and its time from each candidate's mean time per run.
    int64_t gridRuns = 0;
    double gridSeconds = 0;
};

}  // namespace sweep
