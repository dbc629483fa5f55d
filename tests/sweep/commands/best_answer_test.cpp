// What best says when its race stops undecided: why, as far as the runs
// show it, and the interval's level as every output gives it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/best_answer.h"
#include "output/table.h"
#include "stats/statistics.h"

namespace {

sweep::PointResult Candidate(int64_t pageSize, const std::vector<double>& speeds) {
    sweep::PointResult result;
    result.point = {"read", pageSize, 0, int64_t{256} << 20, "cold"};
    for (double speed : speeds) {
        sweep::RunRecord run;
        run.point = result.point;
        run.ok = true;
        run.mbPerS = speed;
        result.runs.push_back(run);
    }
    result.summary = sweep::Summarize(speeds);
    return result;
}

TEST(SweepBestAnswer, AnUndecidedRaceSaysWhyAsFarAsTheRunsShow) {
    const struct {
        const char* what;
        std::vector<double> best;
        std::vector<double> other;
        const char* says;
    } cases[] = {
        // Intervals 55.6-73.1 and 12.4-13.1: these the runs do tell apart.
        {"apart", {55.6, 58.0, 61.8, 61.8, 70.2, 73.1}, {12.4, 12.6, 12.8, 12.8, 13.0, 13.1},
         "\nthe intervals set some of these apart from the best, but the race showed none of them slower or equal: "},
        {"overlapping", {55.6, 58.0, 61.8, 61.8, 70.2, 73.1}, {54.0, 56.0, 60.0, 61.0, 66.0, 70.0},
         "\nthe runs cannot tell these apart: give the search more runs (--max-runs) or time\n"},
        {"too few runs", {61.8, 63.0}, {12.8, 13.0}, "\nthe best has 2 runs, and 5 are the fewest whose median has a "
                                                     "90% interval: "},
    };
    for (const auto& c : cases) {
        const std::vector<sweep::PointResult> results = {Candidate(65536, c.best), Candidate(4096, c.other)};
        sweep::RaceOutcome race;
        race.reason = sweep::StopReason::RunBudget;
        race.candidates.resize(2);
        race.candidates[0].samples = c.best;
        race.candidates[1].samples = c.other;
        race.winner = 0;
        race.undecided = {0, 1};
        const std::string text = sweep::AnswerText(race, results, sweep::RaceOptions(), 10, "mbps");
        EXPECT_NE(text.find(c.says), std::string::npos) << c.what << "\n" << text;
        EXPECT_EQ(text.find("winner"), std::string::npos) << c.what << "\n" << text;
    }
}

// The level of a median's interval reads the same on the console, in the
// chart's tooltips and the table, and is never rounded up: four runs'
// extremes hold the median with 87.5 %.
TEST(SweepBestAnswer, TheIntervalsLevelIsNeverRoundedUp) {
    const sweep::PointResult four = Candidate(8192, {10, 11, 12, 13});
    EXPECT_EQ(sweep::LevelText(four.summary.ciLevel), "87.5%");
    EXPECT_EQ(sweep::LevelText(0.96875), "96.8%");
    EXPECT_EQ(sweep::LevelText(0.75), "75%");
    sweep::RaceOutcome race;
    race.reason = sweep::StopReason::RunBudget;
    race.candidates.resize(1);
    race.candidates[0].samples = {10, 11, 12, 13};
    race.winner = 0;
    race.undecided = {0};
    const std::string text = sweep::AnswerText(race, {four}, sweep::RaceOptions(), 10, "mbps");
    EXPECT_NE(text.find("\nundecided:\n  read 256m/8k cold (8.0 KiB a request): 11.5 MB/s, 87.5% CI 10.0-13.0, 4 runs\n"),
              std::string::npos)
        << text;
}

}  // namespace
