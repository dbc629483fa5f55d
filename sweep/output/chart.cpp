#include "output/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "plan/plan.h"
#include "output/point_results.h"
#include "output/ranks.h"
#include "output/table.h"

namespace sweep {

namespace {

constexpr double kWidth = 880;
// Scatter and gather measured at up to this many page counts also get one
// line per page count; with more, the heat map alone shows them.
constexpr size_t kFewPageCounts = 4;

// Colours of the lines, told apart also by dashes past the tenth.
const char* const kPalette[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                "#8c564b", "#e377c2", "#17becf", "#7f7f7f", "#bcbd22"};
constexpr size_t kPaletteSize = sizeof kPalette / sizeof kPalette[0];

// The heat map's scale, from the lowest median to the highest: dark blue
// through green to yellow, evenly bright steps that also print in grey.
const int kScale[][3] = {{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}};
constexpr size_t kScaleSteps = sizeof kScale / sizeof kScale[0];

// A coordinate: one decimal, enough for a screen.
std::string Coordinate(double value) { return Format("%.1f", value); }

// MB/s as written on the chart: three significant figures or more.
std::string Throughput(double value) {
    if (value >= 100) return Format("%.0f", value);
    if (value >= 10) return Format("%.1f", value);
    return Format("%.2f", value);
}

std::string Attribute(const std::string& name, const std::string& value) {
    return " " + name + "=\"" + XmlText(value) + "\"";
}

std::string Attribute(const std::string& name, double value) { return " " + name + "=\"" + Coordinate(value) + "\""; }

std::string TextElement(double x, double y, const std::string& text, const std::string& style) {
    return "<text" + Attribute("x", x) + Attribute("y", y) + " " + style + ">" + XmlText(text) + "</text>\n";
}

std::string ColourOf(double fraction) {
    fraction = std::min(1.0, std::max(0.0, fraction));
    const double position = fraction * static_cast<double>(kScaleSteps - 1);
    const size_t below = std::min(static_cast<size_t>(position), kScaleSteps - 2);
    const double part = position - static_cast<double>(below);
    char text[16];
    int channel[3];
    for (int c = 0; c < 3; ++c) {
        channel[c] = static_cast<int>(std::lround(kScale[below][c] + (kScale[below + 1][c] - kScale[below][c]) * part));
    }
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channel[0], channel[1], channel[2]);
    return text;
}

template <typename T>
void AddDistinct(std::vector<T>* values, const T& value) {
    if (std::find(values->begin(), values->end(), value) == values->end()) values->push_back(value);
}

std::string JoinTexts(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) joined += (joined.empty() ? "" : ", ") + (text.empty() ? "?" : text);
    return joined;
}

std::string JoinSizes(const std::vector<int64_t>& sizes) {
    std::string joined;
    for (int64_t size : sizes) joined += (joined.empty() ? "" : ", ") + FormatSize(size);
    return joined;
}

// "2026-12-11 15:19" of "2026-12-11T15:19:27Z".
std::string Minute(const std::string& utc) {
    std::string text = utc.substr(0, 16);
    if (text.size() > 10 && text[10] == 'T') text[10] = ' ';
    return text;
}

