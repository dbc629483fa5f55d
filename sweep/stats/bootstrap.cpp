#include "stats/bootstrap.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "stats/statistics.h"

namespace sweep {

namespace {

// SplitMix64: a small generator whose sequence is fixed by its seed alone,
// the same with every compiler and library (the standard distributions
// are not).
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}

    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform in 0..n-1, without the bias of a plain remainder.
    size_t Below(size_t n) {
        const uint64_t range = static_cast<uint64_t>(n);
        const uint64_t limit = UINT64_MAX - UINT64_MAX % range;
        uint64_t value = Next();
        while (value >= limit) value = Next();
        return static_cast<size_t>(value % range);
    }

private:
    uint64_t state_;
};

// The median of values, the same number Quantile(sorted, 0.5) gives, found
// in linear time: only the middle one or two are put in place, where a sort
// of every resample made long CSVs take minutes.
double MedianInPlace(std::vector<double>* values) {
    const size_t below = (values->size() - 1) / 2;
    std::nth_element(values->begin(), values->begin() + static_cast<std::ptrdiff_t>(below), values->end());
    const double low = (*values)[below];
    if (values->size() % 2 == 1) return low;
    const double high = *std::min_element(values->begin() + static_cast<std::ptrdiff_t>(below) + 1, values->end());
    return low + (high - low) * 0.5;
}

double ResampledMedian(const std::vector<double>& samples, Random* random, std::vector<double>* scratch) {
    scratch->resize(samples.size());
    for (double& value : *scratch) value = samples[random->Below(samples.size())];
    return MedianInPlace(scratch);
}

// The distinct rounds of points, ascending.
std::vector<int64_t> RoundsOf(const std::vector<RoundedRuns>& points) {
    std::vector<int64_t> rounds;
    for (const RoundedRuns& point : points) rounds.insert(rounds.end(), point.rounds.begin(), point.rounds.end());
    std::sort(rounds.begin(), rounds.end());
    rounds.erase(std::unique(rounds.begin(), rounds.end()), rounds.end());
    return rounds;
}

// Whether no point has two runs in one round, so that a round names one run
// of each point; rows without their rounds (all 0, say) do not.
bool RoundsNameRuns(const std::vector<RoundedRuns>& points) {
    for (const RoundedRuns& point : points) {
        std::vector<int64_t> rounds = point.rounds;
        std::sort(rounds.begin(), rounds.end());
        if (std::adjacent_find(rounds.begin(), rounds.end()) != rounds.end()) return false;
    }
    return true;
}

// How often each of rounds is drawn in one resample of as many rounds.
void DrawRounds(size_t rounds, Random* random, std::vector<int>* weights) {
    weights->assign(rounds, 0);
    for (size_t i = 0; i < rounds; ++i) (*weights)[random->Below(rounds)] += 1;
}

// A point's runs in ascending order of their values, each with where its
// round stands in the rounds of its side: found once, not in every resample.
using SortedRuns = std::vector<std::pair<double, size_t>>;

std::vector<SortedRuns> SortRuns(const std::vector<RoundedRuns>& points, const std::vector<int64_t>& all) {
    std::vector<SortedRuns> sorted;
    for (const RoundedRuns& point : points) {
        sorted.emplace_back();
        for (size_t j = 0; j < point.values.size(); ++j) {
            const auto at = std::lower_bound(all.begin(), all.end(), point.rounds[j]) - all.begin();
            sorted.back().emplace_back(point.values[j], static_cast<size_t>(at));
        }
        std::stable_sort(sorted.back().begin(), sorted.back().end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
    }
    return sorted;
}

// The median of point's runs in the rounds drawn (weights over the rounds
// of the side), each run counted as often as its round was drawn: the
// middle one or two found by walking the runs in order, the same number
// Quantile gives of the runs drawn laid out and sorted. A point that has no
// run in any round drawn draws its own runs instead, so that it still has
// a median.
double MedianOfDrawn(const RoundedRuns& point, const SortedRuns& sorted, const std::vector<int>& weights,
                     Random* random, std::vector<double>* scratch) {
    size_t total = 0;
    for (const auto& run : sorted) total += static_cast<size_t>(weights[run.second]);
    if (total == 0) return ResampledMedian(point.values, random, scratch);
    const size_t below = (total - 1) / 2;  // the lower middle's place among the runs drawn
    size_t seen = 0;
    double low = 0;
    double high = 0;
    bool haveLow = false;
    for (const auto& run : sorted) {
        const size_t count = static_cast<size_t>(weights[run.second]);
        if (count == 0) continue;
        if (haveLow) {
            high = run.first;
            break;
        }
        if (seen + count > below) {
            low = high = run.first;
            haveLow = true;
            if (seen + count > below + 1) break;
        }
        seen += count;
    }
    if (total % 2 == 1) return low;
    return low + (high - low) * 0.5;
}

// The interval between the tails of sorted ratios at confidence, and the
// p-value of 1: twice the share of the smaller tail beyond 1.
RatioInterval IntervalOf(std::vector<double> ratios, double confidence) {
    RatioInterval interval;
    if (ratios.empty()) return interval;
    std::sort(ratios.begin(), ratios.end());
    const double tail = (1 - confidence) / 2;
    interval.low = Quantile(ratios, tail);
    interval.high = Quantile(ratios, 1 - tail);
    const double n = static_cast<double>(ratios.size());
    const double atOrBelow = static_cast<double>(std::upper_bound(ratios.begin(), ratios.end(), 1.0) - ratios.begin());
    const double atOrAbove = static_cast<double>(ratios.end() - std::lower_bound(ratios.begin(), ratios.end(), 1.0));
    interval.pValue = std::min(1.0, 2 * std::min(atOrBelow, atOrAbove) / n);
    return interval;
}

}  // namespace

