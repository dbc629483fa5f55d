/*
 * Tests the ratio of two geometric means on the log scale: a mean difference of logs and its
 * standard error give a Student t interval and a two-sided p-value, and the interval's ends are
 * exponentiated back into ratios of b over a. GeometricMeanRatioTest first reduces each side's
 * points to one figure per round, then pairs the rounds both sides share or compares the two sets
 * by Welch's test. Too few, mismatched or non-positive inputs yield a default RatioTest.
 */
#include "stats/ratio_tests.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>

#include "stats/math_policy.h"

namespace sweep {

namespace {

double MeanOf(const std::vector<double>& values) {
    double sum = 0;
    for (double value : values) sum += value;
    return sum / static_cast<double>(values.size());
}

double VarianceOf(const std::vector<double>& values, double mean) {
    double squares = 0;
    for (double value : values) squares += (value - mean) * (value - mean);
    // Divides by n - 1; every caller checks for two or more values first, so the divisor is never
    // zero.
    return squares / static_cast<double>(values.size() - 1);
}

// Whether every value has a finite logarithm.
bool AllPositive(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double value) { return value > 0 && std::isfinite(value); });
}

std::vector<double> Logs(const std::vector<double>& values) {
    std::vector<double> logs;
    for (double value : values) logs.push_back(std::log(value));
    return logs;
}

// The test of a difference of logs with its standard error and degrees of
// freedom.
RatioTest TestOf(double difference, double standardError, double degrees, double confidence) {
    RatioTest test;
    test.valid = true;
    // Negated so that a NaN error also takes this branch; differences all equal to 0.1 give low =
    // high = exp(0.1) and a p-value of 0.
    if (!(standardError > 0)) {
        // No noise at all: the ratio is what it is.
        test.low = test.high = std::exp(difference);
        test.pValue = difference == 0 ? 1 : 0;
        return test;
    }
    const StudentT student(degrees);
    // Two-sided: at confidence 0.95 this is the t quantile at 0.975.
    const double q = boost::math::quantile(student, 1 - (1 - confidence) / 2);
    test.low = std::exp(difference - q * standardError);
    test.high = std::exp(difference + q * standardError);
    // The upper tail beyond |t|, doubled; under QuietMath a bad argument gives a number rather
    // than an exception.
    test.pValue = 2 * boost::math::cdf(boost::math::complement(student, std::fabs(difference) / standardError));
    return test;
}

// Each round's mean of the logarithms of a point's runs in it; runs in
// their order where the rounds do not tell the runs apart.
std::map<int64_t, double> LogMeanByRound(const RoundedRuns& point) {
    std::vector<int64_t> rounds = point.rounds;
    std::sort(rounds.begin(), rounds.end());
    // Round numbers key the runs only when none repeats; otherwise the runs are keyed 1, 2, ... by
    // position, so rounds {3, 3, 5} become keys 1, 2, 3.
    const bool named = std::adjacent_find(rounds.begin(), rounds.end()) == rounds.end();
    std::map<int64_t, double> byRound;
    for (size_t i = 0; i < point.values.size(); ++i) {
        byRound[named ? point.rounds[i] : static_cast<int64_t>(i) + 1] = std::log(point.values[i]);
    }
    return byRound;
}

// The rounds every point has, with the mean over the points of their logs.
std::map<int64_t, double> CompleteRounds(const std::vector<RoundedRuns>& points) {
    std::map<int64_t, double> sums;
    std::map<int64_t, size_t> counts;
    for (const RoundedRuns& point : points) {
        for (const auto& [round, value] : LogMeanByRound(point)) {
            sums[round] += value;
            counts[round] += 1;
        }
    }
    std::map<int64_t, double> complete;
    for (const auto& [round, sum] : sums) {
        // A round that any point lacks is left out, so each kept mean averages the same points;
        // round 4, seen in two of three points, is skipped.
        if (counts[round] == points.size()) complete[round] = sum / static_cast<double>(points.size());
    }
    return complete;
}

}  // namespace

RatioTest GeometricMeanRatioTest(const std::vector<RoundedRuns>& a, const std::vector<RoundedRuns>& b, bool paired,
                                 double confidence, size_t minRounds) {
    const std::map<int64_t, double> roundsA = CompleteRounds(a);
    const std::map<int64_t, double> roundsB = CompleteRounds(b);
    std::vector<double> valuesA;
    std::vector<double> valuesB;
    if (paired) {
        for (const auto& [round, value] : roundsA) {
            const auto other = roundsB.find(round);
            if (other == roundsB.end()) continue;
            // Exponentiated back because PairedRatioTest takes raw values and logs them itself.
            valuesA.push_back(std::exp(value));
            valuesB.push_back(std::exp(other->second));
        }
        // Two pairs at least are needed for a variance, whatever minRounds asks.
        if (valuesA.size() < std::max<size_t>(minRounds, 2)) return RatioTest();
        return PairedRatioTest(valuesA, valuesB, confidence);
    }
    for (const auto& [round, value] : roundsA) valuesA.push_back(std::exp(value));
    for (const auto& [round, value] : roundsB) valuesB.push_back(std::exp(value));
    if (std::min(valuesA.size(), valuesB.size()) < std::max<size_t>(minRounds, 2)) return RatioTest();
    return WelchRatioTest(valuesA, valuesB, confidence);
}

RatioTest PairedRatioTest(const std::vector<double>& a, const std::vector<double>& b, double confidence) {
    if (a.size() != b.size() || a.size() < 2 || !AllPositive(a) || !AllPositive(b)) return RatioTest();
    std::vector<double> differences;
    for (size_t i = 0; i < a.size(); ++i) differences.push_back(std::log(b[i]) - std::log(a[i]));
    const double mean = MeanOf(differences);
    const double n = static_cast<double>(differences.size());
    // Standard error is the differences' sd / sqrt(n), on n - 1 degrees of freedom.
    return TestOf(mean, std::sqrt(VarianceOf(differences, mean) / n), n - 1, confidence);
}

RatioTest WelchRatioTest(const std::vector<double>& a, const std::vector<double>& b, double confidence) {
    if (a.size() < 2 || b.size() < 2 || !AllPositive(a) || !AllPositive(b)) return RatioTest();
    const std::vector<double> logA = Logs(a);
    const std::vector<double> logB = Logs(b);
    const double meanA = MeanOf(logA);
    const double meanB = MeanOf(logB);
    const double na = static_cast<double>(a.size());
    const double nb = static_cast<double>(b.size());
    const double va = VarianceOf(logA, meanA) / na;
    const double vb = VarianceOf(logB, meanB) / nb;
    // Welch-Satterthwaite degrees of freedom.
    const double degrees =
        va + vb > 0 ? (va + vb) * (va + vb) / (va * va / (na - 1) + vb * vb / (nb - 1)) : na + nb - 2;
    // The sign gives log(b / a): a ratio above 1 means b's geometric mean is the higher.
    return TestOf(meanB - meanA, std::sqrt(va + vb), degrees, confidence);
}

}  // namespace sweep
