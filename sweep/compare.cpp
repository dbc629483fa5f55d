/*
 * Compares two CSVs of runs point by point. The runs are grouped by point and the points paired.
 * For each point with data on both sides, the ratio of median throughputs B/A is computed, and
 * with enough runs a bootstrap 95% interval of it gives a verdict. Points measured on one side
 * only are listed, and the geometric mean of the ratios sums up the whole. RunCompare reads both
 * files, prints the text table and can also write the comparison as a CSV.
 */
#include "compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "csv.h"
#include "point_results.h"
#include "ranks.h"
#include "statistics.h"
#include "table.h"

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
        // n must not be 0, as it divides. limit is the largest multiple of n that fits: for n=2 it
        // is 2^64-2, so the top two values are drawn again and even and odd come equally often.
        const uint64_t range = static_cast<uint64_t>(n);
        const uint64_t limit = UINT64_MAX - UINT64_MAX % range;
        uint64_t value = Next();
        while (value >= limit) value = Next();
        return static_cast<size_t>(value % range);
    }

private:
    uint64_t state_;
};

// One bootstrap draw: as many samples as there are, taken with replacement, sorted, median.
// samples must not be empty, and scratch is reused so that no draw allocates.
double ResampledMedian(const std::vector<double>& samples, Random* random, std::vector<double>* scratch) {
    scratch->resize(samples.size());
    for (double& value : *scratch) value = samples[random->Below(samples.size())];
    std::sort(scratch->begin(), scratch->end());
    return Quantile(*scratch, 0.5);
}

// Six decimals for the CSV, against one or three in the text table.
std::string Decimal(double value) { return Format("%.6f", value); }

// A point without counted runs is left out of the pairs and of the only-in lists.
bool HasData(const PointResult& result) { return result.summary.count > 0; }

const PointResult* Find(const std::vector<PointResult>& results, const Point& point) {
    for (const PointResult& result : results) {
        if (result.point == point) return &result;
    }
    return nullptr;
}

// Empty entries show as "?", so {"vm", ""} reads "vm, ?".
std::string JoinTexts(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) joined += (joined.empty() ? "" : ", ") + (text.empty() ? "?" : text);
    return joined;
}

// "A: before.csv: 12 points, host vm, ext4, 2026-12-11"
std::string SideLine(const char* side, const std::string& name, const RunsDescription& about) {
    // Hosts and file systems appear only when some host is known. The date is the first ten
    // characters of the first run's UTC time.
    std::string line = std::string(side) + ": " + name + ": " + std::to_string(about.points) +
                       (about.points == 1 ? " point" : " points");
    if (!about.hosts.empty()) line += ", host " + JoinTexts(about.hosts) + ", " + JoinTexts(about.filesystems);
    if (!about.firstUtc.empty()) line += ", " + about.firstUtc.substr(0, 10);
    return line + "\n";
}

}  // namespace

// The same words go in the text table and in the CSV's verdict column.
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
    }
    return "";
}

// Each resample draws A then B from one stream, so a seed fixes every interval. Draws whose A
// median is 0 are dropped, and the bounds are the 2.5% and 97.5% quantiles of the sorted ratios.
// When every draw is dropped, both bounds are 0.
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

// Both sides are sorted, so pairs follow A's sorted order and each only-in list its own side's.
// The first loop pairs A's points, and the second finds B's that A lacks.
Comparison CompareRuns(const std::vector<RunRecord>& a, const std::vector<RunRecord>& b, uint64_t seed) {
    std::vector<PointResult> pointsA = GroupByPoint(a);
    std::vector<PointResult> pointsB = GroupByPoint(b);
    SortPoints(&pointsA);
    SortPoints(&pointsB);
    Comparison comparison;
    comparison.aboutA = DescribeRuns(a);
    comparison.aboutB = DescribeRuns(b);
    double logSum = 0;
    for (const PointResult& resultA : pointsA) {
        if (!HasData(resultA)) continue;
        const PointResult* resultB = Find(pointsB, resultA.point);
        if (resultB == nullptr || !HasData(*resultB)) {
            comparison.onlyA.push_back(resultA.point);
            continue;
        }
        PointComparison point;
        point.point = resultA.point;
        point.a = resultA.summary;
        point.b = resultB->summary;
        // The ratio is set only when A's median is positive.
        if (point.a.median > 0) point.ratio = point.b.median / point.a.median;
        // An interval is drawn only with enough runs on both sides and a positive A median. The
        // point's seed is the sweep's seed XOR the constant times one more than the points already
        // compared.
        if (point.a.count >= kCompareMinRuns && point.b.count >= kCompareMinRuns && point.a.median > 0) {
            // Every point its own stream, so that its interval does not
            // depend on the points before it.
            BootstrapRatio(MeasuredThroughputs(resultA), MeasuredThroughputs(*resultB),
                           seed ^ (0x9E3779B97F4A7C15ULL * (comparison.points.size() + 1)), &point.ciLow,
                           &point.ciHigh);
            // Interval 1.02-1.10 is faster (B more MB/s), 0.90-0.98 is slower, and 0.95-1.03,
            // holding 1, is no difference.
            point.verdict = point.ciLow > 1 ? Verdict::Faster
                            : point.ciHigh < 1 ? Verdict::Slower
                                               : Verdict::NoDifference;
        }
        // A ratio of 0 (B's median 0) has no finite log and stays out of the mean and its count.
        if (point.ratio > 0) {
            logSum += std::log(point.ratio);
            comparison.ratios += 1;
        }
        comparison.points.push_back(point);
    }
    for (const PointResult& resultB : pointsB) {
        if (!HasData(resultB)) continue;
        const PointResult* resultA = Find(pointsA, resultB.point);
        if (resultA == nullptr || !HasData(*resultA)) comparison.onlyB.push_back(resultB.point);
    }
    // The mean is taken over logs, so ratios 2 and 0.5 give 1.000, not 1.25.
    if (comparison.ratios > 0) comparison.geometricMean = std::exp(logSum / static_cast<double>(comparison.ratios));
    return comparison;
}

