#include "stats/race.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "stats/order.h"
#include "stats/statistics.h"

namespace sweep {

namespace {

// Candidates are called equal at the end only once each has had this many
// runs: with fewer, two single runs that happen to land close together
// would end the race before the data had a chance to tell them apart.
constexpr size_t kRunsToCallEqual = 3;

// The continued fraction of the regularized incomplete beta function,
// evaluated by the modified Lentz method.
double BetaFraction(double a, double b, double x) {
    const double tiny = 1e-300;
    double c = 1;
    double d = 1 - (a + b) * x / (a + 1);
    d = std::fabs(d) < tiny ? tiny : d;
    d = 1 / d;
    double h = d;
    for (int m = 1; m <= 300; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
        d = 1 + aa * d;
        d = std::fabs(d) < tiny ? tiny : d;
        c = 1 + aa / c;
        c = std::fabs(c) < tiny ? tiny : c;
        d = 1 / d;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
        d = 1 + aa * d;
        d = std::fabs(d) < tiny ? tiny : d;
        c = 1 + aa / c;
        c = std::fabs(c) < tiny ? tiny : c;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < 1e-14) break;
    }
    return h;
}

// I_x(a, b).
double RegularizedBeta(double a, double b, double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    const double front =
        std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
    if (x < (a + 1) / (a + b + 2)) return front * BetaFraction(a, b, x) / a;
    return 1 - front * BetaFraction(b, a, 1 - x) / b;
}

// P(T <= t) for Student's t with the degrees of freedom.
double StudentCdf(double t, double degrees) {
    const double tail = 0.5 * RegularizedBeta(degrees / 2, 0.5, degrees / (degrees + t * t));
    return t >= 0 ? 1 - tail : tail;
}

double Log(double mbPerS) { return std::log(std::max(mbPerS, std::numeric_limits<double>::min())); }

double MeanLog(const std::vector<double>& samples) {
    double sum = 0;
    for (double x : samples) sum += Log(x);
    return sum / static_cast<double>(samples.size());
}

class Racer {
public:
    Racer(const std::vector<int64_t>& memory, const RaceOptions& options, const RaceRunner& runner,
          const RaceObserver& observer)
        : memory_(memory), options_(options), runner_(runner), observer_(observer) {
        out_.candidates.resize(memory.size());
    }

    RaceOutcome Run() {
        while (true) {
            std::vector<size_t> members;
            for (size_t i : Alive()) {
                if (out_.candidates[i].runs < options_.initialRuns) members.push_back(i);
            }
            if (members.empty()) {
                Drop();
                const std::vector<size_t> alive = Alive();
                if (alive.empty()) {
                    out_.reason = StopReason::NothingLeft;
                    break;
                }
                if (alive.size() == 1) {
                    out_.reason = StopReason::OneLeft;
                    break;
                }
                if (AllEqual(alive)) {
                    out_.reason = StopReason::WithinTolerance;
                    break;
                }
                members = out_.noiseDegrees == 0 ? Leaders(alive) : Contenders(alive);
            }
            if (!RunRound(members)) break;
        }
        Conclude();
        return out_;
    }

private:
    bool IsAlive(size_t i) const {
        const CandidateRecord& c = out_.candidates[i];
        return !c.failed && !c.dropped;
    }

    std::vector<size_t> Alive() const {
        std::vector<size_t> alive;
        for (size_t i = 0; i < out_.candidates.size(); ++i) {
            if (IsAlive(i)) alive.push_back(i);
        }
        return alive;
    }

    // The candidate left with the best median; kNone when none has a run.
    size_t Leader() const {
        size_t leader = RaceOutcome::kNone;
        for (size_t i : Alive()) {
            const CandidateRecord& c = out_.candidates[i];
            if (c.samples.empty()) continue;
            if (leader == RaceOutcome::kNone || c.median > out_.candidates[leader].median ||
                (c.median == out_.candidates[leader].median && c.samples.size() > out_.candidates[leader].samples.size())) {
                leader = i;
            }
        }
        return leader;
    }

    // The best few by median: their second runs give the first measure of
    // the noise, cheaply, since the fast candidates' runs are the short ones.
    std::vector<size_t> Leaders(std::vector<size_t> alive) const {
        std::stable_sort(alive.begin(), alive.end(),
                         [&](size_t a, size_t b) { return out_.candidates[a].median > out_.candidates[b].median; });
        const size_t count = std::max<size_t>(2, static_cast<size_t>(std::ceil(std::sqrt(alive.size()))));
        if (alive.size() > count) alive.resize(count);
        return alive;
    }

