// Two made-up sweeps compared: equal samples make no difference, a clear
// shift the right verdict, points of one side only are listed apart, and
// the geometric mean of the ratios with its interval; verdicts that keep
// their level; the compare and chart command lines.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "joined_runs.h"
#include "output/comparison.h"
#include "output/csv.h"
#include "output/results.h"
#include "stats/ratio_tests.h"

namespace {

using sweep::RunRecord;
using sweep::Verdict;

std::vector<RunRecord> Point(const std::string& workload, int64_t pageSize, const std::vector<double>& speeds,
                             const std::string& host = "vm") {
    std::vector<RunRecord> runs;
    RunRecord warmup;
    warmup.startedUtc = "2026-12-11T15:19:27Z";
    warmup.host = host;
    warmup.filesystem = "ext4";
    warmup.point = {workload, pageSize, 0, int64_t{64} << 20, "cold"};
    warmup.warmup = true;
    warmup.ok = true;
    warmup.mbPerS = 1e6;  // must not count
    runs.push_back(warmup);
    for (double speed : speeds) {
        RunRecord run = warmup;
        run.warmup = false;
        run.mbPerS = speed;
        runs.push_back(run);
    }
    return runs;
}

const std::vector<double> kNoisy = {100, 93, 108, 97, 104, 99, 111};

std::vector<double> Scaled(const std::vector<double>& speeds, double factor) {
    std::vector<double> scaled;
    for (double speed : speeds) scaled.push_back(speed * factor);
    return scaled;
}

TEST(SweepCompare, VerdictsFollowTheShiftBeyondTheNoise) {
    const struct {
        double factor;
        Verdict verdict;
    } cases[] = {
        {1.0, Verdict::NoDifference},
        {1.02, Verdict::NoDifference},  // well inside the runs' spread
        {1.5, Verdict::Faster},
        {0.6, Verdict::Slower},
    };
    for (const auto& c : cases) {
        // B's runs in another order: only the values count.
        std::vector<double> b = Scaled(kNoisy, c.factor);
        std::reverse(b.begin(), b.end());
        const sweep::Comparison comparison =
            sweep::CompareRuns(Point("read", 8192, kNoisy), Point("read", 8192, b));
        ASSERT_EQ(comparison.points.size(), 1u) << c.factor;
        const sweep::PointComparison& p = comparison.points[0];
        EXPECT_EQ(p.verdict, c.verdict) << c.factor;
        EXPECT_NEAR(p.ratio, c.factor, 1e-9);
        EXPECT_LE(p.ciLow, p.ratio);
        EXPECT_GE(p.ciHigh, p.ratio);
        EXPECT_EQ(p.a.count, kNoisy.size());  // the warm-up is not a run
        EXPECT_NEAR(comparison.geometricMean, c.factor, 1e-9);
        EXPECT_TRUE(comparison.onlyA.empty() && comparison.onlyB.empty());
        // One point alone is tested at the level asked: what the runs
        // would see four times in five is past the half-width of its
        // interval, and the mean over it no second test.
        EXPECT_GT(p.detectable, std::sqrt(p.ciHigh / p.ciLow)) << c.factor;
        EXPECT_FALSE(comparison.meanInFamily);
        if (c.verdict == Verdict::NoDifference) {
            const std::string text = sweep::ComparisonText(comparison, "a", "b");
            EXPECT_NE(text.find("  no difference (could detect >= 1.11x)\n"), std::string::npos) << text;
        }
    }
}

// Most of B's runs a hair slower than A's and the rest three times as fast:
// the median ratio is below 1, the runs' typical ratio well above it. The
// verdict goes with what was tested, not with the medians' side of 1.
TEST(SweepCompare, TheVerdictFollowsTheIntervalOnSkewedRuns) {
    const std::vector<double> a(11, 100.0);
    std::vector<double> b(6, 99.0);
    b.insert(b.end(), 5, 300.0);
    const sweep::Comparison comparison = sweep::CompareRuns(Point("read", 8192, a), Point("read", 8192, b));
    ASSERT_EQ(comparison.points.size(), 1u);
    const sweep::PointComparison& p = comparison.points[0];
    EXPECT_LT(p.ratio, 1);
    EXPECT_GT(p.ciLow, 1);
    EXPECT_EQ(p.verdict, Verdict::Faster);
    const std::string text = sweep::ComparisonText(comparison, "a", "b");
    EXPECT_NE(text.find("\nskewed: read 64m/8k cold: B/A, the ratio of the medians, lies outside the interval"),
              std::string::npos)
        << text;
    // Runs that are not skewed get no such line.
    EXPECT_EQ(sweep::ComparisonText(sweep::CompareRuns(Point("read", 8192, kNoisy), Point("read", 8192, kNoisy)), "a", "b")
                  .find("skewed:"),
              std::string::npos);
}

// Measured runs that failed are left out of the verdict, and the table
// says how many on each side.
TEST(SweepCompare, FailedRunsAreNamedUnderTheTable) {
    std::vector<RunRecord> b = Point("read", 8192, kNoisy);
    RunRecord failed = b.back();
    failed.ok = false;
    failed.mbPerS = 0;
    failed.error = "timed out";
    b.push_back(failed);
    b.push_back(failed);
    const sweep::Comparison comparison = sweep::CompareRuns(Point("read", 8192, kNoisy), b);
    ASSERT_EQ(comparison.points.size(), 1u);
    EXPECT_EQ(comparison.points[0].b.count, kNoisy.size());
    const std::string text = sweep::ComparisonText(comparison, "a", "b");
    EXPECT_NE(text.find("\nfailed runs, left out of the medians and verdicts: read 64m/8k cold (A 0, B 2); "),
              std::string::npos)
        << text;
    EXPECT_EQ(sweep::ComparisonText(sweep::CompareRuns(Point("read", 8192, kNoisy), Point("read", 8192, kNoisy)), "a",
                                    "b")
                  .find("failed runs"),
              std::string::npos);
}

// Runs with log-normal noise of about 20 %, from a generator whose sequence
// the standard fixes.
std::vector<double> NoisyRuns(std::mt19937_64* generator, size_t count, double median) {
    std::vector<double> runs;
    for (size_t i = 0; i < count; ++i) {
        const double u1 = (static_cast<double>((*generator)() >> 11) + 0.5) / 9007199254740992.0;
        const double u2 = (static_cast<double>((*generator)() >> 11) + 0.5) / 9007199254740992.0;
        const double normal = std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
        runs.push_back(median * std::exp(0.2 * normal));
    }
    return runs;
}

TEST(SweepCompare, VerdictsAreWrongRarelyAndFindRealShifts) {
    std::mt19937_64 generator(2026);
    const int trials = 200;
    int falseVerdicts = 0;
    int found = 0;
    int backwards = 0;
    for (int trial = 0; trial < trials; ++trial) {
        // The same machine twice: five runs each.
        sweep::RatioTest test =
            sweep::WelchRatioTest(NoisyRuns(&generator, 5, 100), NoisyRuns(&generator, 5, 100), 0.95);
        falseVerdicts += test.low > 1 || test.high < 1 ? 1 : 0;
        // B half as fast again: ten runs each.
        test = sweep::WelchRatioTest(NoisyRuns(&generator, 10, 100), NoisyRuns(&generator, 10, 150), 0.95);
        found += test.low > 1 ? 1 : 0;
        backwards += test.high < 1 ? 1 : 0;
    }
    EXPECT_LE(falseVerdicts, trials * 8 / 100);
    EXPECT_GE(found, trials * 90 / 100);
    EXPECT_EQ(backwards, 0);
}

TEST(SweepCompare, IntervalShrinksWithMoreRuns) {
    // Equal samples: an interval around 1 as wide as the runs' spread.
    const sweep::RatioTest few = sweep::WelchRatioTest(kNoisy, kNoisy, 0.95);
    EXPECT_LT(few.low, 0.98);
    EXPECT_GT(few.high, 1.02);
    // Four times the runs, the same spread: a narrower interval.
    std::vector<double> many;
    for (int i = 0; i < 4; ++i) many.insert(many.end(), kNoisy.begin(), kNoisy.end());
    const sweep::RatioTest more = sweep::WelchRatioTest(many, many, 0.95);
    EXPECT_LT(more.high - more.low, (few.high - few.low) * 0.8);
}

TEST(SweepCompare, PointsOfOneSideAreListedApart) {
    const std::vector<RunRecord> a = Join({Point("read", 8192, kNoisy), Point("read", 65536, kNoisy),
                                           Point("random-read", 8192, kNoisy)});
    // B: 64k failed every run, a new 1m point, and 8k measured in a warm cache
    // (another point).
    std::vector<RunRecord> failed = Point("read", 65536, {0, 0, 0});
    for (RunRecord& run : failed) run.ok = false;
    std::vector<RunRecord> warm = Point("read", 8192, kNoisy);
    for (RunRecord& run : warm) run.point.cache = "warm";
    const std::vector<RunRecord> b =
        Join({Point("random-read", 8192, Scaled(kNoisy, 2)), failed, Point("read", 1 << 20, kNoisy), warm});
    const sweep::Comparison comparison = sweep::CompareRuns(a, b);
    // The 64k point was measured on both sides: it failed in B, which is a
    // verdict of its own, not a point of A alone.
    ASSERT_EQ(comparison.points.size(), 2u);
    EXPECT_EQ(comparison.points[0].point.pageSize, 65536);
    EXPECT_EQ(comparison.points[0].verdict, Verdict::Failed);
    EXPECT_EQ(comparison.points[1].point.workload, "random-read");
    EXPECT_EQ(comparison.points[1].verdict, Verdict::Faster);
    ASSERT_EQ(comparison.onlyA.size(), 1u);
    EXPECT_EQ(comparison.onlyA[0].pageSize, 8192);
    ASSERT_EQ(comparison.onlyB.size(), 2u);
    EXPECT_EQ(comparison.onlyB[0].pageSize, 1 << 20);
    EXPECT_EQ(comparison.onlyB[1].cache, "warm");

    const std::string text = sweep::ComparisonText(comparison, "a.csv", "b.csv");
    EXPECT_EQ(text.substr(0, text.find("\nworkload")),
              "A: a.csv: 3 points, host vm, ext4, 2026-12-11\nB: b.csv: 4 points, host vm, ext4, 2026-12-11");
    EXPECT_NE(text.find("only in A: read 64m/8k cold\n"
                        "only in B: read 64m/1m cold\nonly in B: read 64m/8k warm\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("      7       0          100.0              -      -  -              failed\n"), std::string::npos)
        << text;
}

TEST(SweepCompare, TableAndGeometricMean) {
    // Ratios 2 and 0.5: a geometric mean of 1; with 8 as well, 2.
    const std::vector<RunRecord> a = Join({Point("read", 4096, kNoisy), Point("read", 8192, kNoisy),
                                           Point("read", 16384, kNoisy)});
    const std::vector<RunRecord> b = Join({Point("read", 4096, Scaled(kNoisy, 2)), Point("read", 8192, Scaled(kNoisy, 0.5)),
                                           Point("read", 16384, Scaled(kNoisy, 8))});
    const sweep::Comparison comparison = sweep::CompareRuns(a, b);
    EXPECT_NEAR(comparison.geometricMean, 2.0, 1e-9);
    EXPECT_EQ(comparison.ratios, 3u);
    const std::string text = sweep::ComparisonText(comparison, "a.csv", "b.csv");
    const std::string header = "workload  file  page  pages  cache  runs A  runs B  median A MB/s  median B MB/s  "
                               "  B/A  95% CI of B/A  verdict\n";
    EXPECT_NE(text.find(header), std::string::npos) << text;
    EXPECT_NE(text.find("read       64m    4k      -  cold        7       7          100.0          200.0  2.000  1.8"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  slower\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nverdicts: adjusted for 3 points and their geometric mean (Holm): with no real change, the "
                        "chance of any verdict but \"no difference\" is at most 5%\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1),
              "geometric mean of B/A over 3 points: 2.000, 95% CI 1.861-2.150: faster\n");

    // The CSV: the same rows, and the points of one side with their verdict.
    sweep::Comparison withOnly = comparison;
    withOnly.onlyB.push_back({"write", 8192, 0, int64_t{64} << 20, "none"});
    sweep::CsvTable table;
    std::string error;
    ASSERT_TRUE(sweep::ParseCsv(sweep::ComparisonCsv(withOnly), &table, &error)) << error;
    ASSERT_EQ(table.rows.size(), 5u);
    EXPECT_EQ(table.rows[0], (std::vector<std::string>{"workload", "page_size", "pages_per_request", "file_size",
                                                       "cache", "runs_a", "runs_b", "median_a_mb_per_s",
                                                       "median_b_mb_per_s", "ratio", "ci_low", "ci_high", "verdict",
                                                       "file", "program", "detectable_ratio"}));
    EXPECT_EQ(table.rows[1][0], "read");
    EXPECT_EQ(table.rows[1][1], "4096");
    EXPECT_EQ(table.rows[1][9], "2.000000");
    EXPECT_EQ(table.rows[1][12], "faster");
    EXPECT_EQ(table.rows[2][12], "slower");
    EXPECT_EQ(table.rows[4], (std::vector<std::string>{"write", "8192", "0", "67108864", "none", "", "", "", "", "", "",
                                                       "", "only in B", "", "", ""}));
}

TEST(SweepCompare, TooFewRunsGiveNoVerdict) {
    const sweep::Comparison comparison =
        sweep::CompareRuns(Point("read", 8192, {100, 101}), Point("read", 8192, {300, 301, 302}));
    ASSERT_EQ(comparison.points.size(), 1u);
    EXPECT_EQ(comparison.points[0].verdict, Verdict::TooFewRuns);
    EXPECT_NEAR(comparison.points[0].ratio, 301 / 100.5, 1e-9);
    const std::string text = sweep::ComparisonText(comparison, "a", "b");
    EXPECT_NE(text.find("  2.995  -              too few runs\n"), std::string::npos) << text;
    EXPECT_NE(text.find("geometric mean of B/A over 1 point: 2.995: too few runs\n"), std::string::npos) << text;
    // Nothing in both.
    const sweep::Comparison none = sweep::CompareRuns(Point("read", 8192, kNoisy), {});
    EXPECT_EQ(sweep::ComparisonText(none, "a", "b"),
              "A: a: 1 point, host vm, ext4, 2026-12-11\nB: b: 0 points\nno point was measured in both\n"
              "only in A: read 64m/8k cold\ngeometric mean of B/A: - (no point in both)\n");
}

// A median that is no finite number (none a CSV read gives, but from
// elsewhere) gives no ratio and no verdict: the point is failed, not
// "faster" or "slower" on an interval of infinities or zeros.
TEST(SweepCompare, AMedianThatIsNoFiniteNumberIsNotJudged) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double value : {inf, std::numeric_limits<double>::quiet_NaN()}) {
        const sweep::Comparison comparison =
            sweep::CompareRuns(Point("read", 8192, {value, value, value, value, value, value}), Point("read", 8192, kNoisy));
        ASSERT_EQ(comparison.points.size(), 1u);
        EXPECT_EQ(comparison.points[0].verdict, Verdict::Failed) << value;
        EXPECT_EQ(comparison.ratios, 0u) << value;
    }
}

// A run whose value is 0 (a p50 that the trace's clock saw take no time)
// has no logarithm, which the ratio and its tests take: its point gets the
// verdict "a run of 0", no ratio or interval, and stays out of the
// adjustment and the geometric mean; a line under the table names it with
// the runs of 0 on each side.
TEST(SweepCompare, ARunOfZeroGetsNoRatioIntervalOrVerdict) {
    const struct {
        const char* name;
        std::vector<double> a;
        std::vector<double> b;
        const char* runsOfZero;
    } cases[] = {
        {"one run of B", kNoisy, {100, 0, 108, 97, 104, 99, 111}, "(A 0, B 1)"},
        {"most of B: a median of 0", kNoisy, {0, 0, 0, 0, 104, 99, 111}, "(A 0, B 4)"},
        {"one of each", {100, 93, 0, 97, 104, 99, 111}, {0, 93, 108, 97, 104, 99, 111}, "(A 1, B 1)"},
    };
    sweep::CompareSettings settings;
    settings.metric = "p50";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<RunRecord> a = Join({Point("read", 8192, c.a), Point("read", 65536, kNoisy)});
        const std::vector<RunRecord> b = Join({Point("read", 8192, c.b), Point("read", 65536, Scaled(kNoisy, 2))});
        const sweep::Comparison comparison = sweep::CompareRuns(a, b, settings);
        ASSERT_EQ(comparison.points.size(), 2u);
        const sweep::PointComparison& zero = comparison.points[0];
        EXPECT_EQ(zero.verdict, Verdict::ZeroRun);
        EXPECT_EQ(zero.ratio, 0);
        EXPECT_EQ(zero.detectable, 0);
        EXPECT_EQ(comparison.points[1].verdict, Verdict::Faster);  // higher latency, judged alone
        EXPECT_EQ(comparison.judged, 1u);
        EXPECT_EQ(comparison.ratios, 1u);
        EXPECT_NEAR(comparison.geometricMean, 2.0, 1e-9);
        EXPECT_TRUE(std::isfinite(comparison.meanLow) && comparison.meanLow > 1) << comparison.meanLow;

        const std::string text = sweep::ComparisonText(comparison, "a.csv", "b.csv");
        EXPECT_NE(text.find("      -  -              a run of 0\n"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("\na run of 0: read 64m/8k cold ") + c.runsOfZero +
                            ": the ratio and its tests take each run's logarithm, and 0 has none: these points get no "
                            "ratio, interval or verdict and are left out of the geometric mean (a request that the "
                            "trace's clock saw take no time has a latency of 0 us)\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("geometric mean of B/A over 1 point: 2.000, 95% CI "), std::string::npos) << text;
        EXPECT_EQ(text.find("inf"), std::string::npos) << text;
        EXPECT_EQ(text.find("0.000-0.000"), std::string::npos) << text;

        sweep::CsvTable table;
        std::string error;
        ASSERT_TRUE(sweep::ParseCsv(sweep::ComparisonCsv(comparison), &table, &error)) << error;
        ASSERT_EQ(table.rows.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(table.rows[1].begin() + 9, table.rows[1].end()),
                  (std::vector<std::string>{"", "", "", "a run of 0", "", "", ""}));
    }
    // Every point with a run of 0: no mean is made of none.
    const sweep::Comparison none =
        sweep::CompareRuns(Point("read", 8192, kNoisy), Point("read", 8192, {0, 93, 108}), settings);
    EXPECT_EQ(none.ratios, 0u);
    const std::string text = sweep::ComparisonText(none, "a.csv", "b.csv");
    EXPECT_NE(text.find("\ngeometric mean of B/A: - (no point in both has a ratio)\n"), std::string::npos) << text;
}

// The tests of a ratio take no logarithm of a value that has none: with a
// 0, an infinity or a NaN among the runs they give no interval.
TEST(SweepCompare, TheRatioTestsTakeNoLogarithmOfZero) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> good = {100, 93, 108, 97};
    for (double bad : {0.0, -1.0, inf, std::numeric_limits<double>::quiet_NaN()}) {
        const std::vector<double> with = {100, bad, 108, 97};
        EXPECT_FALSE(sweep::WelchRatioTest(good, with, 0.95).valid) << bad;
        EXPECT_FALSE(sweep::WelchRatioTest(with, good, 0.95).valid) << bad;
        EXPECT_FALSE(sweep::PairedRatioTest(good, with, 0.95).valid) << bad;
        EXPECT_FALSE(sweep::PairedRatioTest(with, good, 0.95).valid) << bad;
        const sweep::RoundedRuns rounded = {{1, 2, 3, 4}, good};
        const sweep::RoundedRuns withBad = {{1, 2, 3, 4}, with};
        EXPECT_FALSE(sweep::GeometricMeanRatioTest({rounded, rounded}, {rounded, withBad}, true, 0.95, 3).valid) << bad;
        EXPECT_FALSE(sweep::GeometricMeanRatioTest({rounded, rounded}, {rounded, withBad}, false, 0.95, 3).valid) << bad;
    }
    EXPECT_TRUE(sweep::PairedRatioTest(good, good, 0.95).valid);
}

// One sweep of two page sizes (A 8k, B 64k), one run of each per round, in
// rounds whose drift moves both alike, as a machine's does: from 0.5 to 2
// times. B is A times factor, with a little noise of its own.
std::vector<RunRecord> DriftingSweep(double factor, int rounds, std::mt19937_64* generator) {
    std::vector<RunRecord> runs;
    std::uniform_real_distribution<double> drift(std::log(0.5), std::log(2.0));
    std::uniform_real_distribution<double> own(-0.02, 0.02);
    for (int round = 1; round <= rounds; ++round) {
        const double level = 100 * std::exp(drift(*generator));
        for (const auto& [pageSize, scale] : {std::pair<int64_t, double>{8192, 1.0}, {65536, factor}}) {
            RunRecord run = Point("read", pageSize, {level * scale * (1 + own(*generator))})[1];
            run.round = round;
            runs.push_back(run);
        }
    }
    return runs;
}

// Within one sweep the runs of a round are paired, so the drift that hides
// a 10 % change from two sweeps compared apart cancels.
TEST(SweepCompare, ByASettingPairsTheRunsOfARound) {
    std::mt19937_64 generator(11);
    const std::vector<RunRecord> runs = DriftingSweep(1.10, 8, &generator);
    sweep::Comparison by;
    std::string error;
    ASSERT_TRUE(sweep::CompareBy(runs, "page_size", "", sweep::CompareSettings(), &by, &error)) << error;
    EXPECT_EQ(by.baseline, "8k");
    ASSERT_EQ(by.points.size(), 1u);
    EXPECT_EQ(by.points[0].point.pageSize, 65536);
    EXPECT_EQ(by.points[0].verdict, Verdict::Faster);
    EXPECT_GT(by.points[0].ciLow, 1.05);
    EXPECT_LT(by.points[0].ciHigh, 1.15);
    // A mean of ratios that set each page size against 8k is no change
    // anyone made: the line says so instead of giving one.
    EXPECT_FALSE(by.meanGiven);
    EXPECT_EQ(by.meanVerdict, Verdict::TooFewRuns);
    const std::string text = sweep::ComparisonText(by, "r.csv", "");
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1),
              "geometric mean of B/A: not given by page_size: each ratio sets another page_size against 8k, and a "
              "mean of them is no change anyone made\n")
        << text;
    // The same runs as two sweeps: the drift is noise, and nothing is called.
    std::vector<RunRecord> a, b;
    for (RunRecord run : runs) {
        const bool isB = run.point.pageSize == 65536;
        run.point.pageSize = 8192;
        (isB ? b : a).push_back(run);
    }
    const sweep::Comparison apart = sweep::CompareRuns(a, b);
    ASSERT_EQ(apart.points.size(), 1u);
    EXPECT_EQ(apart.points[0].verdict, Verdict::NoDifference);
    // The baseline may be given in any form of the value; one no point has
    // is refused.
    ASSERT_TRUE(sweep::CompareBy(runs, "page_size", "65536", sweep::CompareSettings(), &by, &error)) << error;
    EXPECT_EQ(by.points[0].point.pageSize, 8192);
    EXPECT_EQ(by.points[0].verdict, Verdict::Slower);
    EXPECT_FALSE(sweep::CompareBy(runs, "page_size", "16k", sweep::CompareSettings(), &by, &error));
    EXPECT_NE(error.find("16k"), std::string::npos) << error;
    EXPECT_FALSE(sweep::CompareBy(runs, "colour", "", sweep::CompareSettings(), &by, &error));
}

