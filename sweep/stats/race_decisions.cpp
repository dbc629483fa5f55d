#include "stats/race_decisions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>

#include "stats/math_policy.h"
#include "stats/significance.h"

namespace sweep {

namespace {

// Candidates are called equal at the end only once each has had this many
// runs: with fewer, two single runs that happen to land close together
// would end the race before the data had a chance to tell them apart.
constexpr size_t kRunsToCallEqual = 3;

// A candidate of one run is dropped only when it is behind by this many
// times the bound, and this many times the largest deviation of a run seen:
// far more than any noise the race has met.
constexpr double kFarBehind = 2;

double Log(double mbPerS) { return std::log(std::max(mbPerS, std::numeric_limits<double>::min())); }

double MeanLog(const std::vector<double>& samples) {
    double sum = 0;
    for (double x : samples) sum += Log(x);
    return sum / static_cast<double>(samples.size());
}

bool IsAlive(const CandidateRecord& candidate) { return !candidate.failed && !candidate.dropped; }

// alive, best median first (stable: index order among equals).
std::vector<size_t> ByMedian(const std::vector<CandidateRecord>& candidates, std::vector<size_t> alive) {
    std::stable_sort(alive.begin(), alive.end(),
                     [&](size_t a, size_t b) { return candidates[a].median > candidates[b].median; });
    return alive;
}

// The standard error of the gap of two candidates' mean log MB/s, at the
// noise's upper bound.
double GapError(const CandidateRecord& a, const CandidateRecord& b, const RaceNoise& noise) {
    return noise.upper *
           std::sqrt(1.0 / static_cast<double>(a.samples.size()) + 1.0 / static_cast<double>(b.samples.size()));
}

// Among those alive shown equal to best, the least memory (the faster on
// a tie); kNone when none is.
size_t LeastMemory(const std::vector<CandidateRecord>& candidates, const std::vector<size_t>& within,
                   const std::vector<int64_t>& memory) {
    size_t winner = RaceOutcome::kNone;
    for (size_t i : within) {
        if (winner == RaceOutcome::kNone || memory[i] < memory[winner] ||
            (memory[i] == memory[winner] && candidates[i].median > candidates[winner].median)) {
            winner = i;
        }
    }
    return winner;
}

// The runner-up is the best of the others still in the race at the end: a
// candidate dropped early may show a lucky median on its one or two runs.
// Only when none is left, the best of all the others.
size_t RunnerUp(const std::vector<CandidateRecord>& candidates, size_t winner) {
    size_t runnerUp = RaceOutcome::kNone;
    for (bool leftOnly : {true, false}) {
        for (size_t j = 0; j < candidates.size(); ++j) {
            const CandidateRecord& c = candidates[j];
            if (j == winner || c.samples.empty() || c.failed || (leftOnly && c.dropped)) continue;
            if (runnerUp == RaceOutcome::kNone || c.median > candidates[runnerUp].median) runnerUp = j;
        }
        if (runnerUp != RaceOutcome::kNone) break;
    }
    return runnerUp;
}

}  // namespace

std::vector<size_t> Alive(const std::vector<CandidateRecord>& candidates) {
    std::vector<size_t> alive;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (IsAlive(candidates[i])) alive.push_back(i);
    }
    return alive;
}

size_t Leader(const std::vector<CandidateRecord>& candidates) {
    size_t leader = RaceOutcome::kNone;
    for (size_t i : Alive(candidates)) {
        const CandidateRecord& c = candidates[i];
        if (c.samples.empty()) continue;
        if (leader == RaceOutcome::kNone || c.median > candidates[leader].median ||
            (c.median == candidates[leader].median && c.samples.size() > candidates[leader].samples.size())) {
            leader = i;
        }
    }
    return leader;
}

std::vector<size_t> FirstRunsDue(const std::vector<CandidateRecord>& candidates, int64_t initialRuns) {
    std::vector<size_t> due;
    for (size_t i : Alive(candidates)) {
        if (candidates[i].runs < initialRuns) due.push_back(i);
    }
    return due;
}

std::vector<size_t> Leaders(const std::vector<CandidateRecord>& candidates, std::vector<size_t> alive) {
    alive = ByMedian(candidates, std::move(alive));
    const size_t count = std::max<size_t>(2, static_cast<size_t>(std::ceil(std::sqrt(alive.size()))));
    if (alive.size() > count) alive.resize(count);
    return alive;
}

std::vector<size_t> Contenders(const std::vector<CandidateRecord>& candidates, std::vector<size_t> alive) {
    alive = ByMedian(candidates, std::move(alive));
    const size_t half = std::max<size_t>(2, (alive.size() + 1) / 2);
    int64_t most = 0;
    for (size_t i : alive) most = std::max(most, candidates[i].runs);
    std::vector<size_t> members;
    for (size_t k = 0; k < alive.size(); ++k) {
        if (k < half || 2 * candidates[alive[k]].runs < most) members.push_back(alive[k]);
    }
    return members;
}

RaceNoise MeasureNoise(const std::vector<CandidateRecord>& candidates, double confidence) {
    // Every candidate's runs scatter around its own level; the noise of
    // the machine is what they share.
    RaceNoise noise;
    double squares = 0;
    for (const CandidateRecord& c : candidates) {
        if (c.samples.size() < 2) continue;
        const double mean = MeanLog(c.samples);
        for (double x : c.samples) {
            squares += (Log(x) - mean) * (Log(x) - mean);
            noise.largestDeviation = std::max(noise.largestDeviation, std::fabs(Log(x) - mean));
        }
        noise.degrees += static_cast<int64_t>(c.samples.size()) - 1;
    }
    noise.quantile = boost::math::quantile(boost::math::normal_distribution<double, QuietMath>(), confidence);
    if (noise.degrees == 0) return noise;
    const double degrees = static_cast<double>(noise.degrees);
    noise.sd = std::sqrt(squares / degrees);
    // The sample variance times its degrees over sigma squared is
    // chi-squared: sigma stays below this bound with the confidence.
    const boost::math::chi_squared_distribution<double, QuietMath> chiSquared(degrees);
    noise.upper = noise.sd * std::sqrt(degrees / boost::math::quantile(chiSquared, 1 - confidence));
    return noise;
}