    // The runs of a round go where the answer is decided: to the better
    // half of those left, by median. The rest are not forgotten: one whose
    // runs fall below half the most any has gets a run too, so that an
    // unlucky first run is made up for, and every candidate left is run
    // again and again until the tests settle it.
    std::vector<size_t> Contenders(std::vector<size_t> alive) const {
        std::stable_sort(alive.begin(), alive.end(),
                         [&](size_t a, size_t b) { return out_.candidates[a].median > out_.candidates[b].median; });
        const size_t half = std::max<size_t>(2, (alive.size() + 1) / 2);
        int64_t most = 0;
        for (size_t i : alive) most = std::max(most, out_.candidates[i].runs);
        std::vector<size_t> members;
        for (size_t k = 0; k < alive.size(); ++k) {
            if (k < half || 2 * out_.candidates[alive[k]].runs < most) members.push_back(alive[k]);
        }
        return members;
    }

    bool BudgetSpent() {
        if (options_.maxRuns > 0 && out_.runs >= options_.maxRuns) {
            out_.reason = StopReason::RunBudget;
            return true;
        }
        if (options_.maxTimeS > 0 && out_.seconds >= options_.maxTimeS) {
            out_.reason = StopReason::TimeBudget;
            return true;
        }
        return false;
    }

    // One round over members in shuffled order; false when the race ends
    // within it (budget or interruption).
    bool RunRound(const std::vector<size_t>& members) {
        ++round_;
        const std::vector<size_t> order = ShuffledRound(members, options_.seed, round_, last_);
        for (size_t k = 0; k < order.size(); ++k) {
            if (BudgetSpent()) return false;
            const size_t i = order[k];
            const RaceSample sample = runner_(i, round_);
            if (sample.interrupted) {
                out_.reason = StopReason::Interrupted;
                return false;
            }
            CandidateRecord& c = out_.candidates[i];
            c.runs += 1;
            c.seconds += sample.seconds;
            out_.runs += 1;
            out_.seconds += sample.seconds;
            out_.rounds = round_;
            if (sample.ok) {
                c.samples.push_back(sample.mbPerS);
                c.median = Median(c.samples);
            } else {
                c.failed = true;
            }
            last_ = i;
            if (observer_) {
                RaceProgress progress;
                progress.round = round_;
                progress.point = k + 1;
                progress.roundPoints = order.size();
                progress.left = Alive().size();
                progress.leader = Leader();
                progress.haveLeader = progress.leader != RaceOutcome::kNone;
                if (progress.haveLeader) progress.leaderMedian = out_.candidates[progress.leader].median;
                progress.runs = out_.runs;
                progress.seconds = out_.seconds;
                progress.roundEnded = k + 1 == order.size();
                observer_(progress);
            }
        }
        return true;
    }

    // The pooled standard deviation of log MB/s within the candidates that
    // have two runs or more: every candidate's runs scatter around its own
    // level, and the noise of the machine is what they share.
    void MeasureNoise() {
        double squares = 0;
        int64_t degrees = 0;
        for (const CandidateRecord& c : out_.candidates) {
            if (c.samples.size() < 2) continue;
            const double mean = MeanLog(c.samples);
            for (double x : c.samples) squares += (Log(x) - mean) * (Log(x) - mean);
            degrees += static_cast<int64_t>(c.samples.size()) - 1;
        }
        out_.noiseDegrees = degrees;
        out_.noise = degrees > 0 ? std::sqrt(squares / static_cast<double>(degrees)) : 0;
    }

    // Whether candidate i is slower than the leader by more than the
    // tolerance, with the confidence asked for; by which test in *test. A
    // candidate within the tolerance stays: it may yet win by using less
    // memory.
    bool Slower(size_t i, size_t leader, std::string* test) const {
        const CandidateRecord& c = out_.candidates[i];
        const CandidateRecord& l = out_.candidates[leader];
        if (c.samples.size() >= 3 && l.samples.size() >= 3) {
            *test = "rank test";
            std::vector<double> lowered = l.samples;
            for (double& x : lowered) x /= 1 + options_.tolerance;
            return MannWhitneyGreater(lowered, c.samples) <= 1 - options_.confidence;
        }
        if (out_.noiseDegrees == 0) return false;
        // Too few runs for ranks to say anything: the gap in log MB/s
        // against the noise the race has measured (Student's t with the
        // noise's degrees of freedom, which pays for a noise measured on
        // few runs).
        *test = "noise bound";
        const double gap = MeanLog(l.samples) - MeanLog(c.samples) - std::log1p(options_.tolerance);
        const double error = out_.noise * std::sqrt(1.0 / static_cast<double>(c.samples.size()) +
                                                    1.0 / static_cast<double>(l.samples.size()));
        return gap > studentQuantile_ * error;
    }