// With no real change anywhere, the chance of any verdict over a whole
// comparison of ten points stays near the level asked for, not ten times it.
TEST(SweepCompare, VerdictsOverManyPointsKeepTheirLevel) {
    std::mt19937_64 generator(2027);
    const int sweeps = 200;
    int withACall = 0;
    for (int trial = 0; trial < sweeps; ++trial) {
        std::vector<RunRecord> runs;
        for (int64_t page = 0; page < 11; ++page) {
            const std::vector<double> speeds = NoisyRuns(&generator, 6, 100);
            for (size_t r = 0; r < speeds.size(); ++r) {
                RunRecord run = Point("read", 4096 << page, {speeds[r]})[1];
                run.round = static_cast<int64_t>(r) + 1;
                runs.push_back(run);
            }
        }
        sweep::Comparison by;
        std::string error;
        ASSERT_TRUE(sweep::CompareBy(runs, "page_size", "", sweep::CompareSettings(), &by, &error)) << error;
        ASSERT_EQ(by.judged, 10u);
        bool called = false;
        for (const sweep::PointComparison& p : by.points) called = called || p.verdict != Verdict::NoDifference;
        withACall += called ? 1 : 0;
    }
    EXPECT_LE(withACall, sweeps * 10 / 100);
}

}  // namespace