std::string SlowerBy(const CandidateRecord& candidate, const CandidateRecord& leader, const RaceNoise& noise,
                     const RaceOptions& options) {
    // A candidate within the tolerance stays: it may yet win by using less
    // memory.
    if (candidate.samples.size() >= 3 && leader.samples.size() >= 3) {
        std::vector<double> lowered = leader.samples;
        for (double& x : lowered) x /= 1 + options.tolerance;
        return MannWhitneyGreater(lowered, candidate.samples) <= 1 - options.confidence ? "rank test" : "";
    }
    if (noise.degrees == 0) return "";
    // Too few runs for ranks to say anything: the gap in log MB/s against
    // the bound of the noise the race has measured.
    const double gap = MeanLog(leader.samples) - MeanLog(candidate.samples) - std::log1p(options.tolerance);
    const double bound = noise.quantile * GapError(candidate, leader, noise);
    if (candidate.samples.size() == 1) {
        return gap > kFarBehind * bound && gap > kFarBehind * noise.largestDeviation ? "noise bound" : "";
    }
    return gap > bound ? "noise bound" : "";
}

void DropSlower(std::vector<CandidateRecord>& candidates, const RaceNoise& noise, const RaceOptions& options,
                int64_t round) {
    const size_t leader = Leader(candidates);
    if (leader == RaceOutcome::kNone) return;
    for (size_t i : Alive(candidates)) {
        if (i == leader) continue;
        const std::string test = SlowerBy(candidates[i], candidates[leader], noise, options);
        if (test.empty()) continue;
        candidates[i].dropped = true;
        candidates[i].droppedInRound = round;
        candidates[i].droppedBy = test;
    }
}

std::vector<size_t> ShortOfAWinnersRuns(const std::vector<CandidateRecord>& candidates,
                                        const std::vector<size_t>& alive) {
    std::vector<size_t> shortOf;
    for (size_t i : alive) {
        if (candidates[i].samples.size() < kRunsOfAWinner) shortOf.push_back(i);
    }
    return shortOf;
}

bool AllEqual(const std::vector<CandidateRecord>& candidates, const std::vector<size_t>& alive, double tolerance) {
    double low = std::numeric_limits<double>::max();
    double high = 0;
    for (size_t i : alive) {
        const CandidateRecord& c = candidates[i];
        if (c.samples.size() < kRunsToCallEqual) return false;
        low = std::min(low, c.median);
        high = std::max(high, c.median);
    }
    return high <= low * (1 + tolerance);
}

bool ShownEqual(const CandidateRecord& candidate, const CandidateRecord& best, const RaceNoise& noise,
                double tolerance) {
    if (noise.degrees == 0) return false;
    const double gap = Log(best.median) - Log(candidate.median);
    return gap + noise.quantile * GapError(candidate, best, noise) <= std::log1p(tolerance);
}

void Conclude(RaceOutcome& outcome, const std::vector<int64_t>& memory, const RaceNoise& noise,
              const RaceOptions& options) {
    std::vector<CandidateRecord>& candidates = outcome.candidates;
    outcome.noise = noise.sd;
    outcome.noiseDegrees = noise.degrees;
    // The best median of those left, and those shown to be within the
    // tolerance of it: a candidate whose few runs merely happen to land
    // close to the best is not yet its equal, and picking the least memory
    // among such would favour the unlucky small requests.
    const size_t best = Leader(candidates);
    std::vector<size_t> within;
    std::vector<size_t> leftWithRuns;
    bool everyOneLeftRan = true;
    for (size_t i : Alive(candidates)) {
        everyOneLeftRan = everyOneLeftRan && !candidates[i].samples.empty();
        if (best == RaceOutcome::kNone || candidates[i].samples.empty()) continue;
        leftWithRuns.push_back(i);
        if (i == best || ShownEqual(candidates[i], candidates[best], noise, options.tolerance)) within.push_back(i);
    }
    outcome.winner = LeastMemory(candidates, within, memory);
    if (outcome.winner == RaceOutcome::kNone) {
        if (outcome.reason == StopReason::OneLeft || outcome.reason == StopReason::WithinTolerance) {
            outcome.reason = StopReason::NothingLeft;
        }
        return;
    }
    outcome.decided = everyOneLeftRan && within.size() == leftWithRuns.size() &&
                      candidates[outcome.winner].samples.size() >= kRunsOfAWinner;
    if (!outcome.decided) outcome.undecided = ByMedian(candidates, leftWithRuns);
    for (size_t i : within) {
        if (i != outcome.winner) outcome.equals.push_back(i);
    }
    outcome.equals = ByMedian(candidates, outcome.equals);
    outcome.runnerUp = RunnerUp(candidates, outcome.winner);
    if (outcome.runnerUp != RaceOutcome::kNone) {
        outcome.ratio = candidates[outcome.winner].median / candidates[outcome.runnerUp].median;
    }
    outcome.gridRuns = options.gridRunsPerPoint * static_cast<int64_t>(candidates.size());
    for (const CandidateRecord& c : candidates) {
        if (c.runs > 0) {
            outcome.gridSeconds += c.seconds / static_cast<double>(c.runs) * static_cast<double>(options.gridRunsPerPoint);
        }
    }
}

}  // namespace sweep
