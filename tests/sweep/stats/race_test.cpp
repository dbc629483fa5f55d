// The race against a scripted runner: candidates with known true medians
// and seeded noise, no process and no file. Its tests: the answer it finds
// over many trials, the candidates it must never drop, its reasons to
// stop, and the least-memory rule.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "stats/race.h"

namespace {

using sweep::RaceOptions;
using sweep::RaceOutcome;
using sweep::RaceSample;
using sweep::StopReason;

// Runs of candidates whose MB/s is their true median times a log-normal
// factor of the given spread (the standard deviation of log MB/s); each run
// takes the time of moving 64 MiB at that speed. Normal draws by
// Box-Muller from the raw engine, the same on every platform.
class ScriptedRunner {
public:
    ScriptedRunner(std::vector<double> medians, double noise, uint64_t seed)
        : medians_(std::move(medians)), noise_(noise), engine_(seed) {}

    RaceSample operator()(size_t candidate, int64_t /*round*/) {
        ++calls_;
        if (failing_ == candidate) return RaceSample{false, 0, 1, false};
        if (interruptAfter_ > 0 && calls_ > interruptAfter_) return RaceSample{false, 0, 0, true};
        const double mbPerS = medians_[candidate] * std::exp(noise_ * Normal());
        return RaceSample{true, mbPerS, 64 / mbPerS, false};
    }

    size_t failing_ = static_cast<size_t>(-1);
    int64_t interruptAfter_ = 0;

private:
    double Uniform() { return (static_cast<double>(engine_() >> 11) + 0.5) / 9007199254740992.0; }
    double Normal() { return std::sqrt(-2 * std::log(Uniform())) * std::cos(6.283185307179586 * Uniform()); }

    std::vector<double> medians_;
    double noise_;
    std::mt19937_64 engine_;
    int64_t calls_ = 0;
};

RaceOutcome RaceWith(const std::vector<double>& medians, const std::vector<int64_t>& memory, double noise,
                     uint64_t seed, RaceOptions options = RaceOptions()) {
    ScriptedRunner runner(medians, noise, seed);
    options.seed = seed;
    return sweep::Race(memory, options, [&](size_t i, int64_t round) { return runner(i, round); });
}

// A grid shaped like a scatter read's: page sizes 4k..256k x pages 1..512,
// speed rising with the request size up to a broad top and falling past
// it, a handful of points within a few per cent of the best.
void ScatterLikeGrid(std::vector<double>* medians, std::vector<int64_t>* memory) {
    for (int64_t page = 4096; page <= 262144; page *= 2) {
        for (int64_t pages = 1; pages <= 512; pages *= 2) {
            const double request = std::log2(static_cast<double>(page * pages));  // 12..27
            const double shape = std::exp(-std::pow((request - 21.5) / 3.0, 2));  // top near 2-4 MiB requests
            medians->push_back(200 + 1800 * shape);
            memory->push_back(page * pages);
        }
    }
}

// A grid measured on a real disk (unbuffered scatter reads of 64 MiB, page
// sizes 4k..256k down, 1..32 pages across): a broad plateau at the top,
// with a dozen points within 10 % of the best.
void MeasuredPlateauGrid(std::vector<double>* medians, std::vector<int64_t>* memory) {
    const double table[7][6] = {{98.5, 182, 350, 676, 1127, 1636},    {188, 343, 662, 1132, 1699, 2468},
                                {359, 678, 1109, 1766, 2356, 2960},   {635, 1109, 1783, 2411, 2978, 3083},
                                {1141, 1771, 2466, 2991, 2897, 3288}, {1770, 2309, 3031, 3165, 3218, 3262},
                                {2446, 3090, 3037, 3264, 3138, 2534}};
    for (int page = 0; page < 7; ++page) {
        for (int pages = 0; pages < 6; ++pages) {
            medians->push_back(table[page][pages]);
            memory->push_back((int64_t{4096} << page) << pages);
        }
    }
}

TEST(SweepRace, FindsTheBestOrOneWithinTheToleranceInNineteenTrialsOfTwenty) {
    std::vector<double> peak;
    std::vector<int64_t> peakMemory;
    ScatterLikeGrid(&peak, &peakMemory);
    std::vector<double> plateau;
    std::vector<int64_t> plateauMemory;
    MeasuredPlateauGrid(&plateau, &plateauMemory);
    struct Case {
        const std::vector<double>& medians;
        const std::vector<int64_t>& memory;
        double noise;
        const char* what;
    } cases[] = {{peak, peakMemory, 0.03, "one peak, a quiet disk"},
                 {peak, peakMemory, 0.10, "one peak, a noisy disk"},
                 {peak, peakMemory, 0.20, "one peak, a very noisy disk"},
                 {plateau, plateauMemory, 0.05, "a plateau, a quiet disk"}};
    for (const Case& c : cases) {
        const double best = *std::max_element(c.medians.begin(), c.medians.end());
        const int trials = 200;
        int right = 0;
        int64_t runs = 0;
        for (int trial = 0; trial < trials; ++trial) {
            RaceOptions options;
            options.maxRuns = 3 * static_cast<int64_t>(c.medians.size());
            const RaceOutcome outcome = RaceWith(c.medians, c.memory, c.noise, 1000 + trial, options);
            ASSERT_NE(outcome.winner, RaceOutcome::kNone);
            if (c.medians[outcome.winner] * (1 + options.tolerance) >= best) ++right;
            runs += outcome.runs;
        }
        EXPECT_GE(right, trials * 95 / 100) << c.what;
        // It answers in fewer runs than a grid of three runs a point.
        EXPECT_LT(runs, trials * 3 * static_cast<int64_t>(c.medians.size())) << c.what;
    }
}

TEST(SweepRace, NeverDropsABestWhoseLeadIsBeyondTheNoise) {
    // Sixteen candidates; the best 25 % ahead of the next, noise 5 %: a lead
    // of five standard deviations.
    std::vector<double> medians = {1250};
    for (int i = 1; i < 16; ++i) medians.push_back(1000 - 30.0 * i);
    const std::vector<int64_t> memory(medians.size(), 4096);
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        const RaceOutcome outcome = RaceWith(medians, memory, 0.05, seed);
        ASSERT_FALSE(outcome.candidates[0].dropped) << "seed " << seed;
        ASSERT_EQ(outcome.winner, 0u) << "seed " << seed;
        EXPECT_EQ(outcome.reason, StopReason::OneLeft) << "seed " << seed;
    }
}

