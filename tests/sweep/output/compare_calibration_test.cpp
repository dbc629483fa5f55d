// compare --by program on simulated sweeps of two programs side by side, the
// way the sweep runs them: every round measures all points of both in a
// shuffled order, on a machine whose speed drifts slowly over the runs and
// whose runs scatter around it. Identical copies are seldom called
// different anywhere; a copy a quarter faster is called faster at a point
// nearly every time, its intervals holding the change. Simulated, so
// that enough sweeps run to measure how often a call is made: one sweep of
// the real programs takes a second or more. And the change a "no
// difference" says it could have detected means what it says.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "output/comparison.h"
#include "output/results.h"

namespace {

using sweep::RunRecord;
using sweep::Verdict;

// Uniform in (0, 1), from the generator's full 64 bits: the same numbers
// on every platform, unlike the standard library's distributions.
double Uniform(std::mt19937_64* generator) {
    return (static_cast<double>((*generator)() >> 11) + 0.5) / 9007199254740992.0;
}

double StandardNormal(std::mt19937_64* generator) {
    const double u = Uniform(generator);
    return std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * Uniform(generator));
}

// A measured run of program 0 (A) or 1 (B) at a page size in a round.
RunRecord RunOf(int64_t page, int program, int round, double mbPerS) {
    RunRecord run;
    run.point = {"read", page, 0, int64_t{4} << 20, "warm"};
    run.point.program = program == 0 ? "/opt/a/zuzuzavev" : "/opt/b/zuzuzavev";
    run.round = round;
    run.run = round;
    run.ok = true;
    run.mbPerS = mbPerS;
    return run;
}

// One sweep of ten page sizes of reads by two programs at the speeds given
// (MB/s at 4k pages, larger pages a little faster), rounds times over.
// count is the runs made so far on this machine: the drift goes on from
// one sweep to the next.
std::vector<RunRecord> Sweep(double speedA, double speedB, int rounds, std::mt19937_64* generator, int64_t* count) {
    std::vector<std::pair<int64_t, int>> order;
    for (int64_t page = 4096; page <= (int64_t{2} << 20); page *= 2) {
        for (int program = 0; program < 2; ++program) order.emplace_back(page, program);
    }
    std::vector<RunRecord> runs;
    for (int round = 1; round <= rounds; ++round) {
        for (size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[(*generator)() % (i + 1)]);
        for (const auto& [page, program] : order) {
            ++*count;
            const double drift = std::exp(0.3 * std::sin(static_cast<double>(*count) / 40));
            const double noise = std::exp(0.1 * StandardNormal(generator));
            runs.push_back(RunOf(page, program, round,
                                 (program == 0 ? speedA : speedB) * (1 + std::log(page / 4096.0) / 10) * drift * noise));
        }
    }
    return runs;
}

sweep::Comparison ByProgram(const std::vector<RunRecord>& runs) {
    sweep::Comparison comparison;
    std::string error;
    EXPECT_TRUE(sweep::CompareBy(runs, "program", "/opt/a/zuzuzavev", sweep::CompareSettings(), &comparison, &error))
        << error;
    return comparison;
}

TEST(SweepCompareCalibration, IdenticalCopiesAreSeldomCalledDifferent) {
    std::mt19937_64 generator(20261213);
    int64_t count = 0;
    const int sweeps = 200;
    int withACall = 0;
    for (int trial = 0; trial < sweeps; ++trial) {
        const sweep::Comparison comparison = ByProgram(Sweep(100, 100, 6, &generator, &count));
        ASSERT_EQ(comparison.judged, 10u);
        // The geometric mean's verdict is one more in the family.
        ASSERT_TRUE(comparison.meanInFamily);
        bool called = comparison.meanVerdict != Verdict::NoDifference;
        for (const sweep::PointComparison& point : comparison.points) {
            called = called || point.verdict != Verdict::NoDifference;
        }
        withACall += called ? 1 : 0;
    }
    // At 95 % over the whole comparison, about one sweep in twenty (10 of
    // 200, give or take 3); verdicts not adjusted for ten points would call
    // one in three or four.
    EXPECT_LE(withACall, 20) << withACall << " of " << sweeps;
}