// Words of text in lines of at most width characters.
std::vector<std::string> Wrap(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool HasData(const PointResult& result) { return result.summary.count > 0; }

// A line of the chart: one workload, cache state, file size and page count.
struct Series {
    std::string label;
    std::vector<const PointResult*> points;  // by page size
};

// A heat map: one workload, cache state and file size of scatter or gather.
struct HeatMap {
    std::string label;
    std::vector<int64_t> pageSizes;   // the columns, ascending
    std::vector<int64_t> pageCounts;  // the rows, ascending
    std::vector<const PointResult*> points;
};

struct Drawing {
    std::vector<Series> series;
    std::vector<HeatMap> maps;
};

std::string GroupLabel(const Point& point, bool manyFileSizes) {
    std::string label = point.workload;
    if (point.cache != kNoCache) label += ", " + point.cache;
    if (manyFileSizes) label += ", file " + FormatSize(point.fileSize);
    return label;
}

Drawing PlanDrawing(const std::vector<PointResult>& results, bool manyFileSizes) {
    Drawing drawing;
    std::vector<bool> placed(results.size(), false);
    for (size_t first = 0; first < results.size(); ++first) {
        // A page size of 0 or less (a CSV edited by hand) has no place on
        // the axis.
        if (results[first].point.pageSize <= 0) placed[first] = true;
        if (placed[first]) continue;
        const Point& key = results[first].point;
        std::vector<const PointResult*> group;
        std::vector<int64_t> pageSizes;
        std::vector<int64_t> pageCounts;
        for (size_t i = first; i < results.size(); ++i) {
            const Point& point = results[i].point;
            if (point.workload != key.workload || point.fileSize != key.fileSize || point.cache != key.cache ||
                point.pageSize <= 0) {
                continue;
            }
            placed[i] = true;
            group.push_back(&results[i]);
            AddDistinct(&pageSizes, point.pageSize);
            AddDistinct(&pageCounts, point.pagesPerRequest);
        }
        std::sort(pageSizes.begin(), pageSizes.end());
        std::sort(pageCounts.begin(), pageCounts.end());
        std::sort(group.begin(), group.end(), [](const PointResult* a, const PointResult* b) {
            return a->point.pageSize < b->point.pageSize;
        });
        const std::string label = GroupLabel(key, manyFileSizes);
        if (pageCounts.size() > 1) drawing.maps.push_back({label, pageSizes, pageCounts, group});
        if (pageCounts.size() > kFewPageCounts) continue;
        for (int64_t pages : pageCounts) {
            Series series;
            series.label = label;
            if (pages > 0) series.label += ", " + std::to_string(pages) + (pages == 1 ? " page" : " pages");
            for (const PointResult* result : group) {
                if (result->point.pagesPerRequest == pages) series.points.push_back(result);
            }
            drawing.series.push_back(series);
        }
    }
    return drawing;
}

// Tick marks of 0..top: steps of 1, 2 or 5 times a power of ten, about five.
std::vector<double> Ticks(double top) {
    const double rough = top / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= rough) break;
    }
    std::vector<double> ticks;
    for (int i = 0; static_cast<double>(i) * step <= top * (1 + 1e-9); ++i) ticks.push_back(static_cast<double>(i) * step);
    if (ticks.back() < top) ticks.push_back(ticks.back() + step);
    return ticks;
}

std::string PointTitle(const PointResult& result) {
    const Summary& s = result.summary;
    return PointLabel(result.point) + ": median " + Throughput(s.median) + " MB/s, min " + Throughput(s.min) +
           ", max " + Throughput(s.max) + ", " + std::to_string(s.count) + (s.count == 1 ? " run" : " runs");
}

std::string PointData(const Point& point) {
    return Attribute("data-page-size", std::to_string(point.pageSize)) +
           Attribute("data-pages", std::to_string(point.pagesPerRequest));
}

// Where the line chart puts a page size (x, log 2) and a throughput (y).
struct LineScales {
    double left = 80;
    double right = kWidth - 250;
    double plotTop = 0;
    double plotBottom = 0;
    std::vector<double> ticks;  // of MB/s, from 0
    double low = 0;             // the first and last power of two on the x axis
    double high = 0;

    double X(double size) const {
        const double xMin = low - 0.4;
        const double xMax = high + 0.4;
        return left + (std::log2(size) - xMin) / (xMax - xMin) * (right - left);
    }
    double Y(double value) const { return plotBottom - value / ticks.back() * (plotBottom - plotTop); }
};