TEST(SweepRace, OnANoisyPlateauTheAnswerIsNearTheBestAndSaysWhenUndecided) {
    // The 70-point scatter grid at 15 % noise a run, the default budget:
    // the answer (the winner, or the best median of the undecided) within
    // 5 % of the true best nineteen times in twenty; an undecided answer
    // names its candidates, the answer among them.
    std::vector<double> medians;
    std::vector<int64_t> memory;
    ScatterLikeGrid(&medians, &memory);
    const double best = *std::max_element(medians.begin(), medians.end());
    const int trials = 200;
    int near = 0;
    for (int trial = 0; trial < trials; ++trial) {
        RaceOptions options;
        options.maxRuns = 3 * static_cast<int64_t>(medians.size());
        const RaceOutcome outcome = RaceWith(medians, memory, 0.15, 7000 + trial, options);
        ASSERT_NE(outcome.winner, RaceOutcome::kNone);
        if (medians[outcome.winner] >= 0.95 * best) ++near;
        if (outcome.decided) {
            EXPECT_TRUE(outcome.undecided.empty());
            continue;
        }
        ASSERT_GE(outcome.undecided.size(), 2u);
        EXPECT_NE(std::find(outcome.undecided.begin(), outcome.undecided.end(), outcome.winner),
                  outcome.undecided.end());
    }
    EXPECT_GE(near, trials * 95 / 100);
}

