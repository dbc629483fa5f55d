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

namespace sweep {

struct RaceOptions {
    int64_t initialRuns = 1;    // runs every candidate gets before any is dropped
    double confidence = 0.95;   // of each drop: that the dropped one is slower than the leader
    double tolerance = 0.03;    // candidates closer than this share are equal
    int64_t maxRuns = 0;        // runs in all; 0: no limit
    double maxTimeS = 0;        // seconds of runs in all; 0: no limit
    uint64_t seed = 0;          // of the shuffled order of each round
};

// What one run gave.
struct RaceSample {
    bool ok = false;
    double mbPerS = 0;
    double seconds = 0;        // the time the run took, all of it (counts against --max-time)
    bool interrupted = false;  // the user stopped the search: the run does not count
};

// Makes one run of candidate (an index) in round (from 1).
using RaceRunner = std::function<RaceSample(size_t candidate, int64_t round)>;

// Why the race stopped.
enum class StopReason {
    OneLeft,          // every other candidate was dropped (or failed)
    WithinTolerance,  // all that are left are within the tolerance of each other
    RunBudget,        // maxRuns spent
    TimeBudget,       // maxTimeS spent
    Interrupted,
    NothingLeft,      // every candidate failed
};

// "one candidate left", "all left within the tolerance", ...
std::string StopReasonText(StopReason reason);
// "one-left", "within-tolerance", "max-runs", "max-time", "interrupted", "all-failed"
std::string StopReasonKey(StopReason reason);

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

struct RaceOutcome {
    StopReason reason = StopReason::NothingLeft;
    std::vector<CandidateRecord> candidates;
    int64_t rounds = 0;
    int64_t runs = 0;
    double seconds = 0;
    // The relative noise of one run as the race measured it: the pooled
    // standard deviation of the logarithm of MB/s within candidates, and
    // its degrees of freedom (0: never measured).
    double noise = 0;
    int64_t noiseDegrees = 0;
    static constexpr size_t kNone = static_cast<size_t>(-1);
    size_t winner = kNone;
    std::vector<size_t> equals;  // left, and shown within the tolerance of the best, but for the winner
    size_t runnerUp = kNone;     // the best median of the others left; of all the others when none is
    double ratio = 0;            // winner's median / runner-up's
    // The full grid with as many runs per point as the winner got: its runs,
    // and its time from each candidate's mean time per run.
    int64_t gridRuns = 0;
    double gridSeconds = 0;
};

// Races the candidates, each with the memory its requests take (page size
// x pages): among those left at the end that are shown, with the
// confidence asked for, to be within the tolerance of the best median, the
// one with the least memory wins (the faster on a tie).
RaceOutcome Race(const std::vector<int64_t>& memory, const RaceOptions& options, const RaceRunner& runner,
                 const RaceObserver& observer = RaceObserver());

// The tests the race drops candidates by, open for their own tests.

// P(U >= u) for the Mann-Whitney statistic of samples of sizes m and n
// with no ties; exact up to m + n = 60, from the normal approximation with
// a continuity correction beyond.
double MannWhitneyUpperTail(size_t m, size_t n, double u);

// The one-sided p-value that the samples of a are larger than those of b:
// U counts the pairs with a > b, ties a half.
double MannWhitneyGreater(const std::vector<double>& a, const std::vector<double>& b);

// The q quantile (0..1) of Student's t distribution with degrees of freedom.
double StudentQuantile(double q, double degrees);

}  // namespace sweep
