#include "output/comparison.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "output/point_results.h"
#include "output/ranks.h"
#include "stats/multiple_tests.h"
#include "stats/ratio_tests.h"
#include "stats/statistics.h"
#include "output/table.h"

namespace sweep {

namespace {

// The result of point among results in the order of PointBefore, found by
// a binary search; nullptr when there is none.
const PointResult* Find(const std::vector<PointResult>& results, const Point& point) {
    const auto found = std::lower_bound(results.begin(), results.end(), point,
                                        [](const PointResult& r, const Point& p) { return PointBefore(r.point, p); });
    return found != results.end() && found->point == point ? &*found : nullptr;
}

}  // namespace

const char* VerdictText(Verdict verdict) {
    switch (verdict) {
        case Verdict::Faster:
            return "faster";
        case Verdict::Slower:
            return "slower";
        case Verdict::NoDifference:
            return "no difference";
        case Verdict::TooFewRuns:
            return "too few runs";
        case Verdict::Failed:
            return "failed";
        case Verdict::ZeroRun:
            return "a run of 0";
    }
    return "";
}

const std::vector<std::string>& CompareMetrics() {
    static const std::vector<std::string> metrics = {"mbps", "iops", "p50", "p99", "max"};
    return metrics;
}

std::string VerdictText(Verdict verdict, const std::string& metric) {
    if (!IsLatencyMetric(metric)) return VerdictText(verdict);
    if (verdict == Verdict::Faster) return "higher latency";
    if (verdict == Verdict::Slower) return "lower latency";
    return VerdictText(verdict);
}

bool RunsOfMetric(std::vector<RunRecord> runs, const std::string& metric, const std::string& name,
                  std::vector<RunRecord>* result, std::string* error) {
    *result = std::move(runs);
    if (metric == "iops") {
        for (RunRecord& run : *result) run.mbPerS = RequestsPerSecond(run);
    }
    if (!IsLatencyMetric(metric)) return true;
    double RunLatency::*value = LatencyOfMetric(metric);
    for (RunRecord& run : *result) {
        if (run.warmup || !run.ok) continue;
        if (!run.latency.measured) {
            *error = name + ": the " + (run.rank == kAllRanks ? std::string("all ranks' row of ") : "") + "run " +
                     std::to_string(run.run) + " of " + PointLabel(run.point) + " (round " +
                     std::to_string(run.round) + ") has no latency: --metric " + metric +
                     " compares sweeps made with --latency";
            return false;
        }
        run.mbPerS = run.latency.*value;
    }
    return true;
}

namespace {

// The measured runs of a point that succeeded, with their rounds.
RoundedRuns RoundedOf(const PointResult& result) {
    RoundedRuns rounded;
    for (const RunRecord& run : result.runs) {
        if (run.warmup || !run.ok) continue;
        rounded.rounds.push_back(run.round);
        rounded.values.push_back(run.mbPerS);
    }
    return rounded;
}

// A side with no measured run that succeeded, or with one whose value is
// no finite number (none the CSV reader takes), gives no ratio: its point
// is failed, not judged.
bool Usable(const PointResult& result) {
    const RoundedRuns runs = RoundedOf(result);
    return !runs.values.empty() &&
           std::all_of(runs.values.begin(), runs.values.end(), [](double value) { return std::isfinite(value); });
}

// The measured runs that succeeded with a value of 0 (or less): a latency
// shorter than the trace's clock could time reads 0 us.
int64_t ZeroRuns(const PointResult& result) {
    const RoundedRuns runs = RoundedOf(result);
    return std::count_if(runs.values.begin(), runs.values.end(), [](double value) { return !(value > 0); });
}

// One pair of points: A's and B's results.
struct Pair {
    const PointResult* a;
    const PointResult* b;
};

// The test of a pair: on the runs of the rounds both sides have, paired,
// where the sides are of one sweep and rounds name their runs; else on
// each side's runs apart.
RatioTest TestPair(const Pair& pair, const CompareSettings& settings) {
    const RoundedRuns a = RoundedOf(*pair.a);
    const RoundedRuns b = RoundedOf(*pair.b);
    if (settings.paired) {
        std::vector<double> pairedA;
        std::vector<double> pairedB;
        for (size_t i = 0; i < a.rounds.size(); ++i) {
            for (size_t j = 0; j < b.rounds.size(); ++j) {
                if (a.rounds[i] != b.rounds[j]) continue;
                pairedA.push_back(a.values[i]);
                pairedB.push_back(b.values[j]);
            }
        }
        if (pairedA.size() >= kCompareMinRuns && pairedA.size() <= std::min(a.values.size(), b.values.size())) {
            return PairedRatioTest(pairedA, pairedB, settings.confidence);
        }
    }
    return WelchRatioTest(a.values, b.values, settings.confidence);
}

// The smallest change a pair's runs would have called four times in five,
// out of a family of tests. The interval of the log ratio is symmetric,
// mean +- t * se; a change is called when the interval at the adjusted
// level leaves 0. Holm tests the first point it calls at alpha / tests, the
// strictest of its steps: a change whose log is that interval's half-width
// is called about half the time (its estimate falls either side of it); one
// larger by t at 80 % one-sided, times se, four times in five. That t * se
// is the half-width of the two-sided 60 % interval of the same runs.
constexpr double kDetectedShare = 0.8;

double DetectableChange(const Pair& pair, CompareSettings settings, size_t tests) {
    settings.confidence = 1 - (1 - settings.confidence) / static_cast<double>(std::max<size_t>(tests, 1));
    const RatioTest called = TestPair(pair, settings);
    settings.confidence = 1 - 2 * (1 - kDetectedShare);
    const RatioTest power = TestPair(pair, settings);
    if (!called.valid || !power.valid) return 0;
    return std::exp((std::log(called.high) - std::log(called.low)) / 2 + (std::log(power.high) - std::log(power.low)) / 2);
}

// Whether a mean of the ratios means anything. Between two sweeps, or
// variants of one (another file, program or cache state), every ratio
// weighs the same change at another setting, and their mean is that
// change's typical size. By a page size, a workload or a size, each ratio
// sets another value against the baseline's (4k/8k beside 64k/8k), and
// their mean is no change anyone made.
bool MeanAnswersSomething(const std::string& dimension) {
    return dimension.empty() || dimension == "file" || dimension == "program" || dimension == "cache";
}

// The measured runs of a point that failed.
int64_t FailedRuns(const PointResult& result) {
    int64_t failed = 0;
    for (const RunRecord& run : result.runs) failed += !run.warmup && !run.ok ? 1 : 0;
    return failed;
}

// The pairs compared: ratios, intervals and verdicts adjusted over all the
// points judged, and the geometric mean with its interval.
void Judge(const std::vector<Pair>& pairs, Comparison* comparison) {
    const CompareSettings& settings = comparison->settings;
    std::vector<RoundedRuns> sideA;
    std::vector<RoundedRuns> sideB;
    std::vector<size_t> sampled;  // the points, by index, with a ratio to resample
    for (const Pair& pair : pairs) {
        PointComparison point;
        point.point = pair.b->point;
        point.a = pair.a->summary;
        point.b = pair.b->summary;
        point.failedA = FailedRuns(*pair.a);
        point.failedB = FailedRuns(*pair.b);
        point.zeroA = ZeroRuns(*pair.a);
        point.zeroB = ZeroRuns(*pair.b);
        if (!Usable(*pair.a) || !Usable(*pair.b)) {
            point.verdict = Verdict::Failed;
        } else if (point.zeroA + point.zeroB > 0) {
            // The tests take each run's logarithm: a run of 0 would make
            // the ratio, its interval and the mean infinite or zero.
            point.verdict = Verdict::ZeroRun;
        } else {
            point.ratio = point.b.median / point.a.median;
            sideA.push_back(RoundedOf(*pair.a));
            sideB.push_back(RoundedOf(*pair.b));
            sampled.push_back(comparison->points.size());
            if (point.a.count >= kCompareMinRuns && point.b.count >= kCompareMinRuns) point.verdict = Verdict::NoDifference;
        }
        comparison->points.push_back(point);
    }
    if (sampled.empty()) return;
    std::vector<double> pValues;
    std::vector<size_t> judged;
    double logSum = 0;
    for (size_t k = 0; k < sampled.size(); ++k) {
        PointComparison& point = comparison->points[sampled[k]];
        logSum += std::log(point.ratio);
        if (point.verdict == Verdict::TooFewRuns) continue;
        const RatioTest test = TestPair(pairs[sampled[k]], settings);
        point.ciLow = test.low;
        point.ciHigh = test.high;
        point.pValue = test.pValue;
        pValues.push_back(point.pValue);
        judged.push_back(sampled[k]);
    }
    comparison->judged = judged.size();
    comparison->ratios = sampled.size();
    comparison->geometricMean = std::exp(logSum / static_cast<double>(sampled.size()));
    comparison->meanGiven = MeanAnswersSomething(comparison->dimension);
    // The mean is one more test of the same runs: it joins the points'
    // family, so that with no real change the chance of any verdict at all,
    // the mean's included, stays at the level asked.
    RatioTest mean;
    if (comparison->meanGiven) {
        mean = GeometricMeanRatioTest(sideA, sideB, settings.paired, settings.confidence, kCompareMinRuns);
    }
    // Over one point the mean is that point's own test, counted once.
    const bool meanAlone = mean.valid && sampled.size() > 1;
    if (meanAlone) pValues.push_back(mean.pValue);
    const std::vector<bool> called = HolmRejections(pValues, 1 - settings.confidence);
    for (size_t k = 0; k < judged.size(); ++k) {
        PointComparison& point = comparison->points[judged[k]];
        // The direction is the interval's: on skewed runs the ratio of the
        // medians can sit on the other side of 1 from the runs' typical
        // ratio, which is what was tested.
        if (called[k]) point.verdict = point.ciLow > 1 ? Verdict::Faster : Verdict::Slower;
        point.detectable = DetectableChange(pairs[judged[k]], settings, pValues.size());
    }
    if (!mean.valid) return;  // too few rounds with every point for an interval
    comparison->meanInFamily = meanAlone;
    comparison->meanLow = mean.low;
    comparison->meanHigh = mean.high;
    const bool meanCalled = meanAlone ? called.back() : mean.low > 1 || mean.high < 1;
    comparison->meanVerdict = !meanCalled                 ? Verdict::NoDifference
                              : mean.low * mean.high > 1 ? Verdict::Faster
                                                         : Verdict::Slower;
}

std::string DimensionValue(const Point& point, const std::string& dimension) {
    if (dimension == "file") return point.file;
    if (dimension == "program") return point.program;
    if (dimension == "workload") return point.workload;
    if (dimension == "cache") return point.cache;
    if (dimension == "page_size") return FormatSize(point.pageSize);
    if (dimension == "pages_per_request") return std::to_string(point.pagesPerRequest);
    return FormatSize(point.fileSize);  // file_size
}

// point with dimension set to value's place: the key of the points that
// differ only there.
Point WithoutDimension(Point point, const std::string& dimension) {
    if (dimension == "file") point.file.clear();
    if (dimension == "program") point.program.clear();
    if (dimension == "workload") point.workload.clear();
    if (dimension == "cache") point.cache.clear();
    if (dimension == "page_size") point.pageSize = 0;
    if (dimension == "pages_per_request") point.pagesPerRequest = 0;
    if (dimension == "file_size") point.fileSize = 0;
    return point;
}

// The file and the program of points that all share one, cleared.
void ForgetSingleVariant(std::vector<PointResult>* results) {
    bool oneFile = true;
    bool oneProgram = true;
    for (const PointResult& result : *results) {
        oneFile = oneFile && result.point.file == results->front().point.file;
        oneProgram = oneProgram && result.point.program == results->front().point.program;
    }
    for (PointResult& result : *results) {
        if (oneFile) result.point.file.clear();
        if (oneProgram) result.point.program.clear();
    }
}

// The value as the points show it: sizes in their short form.
std::string NormalValue(const std::string& value, const std::string& dimension) {
    const SizeKind kind = dimension == "page_size" ? SizeKind::PageSize
                          : dimension == "file_size" ? SizeKind::FileSize
                                                     : SizeKind::Count;
    if (dimension != "page_size" && dimension != "file_size" && dimension != "pages_per_request") return value;
    int64_t bytes = 0;
    std::string ignored;
    if (!ParseSize(value, kind, &bytes, &ignored)) return value;
    return dimension == "pages_per_request" ? std::to_string(bytes) : FormatSize(bytes);
}

}  // namespace

Comparison CompareRuns(const std::vector<RunRecord>& a, const std::vector<RunRecord>& b,
                       const CompareSettings& settings) {
    std::vector<PointResult> pointsA = GroupByPoint(a);
    std::vector<PointResult> pointsB = GroupByPoint(b);
    // Two sweeps of one file and program each (the usual case: another
    // disk, another build) are matched on their settings alone.
    ForgetSingleVariant(&pointsA);
    ForgetSingleVariant(&pointsB);
    SortPoints(&pointsA);
    SortPoints(&pointsB);
    Comparison comparison;
    comparison.settings = settings;
    comparison.aboutA = DescribeRuns(a);
    comparison.aboutB = DescribeRuns(b);
    std::vector<Pair> pairs;
    for (const PointResult& resultA : pointsA) {
        const PointResult* resultB = Find(pointsB, resultA.point);
        if (resultB == nullptr) {
            comparison.onlyA.push_back(resultA.point);
        } else {
            pairs.push_back({&resultA, resultB});
        }
    }
    for (const PointResult& resultB : pointsB) {
        if (Find(pointsA, resultB.point) == nullptr) comparison.onlyB.push_back(resultB.point);
    }
    Judge(pairs, &comparison);
    return comparison;
}

const std::vector<std::string>& CompareDimensions() {
    static const std::vector<std::string> dimensions = {"file",      "program",           "workload", "cache",
                                                        "page_size", "pages_per_request", "file_size"};
    return dimensions;
}

bool CompareBy(const std::vector<RunRecord>& runs, const std::string& dimension, const std::string& baseline,
               CompareSettings settings, Comparison* comparison, std::string* error) {
    const std::vector<std::string>& known = CompareDimensions();
    if (std::find(known.begin(), known.end(), dimension) == known.end()) {
        *error = "--by: unknown setting '" + dimension + "' (known: file, program, workload, cache, page_size, "
                 "pages_per_request, file_size)";
        return false;
    }
    std::vector<PointResult> points = GroupByPoint(runs);
    SortPoints(&points);
    const std::string base = baseline.empty() ? (points.empty() ? "" : DimensionValue(points[0].point, dimension))
                                              : NormalValue(baseline, dimension);
    // The baseline's points by what they are but for the dimension: one
    // each, for the points share the dimension's value.
    std::map<Point, const PointResult*> bases;
    for (const PointResult& point : points) {
        if (DimensionValue(point.point, dimension) == base) bases[WithoutDimension(point.point, dimension)] = &point;
    }
    if (bases.empty()) {
        *error = "--baseline: no point has " + dimension + " " + (baseline.empty() ? "(none measured)" : baseline);
        return false;
    }
    *comparison = Comparison();
    settings.paired = true;
    comparison->settings = settings;
    comparison->dimension = dimension;
    comparison->baseline = base;
    comparison->aboutA = DescribeRuns(runs);
    comparison->aboutB = comparison->aboutA;
    std::vector<Pair> pairs;
    for (const PointResult& point : points) {
        if (DimensionValue(point.point, dimension) == base) continue;
        const auto match = bases.find(WithoutDimension(point.point, dimension));
        if (match == bases.end()) {
            comparison->onlyB.push_back(point.point);
        } else {
            pairs.push_back({match->second, &point});
        }
    }
    Judge(pairs, comparison);
    return true;
}

bool MeasuredApart(const Comparison& comparison) {
    const RunsDescription& a = comparison.aboutA;
    const RunsDescription& b = comparison.aboutB;
    if (!comparison.dimension.empty() || a.firstUtc.empty() || b.firstUtc.empty()) return false;
    return a.lastUtc < b.firstUtc || b.lastUtc < a.firstUtc;
}

}  // namespace sweep