TEST(SweepRace, KeepsTheBestWhenTheFirstRepeatsUnderstateTheNoise) {
    // The machine's noise is 20 % a run, but the leaders' second runs (the
    // race's first measure of it) land closer, at 8 %: a race that trusted
    // that figure would drop a best whose one run came out low.
    std::vector<double> medians = {1000};
    for (int i = 1; i < 25; ++i) medians.push_back(900 - 8.0 * i);
    const std::vector<int64_t> memory(medians.size(), 4096);
    int droppedOnOneRun = 0;
    int found = 0;
    const int trials = 200;
    for (int trial = 0; trial < trials; ++trial) {
        ScriptedRunner quiet(medians, 0.08, 5000 + trial);
        ScriptedRunner noisy(medians, 0.20, 9000 + trial);
        RaceOptions options;
        options.seed = static_cast<uint64_t>(trial);
        options.maxRuns = 3 * static_cast<int64_t>(medians.size());
        const RaceOutcome outcome = sweep::Race(memory, options, [&](size_t i, int64_t round) {
            return round == 2 ? quiet(i, round) : noisy(i, round);
        });
        const sweep::CandidateRecord& best = outcome.candidates[0];
        if (best.dropped && best.runs == 1) ++droppedOnOneRun;
        const bool among = std::find(outcome.undecided.begin(), outcome.undecided.end(), 0) != outcome.undecided.end();
        if (outcome.decided ? outcome.winner == 0 : among) ++found;
    }
    // Never dropped on its one run; and the answer (the winner, or the
    // undecided it names) holds it nineteen times in twenty.
    EXPECT_LE(droppedOnOneRun, trials * 2 / 100);
    EXPECT_GE(found, trials * 95 / 100);
}

TEST(SweepRace, DropsTheFarBehindAfterOneRunOnceTheLeadersMeasuredTheNoise) {
    // Round 1: everyone; round 2: the leaders only, which measures the
    // noise; then the slow half goes without a second run.
    std::vector<double> medians;
    for (int i = 0; i < 9; ++i) medians.push_back(i < 3 ? 1000 - i : 100);
    const std::vector<int64_t> memory(medians.size(), 4096);
    const RaceOutcome outcome = RaceWith(medians, memory, 0.02, 7);
    for (size_t i = 3; i < medians.size(); ++i) {
        EXPECT_TRUE(outcome.candidates[i].dropped) << i;
        EXPECT_EQ(outcome.candidates[i].runs, 1) << i;
        EXPECT_EQ(outcome.candidates[i].droppedBy, "noise bound") << i;
    }
    EXPECT_GT(outcome.noiseDegrees, 0);
    EXPECT_NEAR(outcome.noise, 0.02, 0.02);
}

TEST(SweepRace, StopsForEachOfItsReasons) {
    const std::vector<int64_t> memory = {4096, 8192, 16384, 32768};
    RaceOptions runBudget;
    runBudget.maxRuns = 6;
    RaceOptions timeBudget;
    timeBudget.maxTimeS = 1.0;  // runs take 64 MiB / ~100 MB/s: about 0.64 s each
    struct Case {
        const char* what;
        std::vector<double> medians;
        double noise;
        RaceOptions options;
        StopReason reason;
        int64_t runsAtMost;
    } cases[] = {
        {"clear winner", {100, 200, 400, 800}, 0.02, RaceOptions(), StopReason::OneLeft, 100},
        // Each of the four runs the five a winner needs.
        {"all alike", {500, 501, 502, 500}, 0.002, RaceOptions(), StopReason::WithinTolerance, 24},
        {"close and noisy, no time for it", {100, 103, 106, 109}, 0.3, runBudget, StopReason::RunBudget, 6},
        {"close and noisy, out of time", {100, 103, 106, 109}, 0.3, timeBudget, StopReason::TimeBudget, 2},
    };
    for (const Case& c : cases) {
        const RaceOutcome outcome = RaceWith(c.medians, memory, c.noise, 3, c.options);
        EXPECT_EQ(outcome.reason, c.reason) << c.what;
        EXPECT_LE(outcome.runs, c.runsAtMost) << c.what;
        EXPECT_NE(outcome.winner, RaceOutcome::kNone) << c.what;
    }
}

