// The race's decisions one by one, on candidates' records made by hand:
// the noise it measures, the tests it drops by, who runs next, and who
// wins at the end.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stats/race_decisions.h"
#include "stats/significance.h"
#include "stats/statistics.h"

namespace {

using sweep::CandidateRecord;
using sweep::RaceNoise;
using sweep::RaceOutcome;

CandidateRecord Candidate(std::vector<double> samples) {
    CandidateRecord c;
    c.samples = std::move(samples);
    c.runs = static_cast<int64_t>(c.samples.size());
    c.median = sweep::Median(c.samples);
    return c;
}

// A noise measured by hand: sd, degrees, its upper bound, the largest
// deviation of a run, the normal quantile at 95 %.
RaceNoise Noise(double sd, int64_t degrees, double upper, double largest) {
    return RaceNoise{sd, degrees, upper, largest, 1.6448536269514722};
}

TEST(SweepRaceDecisions, TheNoiseIsPooledOverCandidatesWithTwoRunsOrMoreAndBoundedAbove) {
    // Logs 0, 0.2 (mean 0.1) and 1, 1.2, 1.4 (mean 1.2): squares 0.02 and
    // 0.08 over 1 + 2 degrees; the single run adds nothing.
    const std::vector<CandidateRecord> candidates = {
        Candidate({1, std::exp(0.2)}), Candidate({std::exp(1.0), std::exp(1.2), std::exp(1.4)}), Candidate({5})};
    const RaceNoise noise = sweep::MeasureNoise(candidates, 0.95);
    EXPECT_EQ(noise.degrees, 3);
    EXPECT_NEAR(noise.sd, std::sqrt(0.1 / 3), 1e-12);
    // The 5 % point of chi-squared with 3 degrees is 0.351846: the bound
    // is sd x sqrt(3 / 0.351846), almost three times the figure.
    EXPECT_NEAR(noise.upper, std::sqrt(0.1 / 3) * std::sqrt(3 / 0.3518463), 1e-6);
    EXPECT_NEAR(noise.largestDeviation, 0.2, 1e-12);
    EXPECT_NEAR(noise.quantile, 1.6448536, 1e-6);

    const RaceNoise none = sweep::MeasureNoise({Candidate({5}), Candidate({7})}, 0.95);
    EXPECT_EQ(none.degrees, 0);
    EXPECT_EQ(none.upper, 0);
}

TEST(SweepRaceDecisions, SlowerByRanksWithThreeRunsEachElseByTheNoiseBound) {
    sweep::RaceOptions options;  // 95 %, 3 % tolerance
    const RaceNoise measured = Noise(0.04, 10, 0.05, 0.06);
    const RaceNoise unmeasured;
    // One run each at noise 0.05: the bound is 1.645 x 0.05 x sqrt(2) =
    // 0.116 beyond the 3 % tolerance; a lone run must be behind by twice
    // that and twice the largest deviation seen.
    struct Case {
        const char* name;
        std::vector<double> candidate, leader;
        RaceNoise noise;
        std::string expected;
    } cases[] = {
        {"three runs each, far apart", {50, 51, 52}, {110, 111, 112}, unmeasured, "rank test"},
        {"three runs each, within the tolerance", {108, 109, 110}, {110, 111, 112}, measured, ""},
        {"one run, far beyond the noise", {50}, {100}, measured, "noise bound"},
        {"one run, beyond the bound but not far", {85}, {100}, measured, ""},
        {"two runs, the same gap", {85, 85}, {100, 100}, measured, "noise bound"},
        {"one run, inside the noise", {95}, {100}, measured, ""},
        {"one run, behind by less than twice the largest deviation", {70}, {100}, Noise(0.04, 10, 0.05, 0.2), ""},
        {"one run, noise not measured", {10}, {100}, unmeasured, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sweep::SlowerBy(Candidate(c.candidate), Candidate(c.leader), c.noise, options), c.expected)
            << c.name;
    }
}

TEST(SweepRaceDecisions, DropsOnlyTheShownSlowerAndNeverTheLeader) {
    std::vector<CandidateRecord> candidates = {Candidate({100}), Candidate({50}), Candidate({99})};
    candidates[2].failed = true;
    sweep::DropSlower(candidates, Noise(0.04, 10, 0.05, 0.06), sweep::RaceOptions(), 4);
    EXPECT_FALSE(candidates[0].dropped);
    EXPECT_TRUE(candidates[1].dropped);
    EXPECT_EQ(candidates[1].droppedInRound, 4);
    EXPECT_EQ(candidates[1].droppedBy, "noise bound");
    EXPECT_FALSE(candidates[2].dropped);  // failed already: out, not dropped
    EXPECT_EQ(sweep::Alive(candidates), std::vector<size_t>({0}));
}

TEST(SweepRaceDecisions, TheNextRoundGoesToTheLeadersThenToTheContendersAndStragglers) {
    // Nine candidates, best median first at index 8: the leaders are the
    // best three (the square root of those alive).
    std::vector<CandidateRecord> candidates;
    for (int i = 1; i <= 9; ++i) candidates.push_back(Candidate({10.0 * i}));
    const std::vector<size_t> alive = sweep::Alive(candidates);
    EXPECT_EQ(sweep::Leaders(candidates, alive), std::vector<size_t>({8, 7, 6}));
    // The better half (five), and one below it whose runs are under half
    // the most any has.
    for (CandidateRecord& c : candidates) c.runs = 4;
    candidates[0].runs = 1;
    EXPECT_EQ(sweep::Contenders(candidates, alive), std::vector<size_t>({8, 7, 6, 5, 4, 0}));
    EXPECT_TRUE(sweep::FirstRunsDue(candidates, 2) == std::vector<size_t>({0}));
}

TEST(SweepRaceDecisions, ConcludesWithTheLeastMemoryAmongThoseShownEqual) {
    sweep::RaceOptions options;
    options.gridRunsPerPoint = 6;
    RaceOutcome outcome;
    outcome.reason = sweep::StopReason::WithinTolerance;
    outcome.candidates = {Candidate({100, 100, 100, 100, 100}), Candidate({100.5, 100.5, 100.5, 100.5, 100.5}),
                          Candidate({60, 60, 60}), Candidate({99, 99, 99, 99, 99})};
    outcome.candidates[2].dropped = true;
    const RaceNoise tight = Noise(0.001, 20, 0.0015, 0.002);
    sweep::Conclude(outcome, {4096, 8192, 1024, 65536}, tight, options);
    EXPECT_EQ(outcome.winner, 0u);  // the least memory of the three shown equal; the dropped one is out
    EXPECT_TRUE(outcome.decided);
    EXPECT_TRUE(outcome.undecided.empty());
    EXPECT_EQ(outcome.equals, std::vector<size_t>({1, 3}));
    EXPECT_EQ(outcome.runnerUp, 1u);
    EXPECT_NEAR(outcome.ratio, 100 / 100.5, 1e-12);
    EXPECT_EQ(outcome.gridRuns, 24);  // four points at six runs, whatever the winner got

    // With no run that succeeded there is no winner, and no "one left".
    RaceOutcome empty;
    empty.reason = sweep::StopReason::OneLeft;
    empty.candidates = {CandidateRecord()};
    sweep::Conclude(empty, {4096}, RaceNoise(), options);
    EXPECT_EQ(empty.winner, RaceOutcome::kNone);
    EXPECT_EQ(empty.reason, sweep::StopReason::NothingLeft);
}

TEST(SweepRaceDecisions, ABudgetEndingOnCandidatesNotToldApartIsUndecided) {
    sweep::RaceOptions options;
    struct Case {
        const char* name;
        RaceNoise noise;
        bool oneNotRun;
        size_t runs;  // of each candidate
        bool decided;
        size_t undecided;
    } cases[] = {
        {"noise too wide to show them equal", Noise(0.1, 10, 0.15, 0.2), false, 5, false, 3},
        {"noise not measured", RaceNoise(), false, 5, false, 3},
        {"shown equal", Noise(0.001, 20, 0.0015, 0.002), false, 5, true, 0},
        {"shown equal, but one never ran", Noise(0.001, 20, 0.0015, 0.002), true, 5, false, 3},
        // Four runs bound a median with 87.5 % only: no winner on them.
        {"shown equal, on four runs each", Noise(0.001, 20, 0.0015, 0.002), false, 4, false, 3},
    };
    for (const Case& c : cases) {
        RaceOutcome outcome;
        outcome.reason = sweep::StopReason::RunBudget;
        outcome.candidates = {Candidate(std::vector<double>(c.runs, 100)), Candidate(std::vector<double>(c.runs, 101)),
                              Candidate(std::vector<double>(c.runs, 100.5))};
        if (c.oneNotRun) outcome.candidates.push_back(CandidateRecord());
        sweep::Conclude(outcome, std::vector<int64_t>(outcome.candidates.size(), 4096), c.noise, options);
        EXPECT_EQ(outcome.decided, c.decided) << c.name;
        ASSERT_EQ(outcome.undecided.size(), c.undecided) << c.name;
        if (c.undecided > 0) {
            EXPECT_EQ(outcome.undecided.front(), 1u) << c.name;  // best median first
        }
        EXPECT_NE(outcome.winner, RaceOutcome::kNone) << c.name;
    }
}

}  // namespace
