// The text the sweep prints on standard output: the plan line, the notes on
// left-out points and the table of results.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plan/plan.h"
#include "output/results.h"

namespace sweep {

// "plan: 4 points x (1 warm-up + 6 runs) = 28 runs, 1.5 GiB to move; seed 7":
// the seed that, given again, makes the same order.
std::string PlanLine(const Plan& plan, int64_t runs, int64_t warmup, uint64_t seed);

// One line per left-out point: "left out: scatter 1m/8kx256: the file ...".
std::string LeftOutLines(const Plan& plan);

// The table of points as cells: its header, which of its columns are
// numbers, one row per result in order, and the notes said under it.
struct ResultsCells {
    std::vector<std::string> header;
    std::vector<bool> numeric;
    std::vector<std::vector<std::string>> rows;
    std::string notes;  // whole lines
};
ResultsCells ResultsTableCells(const std::vector<PointResult>& results, double untilCi, double maxCv);

// The table of points in the order planned, then for each failed point its
// first error line, and for each unsettled or noisy point a note.
std::string ResultsTable(const std::vector<PointResult>& results, double untilCi, double maxCv);

// Lines of cells, each column as wide as its widest cell, two spaces
// between columns; the columns marked in numeric are aligned right.
std::string AlignedColumns(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& numeric);

// The workload of a table's row, its variant after it in brackets: "read",
// "read [/dev/shm/t.dat]".
std::string WorkloadCell(const Point& point);

// The first cells of a point's row in a table: workload, file size, page
// size, pages per request ("-" when none), cache, measured runs.
std::vector<std::string> PointCells(const PointResult& result);

// A point's status in a table (PointStatusKey); for a failed or unsettled
// point a note line is added to notes (the noisy share one: NoisyLine).
std::string PointStatus(const PointResult& result, double untilCi, std::string* notes);

// One line for all the noisy points (none: empty): how many, the noisiest
// by name with their CV, and the advice that would settle them.
std::string NoisyLine(const std::vector<PointResult>& results, double maxCv);

// The CV of a summary as the tables show it: "-" where it is unknown.
std::string CvText(const Summary& summary);

// The confidence of an interval (0..1) as every output shows it, never
// rounded up: "95%", "87.5%", "96.8%".
std::string LevelText(double level);

// value printed with a printf format of one double, "%.1f".
std::string Format(const char* format, double value);

// Bytes with a binary unit: "512 KiB", "1.5 GiB".
std::string ByteText(double bytes);

}  // namespace sweep