TEST(SweepRace, StopsWhenInterruptedAndWhenEverythingFails) {
    const std::vector<double> medians = {100, 200, 300};
    const std::vector<int64_t> memory = {1, 2, 3};
    ScriptedRunner interrupted(medians, 0.1, 1);
    interrupted.interruptAfter_ = 4;
    RaceOutcome outcome =
        sweep::Race(memory, RaceOptions(), [&](size_t i, int64_t round) { return interrupted(i, round); });
    EXPECT_EQ(outcome.reason, StopReason::Interrupted);
    EXPECT_EQ(outcome.runs, 4);

    outcome = sweep::Race(memory, RaceOptions(), [](size_t, int64_t) { return RaceSample{false, 0, 1, false}; });
    EXPECT_EQ(outcome.reason, StopReason::NothingLeft);
    EXPECT_EQ(outcome.winner, RaceOutcome::kNone);
    EXPECT_EQ(outcome.runs, 3);  // a failed candidate is not run again

    outcome = sweep::Race({}, RaceOptions(), [](size_t, int64_t) { return RaceSample{true, 1, 1, false}; });
    EXPECT_EQ(outcome.reason, StopReason::NothingLeft);
}

TEST(SweepRace, AFailedCandidateIsOutEvenWhenFastest) {
    ScriptedRunner runner({100, 5000, 110}, 0.01, 2);
    runner.failing_ = 1;
    const RaceOutcome outcome =
        sweep::Race({1, 2, 3}, RaceOptions(), [&](size_t i, int64_t round) { return runner(i, round); });
    EXPECT_TRUE(outcome.candidates[1].failed);
    EXPECT_EQ(outcome.candidates[1].runs, 1);
    EXPECT_EQ(outcome.winner, 2u);
    EXPECT_NE(outcome.runnerUp, 1u);
}

TEST(SweepRace, AmongEqualsTheLeastMemoryWins) {
    struct Case {
        const char* what;
        std::vector<double> medians;
        std::vector<int64_t> memory;
        size_t winner;
        size_t equals;
    } cases[] = {
        // Three alike: the smallest request wins, the other two are its equals.
        {"three alike", {1000, 1001, 1002, 600}, {65536, 16384, 262144, 4096}, 1, 2},
        // The least memory of all is far slower: it does not count.
        {"smallest is slow", {1000, 700, 1000}, {65536, 4096, 131072}, 0, 1},
        // One clearly fastest: it wins whatever its memory.
        {"fastest uses most", {1000, 800, 800}, {1 << 20, 4096, 8192}, 0, 0},
        // Equal memory: the faster.
        {"equal memory", {1000, 1010}, {8192, 8192}, 1, 1},
    };
    for (const Case& c : cases) {
        const RaceOutcome outcome = RaceWith(c.medians, c.memory, 0.001, 11);
        ASSERT_EQ(outcome.winner, c.winner) << c.what;
        EXPECT_EQ(outcome.equals.size(), c.equals) << c.what;
        for (size_t other : outcome.equals) EXPECT_FALSE(outcome.candidates[other].dropped) << c.what;
        ASSERT_NE(outcome.runnerUp, RaceOutcome::kNone) << c.what;
        EXPECT_NEAR(outcome.ratio,
                    outcome.candidates[outcome.winner].median / outcome.candidates[outcome.runnerUp].median, 1e-12);
    }
}

TEST(SweepRace, CountsWhatTheFullGridWouldHaveCost) {
    const std::vector<double> medians = {100, 400, 800, 790};
    const RaceOutcome outcome = RaceWith(medians, {1, 2, 3, 4}, 0.01, 5);
    ASSERT_NE(outcome.winner, RaceOutcome::kNone);
    // The grid at run's default runs a point, whatever the winner got.
    const int64_t perPoint = RaceOptions().gridRunsPerPoint;
    EXPECT_EQ(perPoint, 6);
    EXPECT_EQ(outcome.gridRuns, perPoint * 4);
    // Every point at its own speed: 64 MiB at about its median, perPoint times.
    double expected = 0;
    for (double median : medians) expected += 64 / median * static_cast<double>(perPoint);
    EXPECT_NEAR(outcome.gridSeconds, expected, expected * 0.05);
    EXPECT_LT(outcome.seconds, outcome.gridSeconds);
    int64_t runs = 0;
    for (const sweep::CandidateRecord& c : outcome.candidates) runs += c.runs;
    EXPECT_EQ(runs, outcome.runs);
}

}  // namespace