LineScales ScalesOf(const std::vector<Series>& series, double top) {
    LineScales scales;
    scales.plotTop = top + 30;
    scales.plotBottom = scales.plotTop + 300;
    double highest = 0;
    int64_t smallest = 0;
    int64_t largest = 0;
    for (const Series& line : series) {
        for (const PointResult* result : line.points) {
            const int64_t size = result->point.pageSize;
            if (smallest == 0 || size < smallest) smallest = size;
            largest = std::max(largest, size);
            if (HasData(*result)) highest = std::max(highest, result->summary.max);
        }
    }
    scales.ticks = Ticks(highest > 0 ? highest : 1);
    scales.low = std::floor(std::log2(static_cast<double>(smallest)));
    scales.high = std::ceil(std::log2(static_cast<double>(largest)));
    if (scales.high - scales.low < 1) {
        scales.low -= 1;
        scales.high += 1;
    }
    return scales;
}

// The heading, the grid with its ticks, the frame and the axis titles.
void DrawLineAxes(const LineScales& c, double top, std::string* svg) {
    std::string& out = *svg;
    out += TextElement(c.left, top + 14, "Throughput by page size: median (point) and slowest to fastest run (whisker)",
                       "class=\"heading\"");
    out += "<g class=\"axes\">\n";
    for (double tick : c.ticks) {
        const double y = c.Y(tick);
        out += "<line" + Attribute("x1", c.left) + Attribute("y1", y) + Attribute("x2", c.right) + Attribute("y2", y) +
               " class=\"grid\"/>\n";
        const double step = c.ticks.size() > 1 ? c.ticks[1] : 1;
        out += TextElement(c.left - 8, y + 4, Format(step >= 1 ? "%.0f" : step >= 0.1 ? "%.1f" : "%.2f", tick),
                           "text-anchor=\"end\"");
    }
    const int every = c.high - c.low > 12 ? 2 : 1;
    for (double k = c.low; k <= c.high; k += every) {
        const double x = c.X(std::pow(2.0, k));
        out += "<line" + Attribute("x1", x) + Attribute("y1", c.plotTop) + Attribute("x2", x) +
               Attribute("y2", c.plotBottom) + " class=\"grid\"/>\n";
        out += TextElement(x, c.plotBottom + 18, FormatSize(static_cast<int64_t>(std::llround(std::pow(2.0, k)))),
                           "text-anchor=\"middle\"");
    }
    out += "<rect" + Attribute("x", c.left) + Attribute("y", c.plotTop) + Attribute("width", c.right - c.left) +
           Attribute("height", c.plotBottom - c.plotTop) + " class=\"frame\"/>\n";
    out += TextElement((c.left + c.right) / 2, c.plotBottom + 40, "page size (bytes, powers of two)",
                       "text-anchor=\"middle\"");
    out += "<text" + Attribute("x", 0.0) + Attribute("y", 0.0) + " text-anchor=\"middle\" transform=\"translate(" +
           Coordinate(c.left - 52) + " " + Coordinate((c.plotTop + c.plotBottom) / 2) + ") rotate(-90)\">MB/s</text>\n";
    out += "</g>\n";
}

// One series: the line through its medians, and at each point the whisker
// and the median's mark with its tooltip; shift moves it sideways.
void DrawSeriesPoints(const Series& line, const LineScales& c, double shift, const std::string& dashes,
                      std::string* svg) {
    std::string& out = *svg;
    std::string points;
    for (const PointResult* result : line.points) {
        if (!HasData(*result)) continue;
        points += (points.empty() ? "" : " ") + Coordinate(c.X(static_cast<double>(result->point.pageSize)) + shift) +
                  "," + Coordinate(c.Y(result->summary.median));
    }
    if (!points.empty()) out += "<polyline class=\"line\" fill=\"none\"" + dashes + Attribute("points", points) + "/>\n";
    for (const PointResult* result : line.points) {
        if (!HasData(*result)) continue;
        const Summary& s = result->summary;
        const double x = c.X(static_cast<double>(result->point.pageSize)) + shift;
        const double yLow = c.Y(s.min);
        const double yHigh = c.Y(s.max);
        out += "<path class=\"whisker\"" + PointData(result->point) +
               Attribute("d", "M" + Coordinate(x) + " " + Coordinate(yLow) + "V" + Coordinate(yHigh) + "M" +
                                  Coordinate(x - 4) + " " + Coordinate(yLow) + "h8M" + Coordinate(x - 4) + " " +
                                  Coordinate(yHigh) + "h8") +
               "/>\n";
        out += "<circle class=\"point\"" + PointData(result->point) + Attribute("cx", x) + Attribute("cy", c.Y(s.median)) +
               " r=\"4\"><title>" + XmlText(PointTitle(*result)) + "</title></circle>\n";
    }
}