    void Drop() {
        MeasureNoise();
        if (out_.noiseDegrees > 0 && out_.noiseDegrees != studentDegrees_) {
            studentDegrees_ = out_.noiseDegrees;
            studentQuantile_ = StudentQuantile(options_.confidence, static_cast<double>(studentDegrees_));
        }
        const size_t leader = Leader();
        if (leader == RaceOutcome::kNone) return;
        for (size_t i : Alive()) {
            if (i == leader) continue;
            std::string test;
            if (Slower(i, leader, &test)) {
                CandidateRecord& c = out_.candidates[i];
                c.dropped = true;
                c.droppedInRound = round_;
                c.droppedBy = test;
            }
        }
    }

    bool AllEqual(const std::vector<size_t>& alive) const {
        double low = std::numeric_limits<double>::max();
        double high = 0;
        for (size_t i : alive) {
            const CandidateRecord& c = out_.candidates[i];
            if (c.samples.size() < kRunsToCallEqual) return false;
            low = std::min(low, c.median);
            high = std::max(high, c.median);
        }
        return high <= low * (1 + options_.tolerance);
    }

    // Whether candidate i is within the tolerance of candidate best with
    // the confidence asked for: the gap of their medians, widened by the
    // measured noise, still inside the tolerance. Without a measure of the
    // noise nothing is shown equal.
    bool ShownEqual(size_t i, size_t best) const {
        if (i == best) return true;
        if (out_.noiseDegrees == 0) return false;
        const CandidateRecord& c = out_.candidates[i];
        const CandidateRecord& b = out_.candidates[best];
        const double gap = Log(b.median) - Log(c.median);
        const double error = out_.noise * std::sqrt(1.0 / static_cast<double>(c.samples.size()) +
                                                    1.0 / static_cast<double>(b.samples.size()));
        return gap + studentQuantile_ * error <= std::log1p(options_.tolerance);
    }

    void Conclude() {
        MeasureNoise();
        // The best median of those left, and those shown to be within the
        // tolerance of it: a candidate whose few runs merely happen to land
        // close to the best is not yet its equal, and picking the least
        // memory among such would favour the unlucky small requests.
        size_t best = RaceOutcome::kNone;
        for (size_t i : Alive()) {
            const CandidateRecord& c = out_.candidates[i];
            if (c.samples.empty()) continue;
            if (best == RaceOutcome::kNone || c.median > out_.candidates[best].median ||
                (c.median == out_.candidates[best].median && c.samples.size() > out_.candidates[best].samples.size())) {
                best = i;
            }
        }
        if (best != RaceOutcome::kNone && out_.noiseDegrees > 0 && out_.noiseDegrees != studentDegrees_) {
            studentDegrees_ = out_.noiseDegrees;
            studentQuantile_ = StudentQuantile(options_.confidence, static_cast<double>(studentDegrees_));
        }
        std::vector<size_t> within;
        for (size_t i : Alive()) {
            if (best != RaceOutcome::kNone && !out_.candidates[i].samples.empty() && ShownEqual(i, best)) {
                within.push_back(i);
            }
        }
        for (size_t i : within) {
            const size_t w = out_.winner;
            if (w == RaceOutcome::kNone || memory_[i] < memory_[w] ||
                (memory_[i] == memory_[w] && out_.candidates[i].median > out_.candidates[w].median)) {
                out_.winner = i;
            }
        }
        if (out_.winner == RaceOutcome::kNone) {
            if (out_.reason == StopReason::OneLeft || out_.reason == StopReason::WithinTolerance) {
                out_.reason = StopReason::NothingLeft;
            }
            return;
        }
        for (size_t i : within) {
            if (i != out_.winner) out_.equals.push_back(i);
        }
        std::stable_sort(out_.equals.begin(), out_.equals.end(),
                         [&](size_t a, size_t b) { return out_.candidates[a].median > out_.candidates[b].median; });
        // The runner-up is the best of the others still in the race at the
        // end: a candidate dropped early may show a lucky median on its one
        // or two runs. Only when none is left, the best of all the others.
        for (bool leftOnly : {true, false}) {
            for (size_t j = 0; j < out_.candidates.size(); ++j) {
                const CandidateRecord& c = out_.candidates[j];
                if (j == out_.winner || c.samples.empty() || c.failed || (leftOnly && c.dropped)) continue;
                if (out_.runnerUp == RaceOutcome::kNone || c.median > out_.candidates[out_.runnerUp].median) {
                    out_.runnerUp = j;
                }
            }
            if (out_.runnerUp != RaceOutcome::kNone) break;
        }
        if (out_.runnerUp != RaceOutcome::kNone) {
            out_.ratio = out_.candidates[out_.winner].median / out_.candidates[out_.runnerUp].median;
        }
        const int64_t perPoint = out_.candidates[out_.winner].runs;
        out_.gridRuns = perPoint * static_cast<int64_t>(out_.candidates.size());
        for (const CandidateRecord& c : out_.candidates) {
            if (c.runs > 0) out_.gridSeconds += c.seconds / static_cast<double>(c.runs) * static_cast<double>(perPoint);
        }
    }

