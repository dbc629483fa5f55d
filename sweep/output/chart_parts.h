// The parts of the chart, drawn one kind to a file: the line chart of MB/s
// against page size, and the heat maps of scatter and gather. Only the
// chart's own files include this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/chart.h"

namespace sweep {

constexpr double kChartWidth = 880;

// A line of the chart: one workload, cache state, file size and page count.
struct Series {
    std::string label;
    std::string colour;  // the workload's
    size_t variant = 0;  // from 0 among the workload's lines: its dashes and marker
    std::vector<const PointResult*> points;  // by page size
};

// A heat map: one workload, cache state and file size of scatter or gather.
struct HeatMap {
    std::string label;
    std::vector<int64_t> pageSizes;   // the columns, ascending
    std::vector<int64_t> pageCounts;  // the rows, ascending
    std::vector<const PointResult*> points;
};

// The start of every chart's document: the SVG element of the size, the
// title, the one style sheet of the sweep's charts, the white ground and
// the title drawn; the caller adds the body and "</svg>".
std::string ChartOpening(double width, double height, const std::string& title);

bool HasData(const PointResult& result);

// Tick marks of 0..top: steps of 1, 2 or 5 times a power of ten, about five.
std::vector<double> LinearTicks(double top);

// Tick marks of a log axis from at or below low to at or above high.
std::vector<double> LogTicks(double low, double high);

// ` stroke-dasharray=".."` of a line of the variant; none for the first.
std::string DashAttribute(size_t variant);

// "read 8k: median 655 MB/s, ..., 3 runs" and what the chart knows more of
// the point (unsettled, dropped in a round).
std::string PointTitle(const PointResult& result, const ChartStyle& style);

// Whether the point is drawn hollow, and its mark in best's race (nullptr
// when it has none).
bool IsHollow(const Point& point, const ChartStyle& style);
const RaceMark* MarkOf(const Point& point, const ChartStyle& style);

// ` data-page-size=".." data-pages=".."`: where a test finds a point.
std::string PointData(const Point& point);

// The line chart at top; returns the height used. Lines all of one page
// size are set side by side, each in a slot of its own named under the
// axis, rather than crowded at the one place on a page size axis.
double DrawLines(const std::vector<Series>& series, const ChartStyle& style, double top, std::string* svg);

// All heat maps at top, on one colour scale; returns the height used and
// sets *width to the width they need.
double DrawHeatMaps(const std::vector<HeatMap>& maps, const ChartStyle& style, double top, std::string* svg,
                    double* width);

}  // namespace sweep
