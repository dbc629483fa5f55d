// The race's decisions, each on the candidates' records alone: who is
// still in, who leads, who runs next, what the noise is, who is dropped,
// when the race is settled, and who wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stats/race_state.h"

namespace sweep {

// The candidates neither failed nor dropped, in index order.
std::vector<size_t> Alive(const std::vector<CandidateRecord>& candidates);

// Of those alive, the one with the best median (the more runs on a tie);
// RaceOutcome::kNone when none has a run that succeeded.
size_t Leader(const std::vector<CandidateRecord>& candidates);

// Runs of a winner at the fewest: five runs' extremes bound their median
// with 1 - 2 x 0.5^5 = 93.75 % confidence, four with only 87.5 %. A pick on
// fewer is not an answer, however far behind the others were dropped.
constexpr size_t kRunsOfAWinner = 5;

// Those alive with fewer runs than a winner needs: the race runs them
// before it stops on one left or all equal.
std::vector<size_t> ShortOfAWinnersRuns(const std::vector<CandidateRecord>& candidates,
                                        const std::vector<size_t>& alive);

// Those alive that still lack the runs every candidate gets first.
std::vector<size_t> FirstRunsDue(const std::vector<CandidateRecord>& candidates, int64_t initialRuns);

// Before the noise is measured: the best few by median, whose second runs
// give the first measure of it cheaply (the fast candidates' runs are the
// short ones).
std::vector<size_t> Leaders(const std::vector<CandidateRecord>& candidates, std::vector<size_t> alive);

// Once it is measured: the better half of those alive by median, and any
// whose runs fall below half the most any has, so that an unlucky first
// run is made up for.
std::vector<size_t> Contenders(const std::vector<CandidateRecord>& candidates, std::vector<size_t> alive);

// The pooled standard deviation of log MB/s within the candidates that
// have two runs or more, its upper bound at the confidence, and the
// largest deviation of one run seen.
RaceNoise MeasureNoise(const std::vector<CandidateRecord>& candidates, double confidence);

// Whether candidate is slower than leader by more than the tolerance, with
// the confidence asked for: the test that shows it ("rank test" or "noise
// bound"), or "" when none does. A candidate of one run is given a second
// before it is dropped unless it is behind by far more than any noise
// seen.
std::string SlowerBy(const CandidateRecord& candidate, const CandidateRecord& leader, const RaceNoise& noise,
                     const RaceOptions& options);

// Drops, in round, every candidate alive that is shown slower than the
// leader.
void DropSlower(std::vector<CandidateRecord>& candidates, const RaceNoise& noise, const RaceOptions& options,
                int64_t round);

// Whether all of alive have runs enough to be called equal and medians
// within the tolerance of each other: the race stops there, though the
// answer is decided only where the runs show them equal (Conclude).
bool AllEqual(const std::vector<CandidateRecord>& candidates, const std::vector<size_t>& alive, double tolerance);

// Whether candidate is within the tolerance of best with the confidence
// asked for: the gap of their medians, widened by the noise, still inside
// it. Without a measure of the noise nothing is shown equal.
bool ShownEqual(const CandidateRecord& candidate, const CandidateRecord& best, const RaceNoise& noise,
                double tolerance);

// Fills the outcome's winner, whether it is decided (else the undecided),
// equals, runner-up, ratio and grid cost from its candidates and noise:
// among those alive shown equal to the best median, the least memory wins
// (the faster on a tie). It is decided when every candidate left is among
// them.
void Conclude(RaceOutcome& outcome, const std::vector<int64_t>& memory, const RaceNoise& noise,
              const RaceOptions& options);

}  // namespace sweep