// With no real change, the geometric mean's verdict keeps its level too,
// paired by round within one sweep (two files) or apart over two sweeps,
// with few rounds as with many.
TEST(SweepCompare, TheGeometricMeansVerdictKeepsItsLevel) {
    for (const int rounds : {3, 4, 5, 8}) {
        std::mt19937_64 generator(2028 + rounds);
        const int sweeps = 200;
        int pairedCalls = 0;
        int apartCalls = 0;
        for (int trial = 0; trial < sweeps; ++trial) {
            std::vector<RunRecord> runs;
            std::vector<RunRecord> other;
            for (int64_t page = 0; page < 3; ++page) {
                for (std::vector<RunRecord>* side : {&runs, &other}) {
                    const std::vector<double> speeds = NoisyRuns(&generator, rounds, 100);
                    for (size_t r = 0; r < speeds.size(); ++r) {
                        RunRecord run = Point("read", 4096 << page, {speeds[r]})[1];
                        run.point.file = side == &runs ? "a.dat" : "b.dat";
                        run.round = static_cast<int64_t>(r) + 1;
                        side->push_back(run);
                    }
                }
            }
            sweep::Comparison by;
            std::string error;
            std::vector<RunRecord> both = runs;
            both.insert(both.end(), other.begin(), other.end());
            ASSERT_TRUE(sweep::CompareBy(both, "file", "a.dat", sweep::CompareSettings(), &by, &error)) << error;
            ASSERT_TRUE(by.meanGiven);
            pairedCalls += by.meanVerdict != Verdict::NoDifference ? 1 : 0;
            const sweep::Comparison apart = sweep::CompareRuns(runs, other);
            apartCalls += apart.meanVerdict != Verdict::NoDifference ? 1 : 0;
        }
        EXPECT_LE(pairedCalls, sweeps * 8 / 100) << rounds << " rounds";
        EXPECT_LE(apartCalls, sweeps * 8 / 100) << rounds << " rounds";
    }
}