// MB/s against page size: returns the height used.
double DrawLines(const std::vector<Series>& series, double top, std::string* svg) {
    const LineScales scales = ScalesOf(series, top);
    DrawLineAxes(scales, top, svg);
    std::string& out = *svg;
    const double legendX = scales.right + 24;
    double legendY = scales.plotTop + 6;
    for (size_t i = 0; i < series.size(); ++i) {
        const Series& line = series[i];
        const std::string colour = kPalette[i % kPaletteSize];
        const std::string dashes = i >= kPaletteSize ? " stroke-dasharray=\"6 3\"" : "";
        // Lines side by side are moved apart a little, so that whiskers at
        // the same page size do not hide each other.
        const double shift = (static_cast<double>(i) - static_cast<double>(series.size() - 1) / 2) *
                             std::min(4.0, 24.0 / static_cast<double>(series.size()));
        out += "<g class=\"series\"" + Attribute("data-label", line.label) + Attribute("stroke", colour) +
               Attribute("fill", colour) + ">\n";
        DrawSeriesPoints(line, scales, shift, dashes, svg);
        out += "<line" + Attribute("x1", legendX) + Attribute("y1", legendY) + Attribute("x2", legendX + 24) +
               Attribute("y2", legendY) + dashes + " stroke-width=\"2\"/>\n";
        out += "<circle" + Attribute("cx", legendX + 12) + Attribute("cy", legendY) + " r=\"3.5\"/>\n";
        out += "</g>\n";
        out += TextElement(legendX + 32, legendY + 4, line.label, "class=\"legend\"");
        legendY += 18;
    }
    return std::max(scales.plotBottom + 56, legendY + 10) - top;
}

// Where a heat map puts its cells.
struct HeatMapGrid {
    double left = 130;
    double cellWidth = 0;
    double cellHeight = 30;
    double gridTop = 0;
    double gridBottom = 0;

    double X(size_t column) const { return left + cellWidth * static_cast<double>(column); }
    double Y(size_t row) const { return gridTop + cellHeight * static_cast<double>(row); }
};

// The lowest and highest median of the map, and the point of the highest
// (nullptr when no point has a run that succeeded).
struct HeatMapRange {
    double lowest = 0;
    double highest = 0;
    const PointResult* best = nullptr;
};

HeatMapRange RangeOf(const HeatMap& map) {
    HeatMapRange range;
    for (const PointResult* result : map.points) {
        if (!HasData(*result)) continue;
        const double median = result->summary.median;
        if (range.best == nullptr || median < range.lowest) range.lowest = median;
        if (range.best == nullptr || median > range.best->summary.median) range.best = result;
        range.highest = std::max(range.highest, median);
    }
    return range;
}

// The labels of the rows and columns and the axis titles.
void DrawHeatMapAxes(const HeatMap& map, const HeatMapGrid& g, std::string* svg) {
    std::string& out = *svg;
    for (size_t row = 0; row < map.pageCounts.size(); ++row) {
        out += TextElement(g.left - 8, g.Y(row) + g.cellHeight / 2 + 4, std::to_string(map.pageCounts[row]),
                           "text-anchor=\"end\"");
    }
    for (size_t column = 0; column < map.pageSizes.size(); ++column) {
        out += TextElement(g.X(column) + g.cellWidth / 2, g.gridBottom + 16, FormatSize(map.pageSizes[column]),
                           "text-anchor=\"middle\"");
    }
    out += TextElement(g.left + g.cellWidth * static_cast<double>(map.pageSizes.size()) / 2, g.gridBottom + 36,
                       "page size", "text-anchor=\"middle\"");
    out += TextElement(g.left - 8, g.gridTop - 8, "pages per request", "text-anchor=\"end\"");
}

