#include "output/comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "output/csv.h"
#include "output/point_results.h"
#include "output/ranks.h"
#include "stats/bootstrap.h"
#include "stats/statistics.h"
#include "output/table.h"

namespace sweep {

namespace {

std::string Decimal(double value) { return Format("%.6f", value); }

bool HasData(const PointResult& result) { return result.summary.count > 0; }

const PointResult* Find(const std::vector<PointResult>& results, const Point& point) {
    for (const PointResult& result : results) {
        if (result.point == point) return &result;
    }
    return nullptr;
}

std::string JoinTexts(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) joined += (joined.empty() ? "" : ", ") + (text.empty() ? "?" : text);
    return joined;
}

// "A: before.csv: 12 points, host vm, ext4, 2026-12-11"
std::string SideLine(const char* side, const std::string& name, const RunsDescription& about) {
    std::string line = std::string(side) + ": " + name + ": " + std::to_string(about.points) +
                       (about.points == 1 ? " point" : " points");
    if (!about.hosts.empty()) line += ", host " + JoinTexts(about.hosts) + ", " + JoinTexts(about.filesystems);
    if (!about.firstUtc.empty()) line += ", " + about.firstUtc.substr(0, 10);
    return line + "\n";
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
    }
    return "";
}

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
        if (point.a.median > 0) point.ratio = point.b.median / point.a.median;
        if (point.a.count >= kCompareMinRuns && point.b.count >= kCompareMinRuns && point.a.median > 0) {
            // Every point its own stream, so that its interval does not
            // depend on the points before it.
            BootstrapRatio(MeasuredThroughputs(resultA), MeasuredThroughputs(*resultB),
                           seed ^ (0x9E3779B97F4A7C15ULL * (comparison.points.size() + 1)), &point.ciLow,
                           &point.ciHigh);
            point.verdict = point.ciLow > 1 ? Verdict::Faster
                            : point.ciHigh < 1 ? Verdict::Slower
                                               : Verdict::NoDifference;
        }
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
            rows.push_back({p.point.workload, FormatSize(p.point.fileSize), FormatSize(p.point.pageSize),
                            p.point.pagesPerRequest > 0 ? std::to_string(p.point.pagesPerRequest) : "-", p.point.cache,
                            std::to_string(p.a.count), std::to_string(p.b.count), Format("%.1f", p.a.median),
                            Format("%.1f", p.b.median), p.ratio > 0 ? Format("%.3f", p.ratio) : "-",
                            interval ? Format("%.3f", p.ciLow) + "-" + Format("%.3f", p.ciHigh) : "-",
                            VerdictText(p.verdict)});
        }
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

}  // namespace sweep