// --metric p99: each measured run's p99 takes the place of its MB/s, the
// warm-up left as it is; B's latency twice A's reads "higher latency", in
// the table, the CSV and the mean's line; a run without latency is refused.
TEST(SweepCompare, LatencyMetric) {
    auto withLatency = [](std::vector<RunRecord> runs, double scale) {
        for (size_t i = 1; i < runs.size(); ++i) {
            runs[i].latency.measured = true;
            runs[i].latency.p99Us = kNoisy[i - 1] * scale;
        }
        return runs;
    };
    const std::vector<RunRecord> a = withLatency(Point("read", 8192, {500, 500, 500, 500, 500, 500, 500}), 1);
    const std::vector<RunRecord> b = withLatency(Point("read", 8192, {500, 500, 500, 500, 500, 500, 500}), 2);
    std::vector<RunRecord> metricA;
    std::vector<RunRecord> metricB;
    std::string error;
    ASSERT_TRUE(sweep::RunsOfMetric(a, "p99", "a.csv", &metricA, &error)) << error;
    ASSERT_TRUE(sweep::RunsOfMetric(b, "p99", "b.csv", &metricB, &error)) << error;
    EXPECT_EQ(metricA[0].mbPerS, 1e6);  // the warm-up's, untouched
    EXPECT_EQ(metricA[1].mbPerS, 100);
    sweep::CompareSettings settings;
    settings.metric = "p99";
    const sweep::Comparison comparison = sweep::CompareRuns(metricA, metricB, settings);
    ASSERT_EQ(comparison.points.size(), 1u);
    EXPECT_NEAR(comparison.points[0].ratio, 2.0, 1e-9);
    EXPECT_EQ(comparison.points[0].verdict, Verdict::Faster);  // B's value is the higher
    const std::string text = sweep::ComparisonText(comparison, "a.csv", "b.csv");
    EXPECT_NE(text.find("median A p99 us  median B p99 us"), std::string::npos) << text;
    EXPECT_NE(text.find("  higher latency\n"), std::string::npos) << text;
    EXPECT_NE(text.find(": higher latency\n"), std::string::npos) << text;  // the geometric mean
    EXPECT_EQ(text.find("faster"), std::string::npos) << text;
    const std::string csv = sweep::ComparisonCsv(comparison);
    EXPECT_NE(csv.find(",median_a_p99_us,median_b_p99_us,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",higher latency,,,"), std::string::npos) << csv;
    EXPECT_EQ(sweep::VerdictText(Verdict::Slower, "max"), "lower latency");
    EXPECT_EQ(sweep::VerdictText(Verdict::Slower, "mbps"), "slower");

    std::vector<RunRecord> without = a;
    without[3].latency.measured = false;
    without[3].run = 3;
    without[3].round = 4;
    EXPECT_FALSE(sweep::RunsOfMetric(without, "p50", "a.csv", &metricA, &error));
    EXPECT_EQ(error, "a.csv: the run 3 of read 64m/8k cold (round 4) has no latency: --metric p50 compares sweeps "
                     "made with --latency");
}