// The cell of one page size and page count: its colour and median, or
// blank where nothing was measured or no run succeeded.
void DrawHeatMapCell(const HeatMap& map, const HeatMapGrid& g, const HeatMapRange& range, size_t row, size_t column,
                     std::string* svg) {
    const PointResult* cell = nullptr;
    for (const PointResult* result : map.points) {
        if (result->point.pageSize == map.pageSizes[column] && result->point.pagesPerRequest == map.pageCounts[row]) {
            cell = result;
        }
    }
    const std::string place = Attribute("x", g.X(column)) + Attribute("y", g.Y(row)) +
                              Attribute("width", g.cellWidth) + Attribute("height", g.cellHeight);
    const std::string data = Attribute("data-page-size", std::to_string(map.pageSizes[column])) +
                             Attribute("data-pages", std::to_string(map.pageCounts[row]));
    std::string& out = *svg;
    if (cell == nullptr || !HasData(*cell)) {
        // Not measured: left out of the plan, or no run succeeded.
        out += "<rect class=\"blank\"" + data + place + "><title>" +
               XmlText(FormatSize(map.pageSizes[column]) + " x " + std::to_string(map.pageCounts[row]) +
                       (cell == nullptr ? ": not measured" : ": no run succeeded")) +
               "</title></rect>\n";
        return;
    }
    const double fraction =
        range.highest > range.lowest ? (cell->summary.median - range.lowest) / (range.highest - range.lowest) : 1.0;
    out += "<g class=\"cell\"" + data + ">";
    out += "<rect" + place + Attribute("fill", ColourOf(fraction)) + "><title>" + XmlText(PointTitle(*cell)) +
           "</title></rect>";
    out += "<text" + Attribute("x", g.X(column) + g.cellWidth / 2) + Attribute("y", g.Y(row) + g.cellHeight / 2 + 4) +
           " text-anchor=\"middle\"" + Attribute("fill", fraction < 0.6 ? "#ffffff" : "#000000") + ">" +
           Throughput(cell->summary.median) + "</text></g>\n";
}

// The outline of the fastest cell.
void DrawHeatMapBest(const HeatMap& map, const HeatMapGrid& g, const PointResult& best, std::string* svg) {
    const size_t column = static_cast<size_t>(
        std::find(map.pageSizes.begin(), map.pageSizes.end(), best.point.pageSize) - map.pageSizes.begin());
    const size_t row = static_cast<size_t>(
        std::find(map.pageCounts.begin(), map.pageCounts.end(), best.point.pagesPerRequest) - map.pageCounts.begin());
    *svg += "<rect class=\"best\"" + PointData(best.point) + Attribute("x", g.X(column) + 1.5) +
            Attribute("y", g.Y(row) + 1.5) + Attribute("width", g.cellWidth - 3) +
            Attribute("height", g.cellHeight - 3) + "/>\n";
}