TEST(SweepCompareCalibration, ACopyAQuarterFasterIsCalledFasterEverywhere) {
    std::mt19937_64 generator(5);
    int64_t count = 0;
    const int sweeps = 20;
    int intervals = 0, holdingTheChange = 0, faster = 0;
    for (int trial = 0; trial < sweeps; ++trial) {
        // Ten rounds: with six, ten points' adjusted verdicts need more than
        // this noise leaves.
        const sweep::Comparison comparison = ByProgram(Sweep(100, 125, 10, &generator, &count));
        ASSERT_EQ(comparison.points.size(), 10u);
        EXPECT_NEAR(comparison.geometricMean, 1.25, 0.1) << "sweep " << trial;
        EXPECT_EQ(comparison.meanVerdict, Verdict::Faster) << "sweep " << trial;
        for (const sweep::PointComparison& point : comparison.points) {
            EXPECT_NE(point.verdict, Verdict::Slower) << "sweep " << trial << ", page " << point.point.pageSize;
            faster += point.verdict == Verdict::Faster ? 1 : 0;
            ++intervals;
            holdingTheChange += point.ciLow <= 1.25 && 1.25 <= point.ciHigh ? 1 : 0;
        }
    }
    // Each 95 % interval holds the true ratio at least about 19 times in 20
    // (190 of 200, give or take 3): the drift shared by a round cancels in
    // it. And the change is seen at nearly every point (here 192 of 200),
    // none of them called slower.
    EXPECT_GE(holdingTheChange, intervals * 88 / 100) << holdingTheChange << " of " << intervals;
    EXPECT_GE(faster, intervals * 90 / 100) << faster << " of " << intervals;
}

// One sweep of ten page sizes by two programs, rounds times over, each run
// off by noise (the standard deviation of its logarithm); a round's drift
// moves all its runs alike. B is A's speed at every page but 4k, where it
// is A's times change.
std::vector<RunRecord> SweepWithOneChange(double noise, int rounds, double change, std::mt19937_64* generator) {
    std::vector<RunRecord> runs;
    for (int round = 1; round <= rounds; ++round) {
        const double drift = std::exp(0.3 * StandardNormal(generator));
        for (int64_t page = 4096; page <= (int64_t{2} << 20); page *= 2) {
            for (int program = 0; program < 2; ++program) {
                const double factor = program == 1 && page == 4096 ? change : 1;
                runs.push_back(RunOf(page, program, round, 100 * factor * drift * std::exp(noise * StandardNormal(generator))));
            }
        }
    }
    return runs;
}

// The 4k point's comparison in a sweep.
const sweep::PointComparison& At4k(const sweep::Comparison& comparison) {
    for (const sweep::PointComparison& point : comparison.points) {
        if (point.point.pageSize == 4096) return point;
    }
    ADD_FAILURE() << "no 4k point";
    return comparison.points.front();
}

// "no difference (could detect >= D)": D grows with the noise and shrinks
// with the runs, and means what it says over a whole comparison: a real
// change of D at one point of ten is called about four times in five, one
// of D squared nearly always.
TEST(SweepCompareCalibration, TheChangeNoDifferenceCouldDetect) {
    const struct {
        double noise;  // of each run's logarithm
        int rounds;
        double low, high;  // where the median D lies
    } cases[] = {
        {0.05, 6, 1.15, 1.19},
        {0.10, 6, 1.32, 1.41},
        {0.10, 12, 1.17, 1.22},
        {0.30, 6, 2.35, 2.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("noise " + std::to_string(c.noise) + ", " + std::to_string(c.rounds) + " rounds");
        std::mt19937_64 generator(4242 + c.rounds);
        const int sweeps = 100;
        std::vector<double> figures;
        for (int trial = 0; trial < sweeps; ++trial) {
            const sweep::Comparison comparison = ByProgram(SweepWithOneChange(c.noise, c.rounds, 1, &generator));
            for (const sweep::PointComparison& point : comparison.points) figures.push_back(point.detectable);
        }
        std::nth_element(figures.begin(), figures.begin() + figures.size() / 2, figures.end());
        const double median = figures[figures.size() / 2];
        EXPECT_GT(median, c.low);
        EXPECT_LT(median, c.high);
        int calledAtD = 0, calledAtSquare = 0;
        for (int trial = 0; trial < sweeps; ++trial) {
            calledAtD += At4k(ByProgram(SweepWithOneChange(c.noise, c.rounds, median, &generator))).verdict ==
                         Verdict::Faster;
            calledAtSquare +=
                At4k(ByProgram(SweepWithOneChange(c.noise, c.rounds, median * median, &generator))).verdict ==
                Verdict::Faster;
        }
        EXPECT_GE(calledAtD, sweeps * 65 / 100) << calledAtD << " of " << sweeps;
        EXPECT_LE(calledAtD, sweeps * 95 / 100) << calledAtD << " of " << sweeps;
        EXPECT_GE(calledAtSquare, sweeps * 90 / 100) << calledAtSquare << " of " << sweeps;
    }
}

}  // namespace
