// The comparison as the console shows it and as compare's CSV holds it.
#include "output/comparison.h"

#include <string>
#include <vector>

#include "output/csv.h"
#include "output/point_results.h"
#include "output/table.h"

namespace sweep {

namespace {

// "A: before.csv: 12 points, host vm, ext4, 2026-12-11"
std::string SideLine(const char* side, const std::string& name, const RunsDescription& about) {
    // Builds "side: name: N points", with "point" when N is 1; the host and date parts are added
    // only when the description holds them.
    std::string line = std::string(side) + ": " + name + ": " + std::to_string(about.points) +
                       (about.points == 1 ? " point" : " points");
    // The file systems are written only together with the hosts: a description with no hosts gets
    // neither.
    if (!about.hosts.empty()) line += ", host " + JoinTexts(about.hosts) + ", " + JoinTexts(about.filesystems);
    // Keeps the first ten characters of firstUtc; a shorter string is kept whole, since substr
    // stops at its end.
    if (!about.firstUtc.empty()) line += ", " + about.firstUtc.substr(0, 10);
    return line + "\n";
}

// The lines above the table: the two sides, or the one sweep and the
// setting it is compared by; and, for sweeps measured apart, what their
// intervals leave out.
std::string HeadLines(const Comparison& comparison, const std::string& nameA, const std::string& nameB) {
    const std::string& metric = comparison.settings.metric;
    // Stays empty for "mbps" and any other metric not named below, so no metric line is printed
    // and the headings' unit alone says what is compared.
    std::string metricLine;
    if (metric == "iops") metricLine = "metric: each run's requests per second (IOPS), higher is better\n";
    if (IsLatencyMetric(metric)) {
        metricLine = "metric: each run's " + metric + " latency in us, lower is better: B/A above 1 is B's higher "
                     "latency\n";
    }
    // A comparison by a setting returns here with one side line, built from aboutA, and never
    // reaches the drift note: its rounds are paired within one sweep.
    if (!comparison.dimension.empty()) {
        return SideLine("runs", nameA, comparison.aboutA) + "by " + comparison.dimension + ": A is " +
               comparison.dimension + " " + comparison.baseline + ", B each other value; the runs of a round paired\n" +
               metricLine;
    }
    std::string text = SideLine("A", nameA, comparison.aboutA) + SideLine("B", nameB, comparison.aboutB) + metricLine;
    // The note prints each side's first and last times in full, so a reader sees how far apart the
    // two sweeps ran.
    if (MeasuredApart(comparison)) {
        text += "note: A and B were measured apart (A " + comparison.aboutA.firstUtc + " to " +
                comparison.aboutA.lastUtc + ", B " + comparison.aboutB.firstUtc + " to " + comparison.aboutB.lastUtc +
                "): how the machine drifted between them is in the ratios but not in the intervals; measured in one "
                "sweep and compared with --by, the runs of a round are paired and drift cancels\n";
    }
    return text;
}

// The lines below the table: how the verdicts were adjusted, and the
// geometric mean with its interval and verdict.
std::string TailLines(const Comparison& comparison) {
    // "%g" drops trailing zeros: a confidence of 0.95 reads "95%", and 0.995 reads "99.5%".
    const std::string level = Format("%g", comparison.settings.confidence * 100) + "%";
    std::string text;
    // Counts the tests in the Holm adjustment: the judged points, plus the mean when it is tested
    // with them. With one test nothing is adjusted, so the line is skipped. Example: 3 judged
    // points and the mean make 4 tests, and at 0.95 the line says "at most 5%".
    const size_t tests = comparison.judged + (comparison.meanInFamily ? 1 : 0);
    if (tests > 1) {
        text += "verdicts: adjusted for " + std::to_string(comparison.judged) +
                (comparison.judged == 1 ? " point" : " points") +
                (comparison.meanInFamily ? " and their geometric mean" : "") +
                " (Holm): with no real change, the chance of any verdict but \"no difference\" is at most " +
                Format("%g", (1 - comparison.settings.confidence) * 100) + "%\n";
    }
    // With no ratio the mean is a dash. The reason tells apart a comparison that shares no point
    // from one whose shared points all lack a ratio, for instance because they failed or held a
    // run of 0.
    if (comparison.ratios == 0) {
        return text + "geometric mean of B/A: - (" +
               (comparison.points.empty() ? "no point in both" : "no point in both has a ratio") + ")\n";
    }
    // Only a comparison by some dimensions clears meanGiven, so dimension and baseline are set
    // whenever this line is printed.
    if (!comparison.meanGiven) {
        return text + "geometric mean of B/A: not given by " + comparison.dimension + ": each ratio sets another " +
               comparison.dimension + " against " + comparison.baseline + ", and a mean of them is no change anyone "
               "made\n";
    }
    // When the mean's verdict is TooFewRuns the interval is left out, but the verdict text is
    // still printed after the mean.
    text += "geometric mean of B/A over " + std::to_string(comparison.ratios) +
            (comparison.ratios == 1 ? " point: " : " points: ") + Format("%.3f", comparison.geometricMean) +
            (comparison.meanVerdict == Verdict::TooFewRuns
                 ? std::string()
                 : ", " + level + " CI " + Format("%.3f", comparison.meanLow) + "-" +
                       Format("%.3f", comparison.meanHigh)) +
            ": " + VerdictText(comparison.meanVerdict, comparison.settings.metric) + "\n";
    return text;
}

// Only these three verdicts come from a test that set ciLow and ciHigh. For the others both stay
// 0, and the table shows "-" instead.
bool HasInterval(const PointComparison& p) {
    return p.verdict == Verdict::Faster || p.verdict == Verdict::Slower || p.verdict == Verdict::NoDifference;
}

// "1.6x", "1.06x", "12x": the factor a reader compares with the ratio.
std::string FactorText(double factor) {
    // Below 10 the factor keeps three significant digits, so 1.6 gives "1.6x" and 1.0625 gives
    // "1.06x". From 10 up it is rounded to a whole number, so 12.4 gives "12x".
    return (factor < 10 ? Format("%.3g", factor) : Format("%.0f", factor)) + "x";
}

// "no difference" says what the runs could have seen: not that there is
// none, but none as large as this.
std::string VerdictCell(const PointComparison& p, const std::string& metric) {
    std::string text = VerdictText(p.verdict, metric);
    // A detectable of 0 means the point was not judged, so no suffix is added. The other verdicts
    // already name a change and need no bound.
    if (p.verdict == Verdict::NoDifference && p.detectable > 0) {
        text += " (could detect >= " + FactorText(p.detectable) + ")";
    }
    return text;
}

// One line for the points whose medians' ratio lies outside the interval
// of their runs' typical ratio: a few runs far from the rest pull the one
// and not the other, and the reader should know which the verdict weighs.
std::string SkewedLine(const Comparison& comparison) {
    std::vector<std::string> labels;
    for (const PointComparison& p : comparison.points) {
        // Example: a ratio of 1.30 against an interval of 1.02-1.18 is listed. The HasInterval
        // check comes first: without it, the zero bounds of unjudged points would flag every
        // positive ratio.
        if (HasInterval(p) && (p.ratio < p.ciLow || p.ratio > p.ciHigh)) labels.push_back(PointLabel(p.point));
    }
    if (labels.empty()) return std::string();
    std::string line = "skewed: ";
    for (size_t k = 0; k < labels.size(); ++k) line += (k > 0 ? ", " : "") + labels[k];
    return line + ": B/A, the ratio of the medians, lies outside the interval of the runs' typical ratio, which the "
                  "verdict follows: a few runs far from the rest; chart the runs to see them\n";
}

// One line for the points with measured runs that failed: the verdict
// weighs only the runs that succeeded, and a run that failed because it was
// slow (a timeout) would have pulled its side down.
std::string FailedRunsLine(const Comparison& comparison) {
    std::string parts;
    for (const PointComparison& p : comparison.points) {
        // Points with no failed run on either side are skipped. Each listed point shows both
        // counts, such as "(A 2, B 0)".
        if (p.failedA == 0 && p.failedB == 0) continue;
        parts += (parts.empty() ? "" : ", ") + PointLabel(p.point) + " (A " + std::to_string(p.failedA) + ", B " +
                 std::to_string(p.failedB) + ")";
    }
    if (parts.empty()) return std::string();
    return "failed runs, left out of the medians and verdicts: " + parts +
           "; a run that failed for being slow would have pulled its side down\n";
}

// One line for the points whose runs hold a 0, which get no verdict: why,
// and how many runs of each side.
std::string ZeroRunsLine(const Comparison& comparison) {
    std::string parts;
    for (const PointComparison& p : comparison.points) {
        // Points are chosen by their verdict, not by zeroA and zeroB, so the line lists exactly
        // the points the table marks this way.
        if (p.verdict != Verdict::ZeroRun) continue;
        parts += (parts.empty() ? "" : ", ") + PointLabel(p.point) + " (A " + std::to_string(p.zeroA) + ", B " +
                 std::to_string(p.zeroB) + ")";
    }
    if (parts.empty()) return std::string();
    // Begins with the label that the one-argument VerdictText gives ZeroRun; the latency note is
    // added only for a latency metric.
    return std::string(VerdictText(Verdict::ZeroRun)) + ": " + parts +
           ": the ratio and its tests take each run's logarithm, and 0 has none: these points get no ratio, "
           "interval or verdict and are left out of the geometric mean" +
           (IsLatencyMetric(comparison.settings.metric)
                ? " (a request that the trace's clock saw take no time has a latency of 0 us)\n"
                : "\n");
}

}  // namespace

std::string ComparisonText(const Comparison& comparison, const std::string& nameA, const std::string& nameB) {
    std::string text = HeadLines(comparison, nameA, nameB);
    if (!comparison.points.empty()) {
        const std::string level = Format("%g", comparison.settings.confidence * 100) + "%";
        const std::string& metric = comparison.settings.metric;
        const std::string unit = MetricUnit(metric);
        // Twelve headings. The flags passed to AlignedColumns below go one per column in this
        // order, so a column added here needs a flag there too.
        std::vector<std::vector<std::string>> rows = {{"workload", "file", "page", "pages", "cache", "runs A", "runs B",
                                                       "median A " + unit, "median B " + unit, "B/A",
                                                       level + " CI of B/A", "verdict"}};
        for (const PointComparison& p : comparison.points) {
            // A pagesPerRequest of 0 or less shows "-". A median shows "-" when its side has no
            // successful run, and B/A shows "-" when there is no ratio.
            rows.push_back({WorkloadCell(p.point), FormatSize(p.point.fileSize), FormatSize(p.point.pageSize),
                            p.point.pagesPerRequest > 0 ? std::to_string(p.point.pagesPerRequest) : "-", p.point.cache,
                            std::to_string(p.a.count), std::to_string(p.b.count),
                            p.a.count > 0 ? Format("%.1f", p.a.median) : "-",
                            p.b.count > 0 ? Format("%.1f", p.b.median) : "-", p.ratio > 0 ? Format("%.3f", p.ratio) : "-",
                            HasInterval(p) ? Format("%.3f", p.ciLow) + "-" + Format("%.3f", p.ciHigh) : "-",
                            VerdictCell(p, metric)});
        }
        text += AlignedColumns(rows, {false, true, true, true, false, true, true, true, true, true, false, false});
    } else {
        text += "no point was measured in both\n";
    }
    // The notes follow in a fixed order after the table, or after the line saying no point was in
    // both: skewed points, failed runs, runs of 0, one-side points, then the adjustment and the
    // mean.
    text += SkewedLine(comparison);
    text += FailedRunsLine(comparison);
    text += ZeroRunsLine(comparison);
    for (const Point& point : comparison.onlyA) text += "only in A: " + PointLabel(point) + "\n";
    for (const Point& point : comparison.onlyB) text += "only in B: " + PointLabel(point) + "\n";
    return text + TailLines(comparison);
}

std::string ComparisonCsv(const Comparison& comparison) {
    const std::string& metric = comparison.settings.metric;
    // The metric sets the median columns' suffix: "mbps" gives mb_per_s, "iops" stays iops, and a
    // latency such as "p99" gives p99_us.
    const std::string unit = metric == "mbps" ? "mb_per_s" : metric == "iops" ? "iops" : metric + "_us";
    // Sixteen columns: the five from pointFields, then eleven. Every row below must append exactly
    // eleven fields in this order, or the CSV's columns shift.
    std::string csv = CsvRow({"workload", "page_size", "pages_per_request", "file_size", "cache", "runs_a", "runs_b",
                              "median_a_" + unit, "median_b_" + unit, "ratio", "ci_low", "ci_high", "verdict",
                              "file", "program", "detectable_ratio"});
    auto pointFields = [](const Point& point) {
        return std::vector<std::string>{point.workload, std::to_string(point.pageSize),
                                        std::to_string(point.pagesPerRequest), std::to_string(point.fileSize),
                                        point.cache};
    };
    for (const PointComparison& p : comparison.points) {
        std::vector<std::string> fields = pointFields(p.point);
        const bool interval = HasInterval(p);
        // Unlike the text table, an empty cell stands in for a missing value: the ratio when not
        // positive, the interval without a tested verdict, and detectable when the point was not
        // judged.
        fields.insert(fields.end(), {std::to_string(p.a.count), std::to_string(p.b.count), Decimal(p.a.median),
                                     Decimal(p.b.median), p.ratio > 0 ? Decimal(p.ratio) : "",
                                     interval ? Decimal(p.ciLow) : "", interval ? Decimal(p.ciHigh) : "",
                                     VerdictText(p.verdict, metric), p.point.file, p.point.program,
                                     p.detectable > 0 ? Decimal(p.detectable) : ""});
        csv += CsvRow(fields);
    }
    for (const Point& point : comparison.onlyA) {
        std::vector<std::string> fields = pointFields(point);
        // Seven empty fields cover runs_a through ci_high; then come the side's verdict, file,
        // program and an empty detectable_ratio.
        fields.insert(fields.end(), {"", "", "", "", "", "", "", "only in A", point.file, point.program, ""});
        csv += CsvRow(fields);
    }
    for (const Point& point : comparison.onlyB) {
        std::vector<std::string> fields = pointFields(point);
        fields.insert(fields.end(), {"", "", "", "", "", "", "", "only in B", point.file, point.program, ""});
        csv += CsvRow(fields);
    }
    return csv;
}

}  // namespace sweep
