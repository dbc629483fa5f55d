#include "stats/race.h"

#include "stats/order.h"
#include "stats/race_decisions.h"
#include "stats/statistics.h"

namespace sweep {

namespace {

// The race under way: its inputs, what it has found, and where it is.
struct Racing {
    const RaceOptions& options;
    const RaceRunner& runner;
    const RaceObserver& observer;
    RaceOutcome outcome;
    int64_t round = 0;
    size_t last = kNoPoint;  // the candidate run last, which the next round does not open with
};

// Whether a budget is spent, with the reason set when it is.
bool BudgetSpent(Racing& race) {
    if (race.options.maxRuns > 0 && race.outcome.runs >= race.options.maxRuns) {
        race.outcome.reason = StopReason::RunBudget;
        return true;
    }
    if (race.options.maxTimeS > 0 && race.outcome.seconds >= race.options.maxTimeS) {
        race.outcome.reason = StopReason::TimeBudget;
        return true;
    }
    return false;
}

// Counts a run of candidate i: its time, and its MB/s or its failure.
void Record(Racing& race, size_t i, const RaceSample& sample) {
    CandidateRecord& c = race.outcome.candidates[i];
    c.runs += 1;
    c.seconds += sample.seconds;
    race.outcome.runs += 1;
    race.outcome.seconds += sample.seconds;
    race.outcome.rounds = race.round;
    if (sample.ok) {
        c.samples.push_back(sample.value);
        c.median = Median(c.samples);
    } else {
        c.failed = true;
    }
    race.last = i;
}

void Report(const Racing& race, size_t point, size_t roundPoints) {
    if (!race.observer) return;
    const std::vector<CandidateRecord>& candidates = race.outcome.candidates;
    RaceProgress progress;
    progress.round = race.round;
    progress.point = point;
    progress.roundPoints = roundPoints;
    progress.left = Alive(candidates).size();
    progress.leader = Leader(candidates);
    progress.haveLeader = progress.leader != RaceOutcome::kNone;
    if (progress.haveLeader) progress.leaderMedian = candidates[progress.leader].median;
    progress.runs = race.outcome.runs;
    progress.seconds = race.outcome.seconds;
    progress.roundEnded = point == roundPoints;
    race.observer(progress);
}

// One round over members in shuffled order; false when the race ends
// within it (budget or interruption).
bool RunRound(Racing& race, const std::vector<size_t>& members) {
    ++race.round;
    const std::vector<size_t> order = ShuffledRound(members, race.options.seed, race.round, race.last);
    for (size_t k = 0; k < order.size(); ++k) {
        if (BudgetSpent(race)) return false;
        const RaceSample sample = race.runner(order[k], race.round);
        if (sample.interrupted) {
            race.outcome.reason = StopReason::Interrupted;
            return false;
        }
        Record(race, order[k], sample);
        Report(race, k + 1, order.size());
    }
    return true;
}

// The members of the next round: first those that lack their first runs;
// then, after dropping the slower, the leaders (noise not yet measured) or
// the contenders. false when the race is settled, with the reason set.
bool NextRound(Racing& race, std::vector<size_t>* members) {
    std::vector<CandidateRecord>& candidates = race.outcome.candidates;
    *members = FirstRunsDue(candidates, race.options.initialRuns);
    if (!members->empty()) return true;
    const RaceNoise noise = MeasureNoise(candidates, race.options.confidence);
    DropSlower(candidates, noise, race.options, race.round);
    const std::vector<size_t> alive = Alive(candidates);
    if (alive.empty()) {
        race.outcome.reason = StopReason::NothingLeft;
        return false;
    }
    const bool oneLeft = alive.size() == 1;
    if (oneLeft || AllEqual(candidates, alive, race.options.tolerance)) {
        // Settled, once those left have the runs an answer needs.
        *members = ShortOfAWinnersRuns(candidates, alive);
        if (!members->empty()) return true;
        race.outcome.reason = oneLeft ? StopReason::OneLeft : StopReason::WithinTolerance;
        return false;
    }
    *members = noise.degrees == 0 ? Leaders(candidates, alive) : Contenders(candidates, alive);
    return true;
}

}  // namespace

std::string StopReasonText(StopReason reason) {
    switch (reason) {
        case StopReason::OneLeft: return "one candidate left";
        case StopReason::WithinTolerance: return "all left within the tolerance of each other";
        case StopReason::RunBudget: return "--max-runs spent";
        case StopReason::TimeBudget: return "--max-time spent";
        case StopReason::Interrupted: return "interrupted";
        case StopReason::NothingLeft: return "every candidate failed";
    }
    return "";
}

std::string StopReasonKey(StopReason reason) {
    switch (reason) {
        case StopReason::OneLeft: return "one-left";
        case StopReason::WithinTolerance: return "within-tolerance";
        case StopReason::RunBudget: return "max-runs";
        case StopReason::TimeBudget: return "max-time";
        case StopReason::Interrupted: return "interrupted";
        case StopReason::NothingLeft: return "all-failed";
    }
    return "";
}

RaceOutcome Race(const std::vector<int64_t>& memory, const RaceOptions& options, const RaceRunner& runner,
                 const RaceObserver& observer) {
    Racing race{options, runner, observer, RaceOutcome(), 0, kNoPoint};
    race.outcome.candidates.resize(memory.size());
    std::vector<size_t> members;
    while (NextRound(race, &members) && RunRound(race, members)) {
    }
    Conclude(race.outcome, memory, MeasureNoise(race.outcome.candidates, options.confidence), options);
    return race.outcome;
}

}  // namespace sweep