// The scale under map number index: lowest to highest median.
void DrawHeatMapScale(const HeatMapRange& range, const HeatMapGrid& g, size_t index, double scaleTop,
                      std::string* svg) {
    std::string& out = *svg;
    const std::string gradient = "scale" + std::to_string(index);
    out += "<defs><linearGradient" + Attribute("id", gradient) + ">";
    for (size_t step = 0; step < kScaleSteps; ++step) {
        const double offset = static_cast<double>(step) / static_cast<double>(kScaleSteps - 1);
        out += "<stop" + Attribute("offset", Format("%.2f", offset)) + Attribute("stop-color", ColourOf(offset)) + "/>";
    }
    out += "</linearGradient></defs>\n";
    out += "<rect" + Attribute("x", g.left) + Attribute("y", scaleTop) + " width=\"200\" height=\"10\"" +
           Attribute("fill", "url(#" + gradient + ")") + "/>\n";
    if (range.best != nullptr) {
        out += TextElement(g.left - 8, scaleTop + 9, Throughput(range.lowest), "text-anchor=\"end\"");
        out += TextElement(g.left + 208, scaleTop + 9, Throughput(range.highest) + " MB/s (median)", "");
    }
}

// A heat map; returns the height used.
double DrawHeatMap(const HeatMap& map, size_t index, double top, std::string* svg) {
    HeatMapGrid g;
    g.cellWidth = std::min(90.0, (kWidth - g.left - 40) / static_cast<double>(map.pageSizes.size()));
    g.gridTop = top + 44;
    g.gridBottom = g.gridTop + g.cellHeight * static_cast<double>(map.pageCounts.size());
    const HeatMapRange range = RangeOf(map);
    const PointResult* best = range.best;

    std::string& out = *svg;
    out += TextElement(20, top + 14,
                       map.label + ": median MB/s by page size and pages per request" +
                           (best == nullptr ? std::string()
                                            : "; outlined, the fastest: " + FormatSize(best->point.pageSize) + " x " +
                                                  std::to_string(best->point.pagesPerRequest) + " pages"),
                       "class=\"heading\"");
    out += "<g class=\"heatmap\"" + Attribute("data-label", map.label) + ">\n";
    DrawHeatMapAxes(map, g, svg);
    for (size_t row = 0; row < map.pageCounts.size(); ++row) {
        for (size_t column = 0; column < map.pageSizes.size(); ++column) DrawHeatMapCell(map, g, range, row, column, svg);
    }
    if (best != nullptr) DrawHeatMapBest(map, g, *best, svg);
    const double scaleTop = g.gridBottom + 52;
    DrawHeatMapScale(range, g, index, scaleTop, svg);
    out += "</g>\n";
    return scaleTop + 24 - top;
}

}  // namespace

std::string XmlText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c >= 0xE0 && c <= 0xEF) length = 3;
        else if (c >= 0xF0 && c <= 0xF4) length = 4;
        else if (c >= 0x80) length = 0;  // not the start of a character
        bool whole = length > 0 && i + length <= text.size();
        for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (whole && length == 3) {
            const unsigned char next = static_cast<unsigned char>(text[i + 1]);
            // Overlong forms, the surrogates, and U+FFFE and U+FFFF are not XML characters.
            whole = !(c == 0xE0 && next < 0xA0) && !(c == 0xED && next >= 0xA0) &&
                    !(c == 0xEF && next == 0xBF && static_cast<unsigned char>(text[i + 2]) >= 0xBE);
        }
        if (whole && length == 4) {
            const unsigned char next = static_cast<unsigned char>(text[i + 1]);
            whole = !(c == 0xF0 && next < 0x90) && !(c == 0xF4 && next >= 0x90);
        }
        if (!whole) {
            out += '?';
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text, i, length);
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else if (c == '\'') {
            out += "&apos;";
        } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out += '?';
        } else {
            out += static_cast<char>(c);
        }
        i += length;
    }
    return out;
}