RatioBootstrap BootstrapRatios(const std::vector<RoundedRuns>& a, const std::vector<RoundedRuns>& b, bool paired,
                               double confidence, uint64_t seed) {
    std::vector<RoundedRuns> both = a;
    both.insert(both.end(), b.begin(), b.end());
    // Where rounds do not name runs, each point's runs are drawn on their own.
    const bool byRounds = RoundsNameRuns(both);
    paired = paired && byRounds;
    const std::vector<int64_t> roundsA = paired ? RoundsOf(both) : RoundsOf(a);
    const std::vector<int64_t> roundsB = paired ? roundsA : RoundsOf(b);
    const std::vector<SortedRuns> sortedA = SortRuns(a, roundsA);
    const std::vector<SortedRuns> sortedB = SortRuns(b, roundsB);
    Random random(seed);
    std::vector<std::vector<double>> ratios(a.size());
    std::vector<double> means;
    std::vector<int> weightsA;
    std::vector<int> weightsB;
    std::vector<double> scratch;
    for (int i = 0; i < kBootstrapResamples; ++i) {
        DrawRounds(roundsA.size(), &random, &weightsA);
        if (paired) {
            weightsB = weightsA;
        } else {
            DrawRounds(roundsB.size(), &random, &weightsB);
        }
        double logSum = 0;
        size_t counted = 0;
        for (size_t p = 0; p < a.size(); ++p) {
            const double medianA = byRounds ? MedianOfDrawn(a[p], sortedA[p], weightsA, &random, &scratch)
                                            : ResampledMedian(a[p].values, &random, &scratch);
            const double medianB = byRounds ? MedianOfDrawn(b[p], sortedB[p], weightsB, &random, &scratch)
                                            : ResampledMedian(b[p].values, &random, &scratch);
            if (!(medianA > 0) || !(medianB > 0)) continue;
            ratios[p].push_back(medianB / medianA);
            logSum += std::log(medianB / medianA);
            counted += 1;
        }
        if (counted > 0) means.push_back(std::exp(logSum / static_cast<double>(counted)));
    }
    RatioBootstrap result;
    for (const std::vector<double>& point : ratios) result.points.push_back(IntervalOf(point, confidence));
    result.geometricMean = IntervalOf(means, confidence);
    return result;
}

void BootstrapRatio(const std::vector<double>& a, const std::vector<double>& b, uint64_t seed, double* low,
                    double* high) {
    Random random(seed);
    std::vector<double> ratios;
    ratios.reserve(kBootstrapResamples);
    std::vector<double> scratch;
    for (int i = 0; i < kBootstrapResamples; ++i) {
        const double medianA = ResampledMedian(a, &random, &scratch);
        const double medianB = ResampledMedian(b, &random, &scratch);
        if (medianA > 0) ratios.push_back(medianB / medianA);
    }
    if (ratios.empty()) {
        *low = *high = 0;
        return;
    }
    std::sort(ratios.begin(), ratios.end());
    *low = Quantile(ratios, 0.025);
    *high = Quantile(ratios, 0.975);
}

}  // namespace sweep
