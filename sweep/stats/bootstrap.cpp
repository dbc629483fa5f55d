#include "stats/bootstrap.h"

#include <algorithm>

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

double ResampledMedian(const std::vector<double>& samples, Random* random, std::vector<double>* scratch) {
    scratch->resize(samples.size());
    for (double& value : *scratch) value = samples[random->Below(samples.size())];
    std::sort(scratch->begin(), scratch->end());
    return Quantile(*scratch, 0.5);
}

}  // namespace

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
