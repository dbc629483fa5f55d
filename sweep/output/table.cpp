/*
 * Writes the sweep's standard-output text: the plan summary, the left-out points, and the results
 * table with its notes. ResultsTableCells builds the header, the column kinds, one row per result
 * and the notes together. It inserts the storage and latency columns before the final status
 * column only when some point has data for them. ResultsTable then pads the cells with
 * AlignedColumns and appends the notes. Notes are added in a fixed order: failure and unsettled
 * lines in row order from PointStatus, then the single noisy line, the storage notes and the
 * confidence explanation.
 */
#include "output/table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "output/storage_notes.h"

namespace sweep {

std::string Format(const char* format, double value) {
    char text[64];
    // snprintf cuts off anything past the 63 characters the buffer holds and always ends the text
    // with a NUL, so the returned string is built from a terminated text.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

namespace {

std::string PadRight(const std::string& text, size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string PadLeft(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

std::string AlignedColumns(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& numeric) {
    // There is one width per entry in numeric, so no row, the header included, may have more cells
    // than numeric has entries.
    std::vector<size_t> widths(numeric.size(), 0);
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            if (i > 0) line += "  ";
            // Numbers are aligned right so their digits line up; text is aligned left.
            line += numeric[i] ? PadLeft(row[i], widths[i]) : PadRight(row[i], widths[i]);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // Trailing spaces left by padding the last, left-aligned column have already been trimmed
        // here.
        text += line + "\n";
    }
    return text;
}

std::string WorkloadCell(const Point& point) {
    return point.variant.empty() ? point.workload : point.workload + " [" + point.variant + "]";
}

std::vector<std::string> PointCells(const PointResult& result) {
    const Point& point = result.point;
    // A pagesPerRequest of 0 or less prints "-". The last cell is the summary's count of measured
    // runs.
    return {WorkloadCell(point),
            FormatSize(point.fileSize),
            FormatSize(point.pageSize),
            point.pagesPerRequest > 0 ? std::to_string(point.pagesPerRequest) : "-",
            point.cache,
            std::to_string(result.summary.count)};
}

// Truncated to one decimal of a percent, never rounded up. 0.875 gives 875 tenths and "87.5%";
// 0.96875 gives floor(968.75) = 968 and "96.8%"; %g drops a trailing ".0", so 0.5 gives "50%".
std::string LevelText(double level) { return Format("%g", std::floor(level * 1000) / 10) + "%"; }

std::string CvText(const Summary& summary) { return HasCv(summary) ? Format("%.1f", summary.cvPercent) : "-"; }

std::string PointStatus(const PointResult& result, double untilCi, std::string* notes) {
    const Summary& s = result.summary;
    const std::string status = PointStatusKey(result);
    // Singular only for exactly one run, giving "1 run" but "6 runs".
    const std::string runs = std::to_string(s.count) + (s.count == 1 ? " run" : " runs");
    // Only failed and unsettled points add a line here. Noisy points are gathered by NoisyLine,
    // and every other status adds nothing.
    if (status == "failed") {
        *notes += "failed: " + PointLabel(result.point) + ": " + result.firstError + "\n";
    } else if (status == "unsettled") {
        *notes += "unsettled: " + PointLabel(result.point) + ": " +
                  (s.ciLevel >= 0.95 ? "its median's 95% interval reaches " + Format("%.1f", MedianIntervalPercent(s)) +
                                           " % from the median after " + runs + ", beyond --until-ci "
                                     : runs + (s.count == 1 ? " gives" : " give") + " no 95% interval of the median (6 do), --until-ci ") +
                  Format("%g", untilCi) + " %\n";
    }
    return status;
}

std::string NoisyLine(const std::vector<PointResult>& results, double maxCv) {
    std::vector<const PointResult*> noisy;
    for (const PointResult& result : results) {
        if (PointStatusKey(result) == "noisy") noisy.push_back(&result);
    }
    if (noisy.empty()) return std::string();
    // The noisiest first, a few by name: after a wide sweep on a busy
    // machine most points can be noisy, and a line each buries the table.
    std::stable_sort(noisy.begin(), noisy.end(), [](const PointResult* x, const PointResult* y) {
        return x->summary.cvPercent > y->summary.cvPercent;
    });
    constexpr size_t kNamed = 3;
    std::string line = "noisy: " + std::to_string(noisy.size()) + (noisy.size() == 1 ? " point" : " points") +
                       " with a CV above " + Format("%g", maxCv) + " % (";
    for (size_t k = 0; k < noisy.size() && k < kNamed; ++k) {
        line += (k > 0 ? ", " : "") + PointLabel(noisy[k]->point) + " " + Format("%.1f", noisy[k]->summary.cvPercent) +
                " %";
    }
    // With 5 noisy points the first 3 are named and ", and 2 more" follows; with 3 or fewer, all
    // are named.
    if (noisy.size() > kNamed) line += ", and " + std::to_string(noisy.size() - kNamed) + " more";
    return line + "): more runs (--runs, or --until-ci PCT) or a quieter machine would narrow " +
           (noisy.size() == 1 ? "its interval\n" : "their intervals\n");
}

std::string ByteText(double bytes) {
    const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB"};
    size_t unit = 0;
    // Divides by 1024 while a larger unit exists, stopping at PiB. 1,610,612,736 divides three
    // times to 1.5 and prints "1.5 GiB", while 900 prints "900 bytes".
    while (bytes >= 1024 && unit + 1 < sizeof units / sizeof units[0]) {
        bytes /= 1024;
        ++unit;
    }
    return unit == 0 ? Format("%.0f", bytes) + " bytes" : Format("%.1f", bytes) + " " + units[unit];
}

std::string PlanLine(const Plan& plan, int64_t runs, int64_t warmup, uint64_t seed) {
    double bytes = 0;
    // Each point's file size is counted once per run, warm-ups included. Summing in double keeps
    // large products from overflowing integer arithmetic.
    for (const Point& point : plan.points) bytes += static_cast<double>(point.fileSize) * static_cast<double>(runs + warmup);
    const int64_t total = static_cast<int64_t>(plan.points.size()) * (runs + warmup);
    std::string line = "plan: " + std::to_string(plan.points.size()) + (plan.points.size() == 1 ? " point" : " points") +
                       " x (";
    // The warm-up term is left out when there are none, giving "(6 runs)" rather than "(0 warm-ups
    // + 6 runs)".
    if (warmup > 0) line += std::to_string(warmup) + (warmup == 1 ? " warm-up + " : " warm-ups + ");
    line += std::to_string(runs) + (runs == 1 ? " run" : " runs") + ") = " + std::to_string(total) +
            (total == 1 ? " run, " : " runs, ") + ByteText(bytes) + " to move";
    if (!plan.leftOut.empty()) line += "; " + std::to_string(plan.leftOut.size()) + " left out";
    return line + "; seed " + std::to_string(seed) + "\n";
}

std::string LeftOutLines(const Plan& plan) {
    std::string lines;
    for (const LeftOutPoint& left : plan.leftOut) lines += "left out: " + PointLabel(left.point) + ": " + left.note + "\n";
    return lines;
}

namespace {

// The median over the point's runs of a latency percentile, in µs, and the
// interval of that median from the same runs: one run's p99 says little of
// the next one's. "-" for a point without.
std::vector<std::string> LatencyCells(const PointResult& result, double RunLatency::*percentile) {
    const std::vector<double> values = MeasuredLatencies(result, percentile);
    // A point without measured latencies gets "-" for both the median and its interval, keeping
    // the row's cell count.
    if (values.empty()) return {"-", "-"};
    const Summary s = Summarize(values);
    return {Format("%.1f", s.median), Format("%.1f", s.ciLow) + "-" + Format("%.1f", s.ciHigh)};
}

}  // namespace

ResultsCells ResultsTableCells(const std::vector<PointResult>& results, double untilCi, double maxCv) {
    bool latency = false;
    // The latency columns appear if any point has measured p50 latencies. Points without them then
    // show "-" in those columns.
    for (const PointResult& result : results) latency = latency || !MeasuredLatencies(result, &RunLatency::p50Us).empty();
    ResultsCells cells;
    cells.header = {"workload", "file", "page", "pages", "cache", "runs",
                    "median MB/s", "IOPS", "min-max MB/s", "CV %", "95% CI of median", "status"};
    cells.numeric = {false, true, true, true, false, true, true, true, false, true, false, false};
    // The share of a cold point's bytes read from storage, where the system tells.
    const bool storage = AnyStorageShare(results);
    if (storage) {
        // Inserting before end() - 1 keeps status last. Storage goes in first, so the latency
        // columns land after it and before status, matching the order cells are pushed into each
        // row below.
        cells.header.insert(cells.header.end() - 1, "from storage %");
        cells.numeric.insert(cells.numeric.end() - 1, true);
    }
    if (latency) {
        cells.header.insert(cells.header.end() - 1, {"p50 us", "p50 CI", "p99 us", "p99 CI"});
        cells.numeric.insert(cells.numeric.end() - 1, {true, false, true, false});
    }
    std::string& notes = cells.notes;
    bool partialCi = false;
    for (const PointResult& result : results) {
        const Summary& s = result.summary;
        std::vector<std::string> row = PointCells(result);
        // A point without measured runs fills the five statistic columns with "-", so the row
        // keeps the header's width.
        if (s.count > 0) {
            std::string ci = Format("%.1f", s.ciLow) + "-" + Format("%.1f", s.ciHigh);
            // An interval below 95% confidence gets its level appended, as in "12.0-15.5 (87.5%)".
            // One note explaining this is added after the rows.
            if (s.ciLevel < 0.95) {
                ci += " (" + LevelText(s.ciLevel) + ")";
                partialCi = true;
            }
            row.insert(row.end(), {Format("%.1f", s.median), Format("%.0f", Median(MeasuredRequestRates(result))),
                                   Format("%.1f", s.min) + "-" + Format("%.1f", s.max), CvText(s), ci});
        } else {
            row.insert(row.end(), {"-", "-", "-", "-", "-"});
        }
        if (storage) row.push_back(StorageCell(result));
        if (latency) {
            // p50, then p99, each adding a median cell and an interval cell, in the order of the
            // four header names.
            for (double RunLatency::*percentile : {&RunLatency::p50Us, &RunLatency::p99Us}) {
                const std::vector<std::string> latencyCells = LatencyCells(result, percentile);
                row.insert(row.end(), latencyCells.begin(), latencyCells.end());
            }
        }
        // Status is computed last because it also appends failure and unsettled notes, which
        // therefore come in row order, before the noisy and storage lines.
        row.push_back(PointStatus(result, untilCi, &notes));
        cells.rows.push_back(row);
    }
    notes += NoisyLine(results, maxCv);
    notes += StorageNotes(results);
    if (partialCi) {
        notes += "(n%): with fewer than 6 runs no two of them bound the median with 95% confidence; the interval is "
                 "then min-max, with the confidence shown\n";
    }
    return cells;
}

std::string ResultsTable(const std::vector<PointResult>& results, double untilCi, double maxCv) {
    const ResultsCells cells = ResultsTableCells(results, untilCi, maxCv);
    std::vector<std::vector<std::string>> rows = {cells.header};
    rows.insert(rows.end(), cells.rows.begin(), cells.rows.end());
    // The header is the first row, so its names count toward the column widths.
    return AlignedColumns(rows, cells.numeric) + cells.notes;
}

}  // namespace sweep