std::string ComparisonText(const Comparison& comparison, const std::string& nameA, const std::string& nameB) {
    std::string text = SideLine("A", nameA, comparison.aboutA) + SideLine("B", nameB, comparison.aboutB);
    if (!comparison.points.empty()) {
        std::vector<std::vector<std::string>> rows = {{"workload", "file", "page", "pages", "cache", "runs A", "runs B",
                                                       "median A MB/s", "median B MB/s", "B/A", "95% CI of B/A",
                                                       "verdict"}};
        for (const PointComparison& p : comparison.points) {
            const bool interval = p.verdict != Verdict::TooFewRuns;
            // Pages shows "-" when pagesPerRequest is not positive, and the ratio and interval
            // show "-" when absent.
            rows.push_back({p.point.workload, FormatSize(p.point.fileSize), FormatSize(p.point.pageSize),
                            p.point.pagesPerRequest > 0 ? std::to_string(p.point.pagesPerRequest) : "-", p.point.cache,
                            std::to_string(p.a.count), std::to_string(p.b.count), Format("%.1f", p.a.median),
                            Format("%.1f", p.b.median), p.ratio > 0 ? Format("%.3f", p.ratio) : "-",
                            interval ? Format("%.3f", p.ciLow) + "-" + Format("%.3f", p.ciHigh) : "-",
                            VerdictText(p.verdict)});
        }
        // One flag per column, in the header's order, true for the size and number columns. Both
        // lists must keep twelve entries.
        text += AlignedColumns(rows, {false, true, true, true, false, true, true, true, true, true, false, false});
    } else {
        text += "no point was measured in both\n";
    }
    for (const Point& point : comparison.onlyA) text += "only in A: " + PointLabel(point) + "\n";
    for (const Point& point : comparison.onlyB) text += "only in B: " + PointLabel(point) + "\n";
    if (comparison.ratios > 0) {
        text += "geometric mean of B/A over " + std::to_string(comparison.ratios) +
                (comparison.ratios == 1 ? " point: " : " points: ") + Format("%.3f", comparison.geometricMean) + "\n";
    } else {
        text += "geometric mean of B/A: - (no point in both)\n";
    }
    return text;
}

// The columns hold raw byte counts, not formatted sizes, with page_size before file_size. Absent
// values are empty fields. Rows found on one side only leave the seven number fields empty and put
// "only in A" or "only in B" as the verdict.
std::string ComparisonCsv(const Comparison& comparison) {
    std::string csv = CsvRow({"workload", "page_size", "pages_per_request", "file_size", "cache", "runs_a", "runs_b",
                              "median_a_mb_per_s", "median_b_mb_per_s", "ratio", "ci_low", "ci_high", "verdict"});
    auto pointFields = [](const Point& point) {
        return std::vector<std::string>{point.workload, std::to_string(point.pageSize),
                                        std::to_string(point.pagesPerRequest), std::to_string(point.fileSize),
                                        point.cache};
    };
    for (const PointComparison& p : comparison.points) {
        std::vector<std::string> fields = pointFields(p.point);
        const bool interval = p.verdict != Verdict::TooFewRuns;
        fields.insert(fields.end(), {std::to_string(p.a.count), std::to_string(p.b.count), Decimal(p.a.median),
                                     Decimal(p.b.median), p.ratio > 0 ? Decimal(p.ratio) : "",
                                     interval ? Decimal(p.ciLow) : "", interval ? Decimal(p.ciHigh) : "",
                                     VerdictText(p.verdict)});
        csv += CsvRow(fields);
    }
    for (const Point& point : comparison.onlyA) {
        std::vector<std::string> fields = pointFields(point);
        fields.insert(fields.end(), {"", "", "", "", "", "", "", "only in A"});
        csv += CsvRow(fields);
    }
    for (const Point& point : comparison.onlyB) {
        std::vector<std::string> fields = pointFields(point);
        fields.insert(fields.end(), {"", "", "", "", "", "", "", "only in B"});
        csv += CsvRow(fields);
    }
    return csv;
}

// Either file unreadable ends with status 2 before anything is printed. The table is printed and
// flushed before the CSV is tried, so a failed CSV (status 1) still leaves it on standard output.
int RunCompare(const CompareOptions& options) {
    std::vector<RunRecord> runs[2];
    const std::string* paths[2] = {&options.a, &options.b};
    for (int side = 0; side < 2; ++side) {
        size_t wholeBytes = 0;
        std::string error;
        if (!ReadRunsCsvFile(*paths[side], &runs[side], &wholeBytes, &error)) {
            std::cerr << "zuzuzavev-sweep: " << error << "\n";
            return 2;
        }
    }
    const Comparison comparison = CompareRuns(RowsOfPoints(runs[0]), RowsOfPoints(runs[1]), options.seed);
    std::cout << ComparisonText(comparison, options.a, options.b) << std::flush;
    if (!options.csvPath.empty()) {
        // close flushes, so a failure while flushing is caught by the check after it, as is a file
        // that never opened.
        std::ofstream out(options.csvPath, std::ios::binary | std::ios::trunc);
        if (out) out << ComparisonCsv(comparison);
        out.close();
        if (!out) {
            std::cerr << "zuzuzavev-sweep: cannot write " << options.csvPath << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace sweep
