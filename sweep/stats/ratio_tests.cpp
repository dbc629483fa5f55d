#include "stats/ratio_tests.h"

#include <cmath>
#include <cstddef>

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
    return squares / static_cast<double>(values.size() - 1);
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
    if (!(standardError > 0)) {
        // No noise at all: the ratio is what it is.
        test.low = test.high = std::exp(difference);
        test.pValue = difference == 0 ? 1 : 0;
        return test;
    }
    const StudentT student(degrees);
    const double q = boost::math::quantile(student, 1 - (1 - confidence) / 2);
    test.low = std::exp(difference - q * standardError);
    test.high = std::exp(difference + q * standardError);
    test.pValue = 2 * boost::math::cdf(boost::math::complement(student, std::fabs(difference) / standardError));
    return test;
}

}  // namespace

RatioTest PairedRatioTest(const std::vector<double>& a, const std::vector<double>& b, double confidence) {
    if (a.size() != b.size() || a.size() < 2) return RatioTest();
    std::vector<double> differences;
    for (size_t i = 0; i < a.size(); ++i) differences.push_back(std::log(b[i]) - std::log(a[i]));
    const double mean = MeanOf(differences);
    const double n = static_cast<double>(differences.size());
    return TestOf(mean, std::sqrt(VarianceOf(differences, mean) / n), n - 1, confidence);
}

RatioTest WelchRatioTest(const std::vector<double>& a, const std::vector<double>& b, double confidence) {
    if (a.size() < 2 || b.size() < 2) return RatioTest();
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
    return TestOf(meanB - meanA, std::sqrt(va + vb), degrees, confidence);
}

}  // namespace sweep