    const std::vector<int64_t>& memory_;
    const RaceOptions& options_;
    const RaceRunner& runner_;
    const RaceObserver& observer_;
    RaceOutcome out_;
    int64_t round_ = 0;
    size_t last_ = kNoPoint;
    int64_t studentDegrees_ = 0;  // the quantile below is Student's t's for these
    double studentQuantile_ = 0;
};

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

double MannWhitneyUpperTail(size_t m, size_t n, double u) {
    const double mn = static_cast<double>(m) * static_cast<double>(n);
    if (m == 0 || n == 0) return u <= 0 ? 1 : 0;
    if (u <= 0) return 1;
    if (u > mn) return 0;
    if (m + n > 60) {
        const double mean = mn / 2;
        const double sd = std::sqrt(mn * static_cast<double>(m + n + 1) / 12);
        const double z = (u - 0.5 - mean) / sd;
        return 0.5 * std::erfc(z / std::sqrt(2.0));
    }
    // The tails of the exact distribution, once for each pair of sizes: a
    // race asks for the same few sizes round after round.
    thread_local std::map<std::pair<size_t, size_t>, std::vector<double>> tails;
    std::vector<double>& tail = tails[{m, n}];
    if (tail.empty()) {
        // U is the rank sum of the m sample less m(m+1)/2; count the
        // m-subsets of the ranks 1..m+n by their sum.
        const size_t total = m + n;
        const size_t maxSum = m * total;
        std::vector<std::vector<double>> ways(m + 1, std::vector<double>(maxSum + 1, 0));
        ways[0][0] = 1;
        for (size_t rank = 1; rank <= total; ++rank) {
            for (size_t k = std::min(rank, m); k >= 1; --k) {
                for (size_t s = maxSum; s >= rank; --s) ways[k][s] += ways[k - 1][s - rank];
            }
        }
        const size_t offset = m * (m + 1) / 2;
        tail.assign(m * n + 2, 0);  // tail[u]: P(U >= u)
        double all = 0;
        for (size_t s = offset; s <= maxSum; ++s) all += ways[m][s];
        for (size_t v = m * n + 1; v-- > 0;) tail[v] = tail[v + 1] + ways[m][v + offset] / all;
    }
    return tail[static_cast<size_t>(std::ceil(u - 1e-9))];
}

double MannWhitneyGreater(const std::vector<double>& a, const std::vector<double>& b) {
    double u = 0;
    for (double x : a) {
        for (double y : b) u += x > y ? 1.0 : (x == y ? 0.5 : 0.0);
    }
    return MannWhitneyUpperTail(a.size(), b.size(), u);
}

double StudentQuantile(double q, double degrees) {
    if (q == 0.5) return 0;
    if (q < 0.5) return -StudentQuantile(1 - q, degrees);
    double low = 0;
    double high = 1;
    while (StudentCdf(high, degrees) < q && high < 1e12) high *= 2;
    for (int i = 0; i < 200 && high - low > 1e-12 * high; ++i) {
        const double middle = (low + high) / 2;
        (StudentCdf(middle, degrees) < q ? low : high) = middle;
    }
    return (low + high) / 2;
}

RaceOutcome Race(const std::vector<int64_t>& memory, const RaceOptions& options, const RaceRunner& runner,
                 const RaceObserver& observer) {
    return Racer(memory, options, runner, observer).Run();
}

}  // namespace sweep