std::string ChartSvg(const std::vector<RunRecord>& runs) {
    const RunsDescription about = DescribeRuns(runs);
    // The same runs make the same picture in whatever order they come: from
    // a sweep in memory or from its CSV.
    std::vector<PointResult> results = GroupByPoint(runs);
    SortPoints(&results);
    const Drawing drawing = PlanDrawing(results, about.fileSizes.size() > 1);

    std::string body;
    double y = 62;
    bool anyData = false;
    for (const PointResult& result : results) anyData = anyData || HasData(result);
    if (!anyData) {
        body += TextElement(20, y + 20, results.empty() ? "No runs to draw." : "No measured run succeeded: nothing to draw.",
                            "class=\"heading\"");
        y += 40;
    }
    bool anyLine = false;
    for (const Series& series : drawing.series) {
        for (const PointResult* result : series.points) anyLine = anyLine || HasData(*result);
    }
    if (anyLine) y += DrawLines(drawing.series, y, &body) + 10;
    for (size_t i = 0; i < drawing.maps.size(); ++i) y += DrawHeatMap(drawing.maps[i], i, y, &body) + 16;

    // The footnote: what was measured, where and when.
    const std::string runsText =
        about.fewestRuns == about.mostRuns
            ? std::to_string(about.mostRuns) + (about.mostRuns == 1 ? " measured run" : " measured runs")
            : std::to_string(about.fewestRuns) + " to " + std::to_string(about.mostRuns) + " measured runs";
    std::string note = "Measured: zuzuzavev's throughput in MB/s (1 MB = 1,048,576 bytes), " + runsText +
                       " per point that succeeded (warm-ups not counted), " + std::to_string(about.points) +
                       (about.points == 1 ? " point" : " points") + "; host " + JoinTexts(about.hosts) + " (" +
                       JoinTexts(about.oses) + "), file system " + JoinTexts(about.filesystems) + ", file size " +
                       JoinSizes(about.fileSizes);
    if (!about.firstUtc.empty()) note += ", runs from " + Minute(about.firstUtc) + " to " + Minute(about.lastUtc) + " UTC";
    note += ".";
    if (anyLine) note += " Each point is the median of its runs, its whisker spans the slowest to the fastest run.";
    if (!drawing.maps.empty()) {
        note += " Heat maps: each cell is the median of its runs; blank cells were not measured (left out of the "
                "plan, or no run succeeded); the fastest median is outlined.";
    }
    const std::vector<std::string> noteLines = Wrap(note, 140);
    std::string footnote;
    for (const std::string& line : noteLines) {
        footnote += TextElement(20, y + 14, line, "class=\"footnote\"");
        y += 15;
    }
    const double height = y + 16;

    std::string title = "zuzuzavev throughput";
    if (!about.hosts.empty()) title += " on " + JoinTexts(about.hosts);
    if (!about.filesystems.empty()) title += " (" + JoinTexts(about.filesystems) + ")";
    title += ", file size " + JoinSizes(about.fileSizes);
    std::string subtitle = runsText + " per point";
    if (!about.firstUtc.empty()) subtitle += ", " + about.firstUtc.substr(0, 10);
    subtitle += "; " + JoinTexts(about.oses);

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\"" + Attribute("width", Format("%.0f", kWidth)) +
           Attribute("height", Format("%.0f", height)) +
           Attribute("viewBox", "0 0 " + Format("%.0f", kWidth) + " " + Format("%.0f", height)) +
           " font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<title>" + XmlText(title) + "</title>\n";
    svg += "<style>.heading{font-size:14px;font-weight:bold}.title{font-size:18px;font-weight:bold}"
           ".footnote{font-size:11px;fill:#444444}.grid{stroke:#e4e4e4}.frame{fill:none;stroke:#888888}"
           ".whisker{stroke-width:1.5;fill:none}.line{stroke-width:2}"
           ".blank{fill:none;stroke:#dddddd;stroke-dasharray:3 3}.best{fill:none;stroke:#000000;stroke-width:3}"
           "</style>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += TextElement(20, 28, title, "class=\"title\"");
    svg += TextElement(20, 46, subtitle, "class=\"subtitle\"");
    svg += body + footnote + "</svg>\n";
    return svg;
}

bool WriteChartFile(const std::string& path, const std::vector<RunRecord>& runs, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out << ChartSvg(runs);
    out.close();
    if (!out) {
        // No part of a picture is left to pass for the whole of it.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace sweep
