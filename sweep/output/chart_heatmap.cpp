// The heat maps of scatter and gather: median MB/s by page size and pages
// per request, every map of a figure on one colour scale, so that one colour
// means one value wherever it is.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "output/chart_parts.h"
#include "output/table.h"
#include "plan/plan.h"

namespace sweep {

namespace {

// The scale, from the lowest median to the highest: dark blue through green
// to yellow, evenly bright steps that also print in grey.
const int kScale[][3] = {{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}};
constexpr size_t kScaleSteps = sizeof kScale / sizeof kScale[0];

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

// The lowest and highest median of all maps, the one scale they share;
// whether cells differ in their runs (then each says its own).
struct HeatMapRange {
    double lowest = 0;
    double highest = 0;
    bool any = false;
    bool runsDiffer = false;
};

HeatMapRange RangeOf(const std::vector<HeatMap>& maps) {
    HeatMapRange range;
    size_t runs = 0;
    for (const HeatMap& map : maps) {
        for (const PointResult* result : map.points) {
            if (!HasData(*result)) continue;
            const double median = result->summary.median;
            if (!range.any || median < range.lowest) range.lowest = median;
            if (!range.any || median > range.highest) range.highest = median;
            range.runsDiffer = range.runsDiffer || (range.any && result->summary.count != runs);
            runs = result->summary.count;
            range.any = true;
        }
    }
    return range;
}

// The fastest median of a map (nullptr when no point has a run that
// succeeded).
const PointResult* FastestOf(const HeatMap& map) {
    const PointResult* best = nullptr;
    for (const PointResult* result : map.points) {
        if (HasData(*result) && (best == nullptr || result->summary.median > best->summary.median)) best = result;
    }
    return best;
}

// The cell whose median's interval overlaps the fastest's, the fastest's
// own interval being what the runs say of it: nullptr when the runs set the
// fastest apart from every other cell, the only case it is outlined.
const PointResult* NotToldApart(const HeatMap& map, const PointResult& fastest) {
    for (const PointResult* result : map.points) {
        if (result == &fastest || !HasData(*result)) continue;
        if (result->summary.ciHigh >= fastest.summary.ciLow) return result;
    }
    return nullptr;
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

// The map's points by page size and page count, each found once rather
// than searched for by every cell; the last of two at one place.
using Cells = std::map<std::pair<int64_t, int64_t>, const PointResult*>;

Cells CellsOf(const HeatMap& map) {
    Cells cells;
    for (const PointResult* result : map.points) cells[{result->point.pageSize, result->point.pagesPerRequest}] = result;
    return cells;
}

const PointResult* CellAt(const HeatMap& map, const Cells& cells, size_t row, size_t column) {
    const auto found = cells.find({map.pageSizes[column], map.pageCounts[row]});
    return found == cells.end() ? nullptr : found->second;
}

// Over a dropped candidate's cell: white hatching that fades its colour,
// with the round it left in the tooltip.
std::string DroppedOverlay(const RaceMark& mark, const std::string& place, const std::string& data) {
    return "<rect class=\"dropped\"" + data + place + " fill=\"url(#dropped-hatch)\">" +
           TitleElement("dropped in round " + std::to_string(mark.droppedInRound) +
                        (mark.droppedBy.empty() ? "" : " (" + mark.droppedBy + ")")) +
           "</rect>";
}

// The cell of one page size and page count: its colour, median and (when
// cells differ in them) runs, or blank where nothing was measured or no run
// succeeded.
void DrawHeatMapCell(const HeatMap& map, const Cells& cells, const HeatMapGrid& g, const HeatMapRange& range,
                     const ChartStyle& style, size_t row, size_t column, std::string* svg) {
    const PointResult* cell = CellAt(map, cells, row, column);
    const std::string place = Attribute("x", g.X(column)) + Attribute("y", g.Y(row)) +
                              Attribute("width", g.cellWidth) + Attribute("height", g.cellHeight);
    const std::string data = Attribute("data-page-size", std::to_string(map.pageSizes[column])) +
                             Attribute("data-pages", std::to_string(map.pageCounts[row]));
    std::string& out = *svg;
    if (cell == nullptr || !HasData(*cell)) {
        // Not measured: left out of the plan, or no run succeeded.
        out += "<rect class=\"blank\"" + data + place + ">" +
               TitleElement(FormatSize(map.pageSizes[column]) + " x " + std::to_string(map.pageCounts[row]) +
                            (cell == nullptr ? ": not measured" : ": no run succeeded")) +
               "</rect>\n";
        return;
    }
    const Summary& s = cell->summary;
    const double fraction = range.highest > range.lowest ? (s.median - range.lowest) / (range.highest - range.lowest) : 1.0;
    const RaceMark* mark = MarkOf(cell->point, style);
    const bool dropped = mark != nullptr && mark->role == RaceRole::Dropped;
    const bool hollow = IsHollow(cell->point, style);
    const std::string ink = Attribute("fill", fraction < 0.6 && !dropped && !hollow ? "#ffffff" : "#000000");
    const double x = g.X(column) + g.cellWidth / 2;
    out += "<g class=\"cell\"" + data + ">";
    out += "<rect" + place + Attribute("fill", ColourOf(fraction)) + ">" + TitleElement(PointTitle(*cell, style)) +
           "</rect>";
    if (dropped) out += DroppedOverlay(*mark, place, data);
    if (hollow) {
        // Noisy or unsettled: only a rim of its colour, the median on white,
        // so that an unsure value does not read as sure as its neighbours.
        out += "<rect class=\"hollow\"" + Attribute("x", g.X(column) + 5) + Attribute("y", g.Y(row) + 5) +
               Attribute("width", g.cellWidth - 10) + Attribute("height", g.cellHeight - 10) +
               " fill=\"#ffffff\">" + TitleElement(PointTitle(*cell, style)) + "</rect>";
    }
    out += "<text" + Attribute("x", x) + Attribute("y", g.Y(row) + (range.runsDiffer ? 13 : 19)) +
           " text-anchor=\"middle\"" + ink + ">" + Throughput(s.median) + "</text>";
    if (range.runsDiffer) {
        out += "<text class=\"runs\"" + Attribute("x", x) + Attribute("y", g.Y(row) + 25) + " text-anchor=\"middle\"" +
               ink + ">" + std::to_string(s.count) + (s.count == 1 ? " run" : " runs") + "</text>";
    }
    out += "</g>\n";
}

// An outline inside a cell: the fastest's, or best's winner's and the
// undecided's.
std::string Outline(const HeatMap& map, const HeatMapGrid& g, const Point& point, const std::string& classes) {
    const size_t column = static_cast<size_t>(
        std::lower_bound(map.pageSizes.begin(), map.pageSizes.end(), point.pageSize) - map.pageSizes.begin());
    const size_t row = static_cast<size_t>(
        std::lower_bound(map.pageCounts.begin(), map.pageCounts.end(), point.pagesPerRequest) - map.pageCounts.begin());
    return "<rect" + Attribute("class", classes) + PointData(point) + Attribute("x", g.X(column) + 1.5) +
           Attribute("y", g.Y(row) + 1.5) + Attribute("width", g.cellWidth - 3) +
           Attribute("height", g.cellHeight - 3) + "/>\n";
}

// What the map's outlines mean, for its heading: best's outcome when the
// chart has one, else the fastest cell.
std::string OutlinesText(const HeatMap& map, const ChartStyle& style) {
    auto where = [](const Point& point) {
        return FormatSize(point.pageSize) + " x " + std::to_string(point.pagesPerRequest) + " pages";
    };
    std::string hollow;
    for (const PointResult* result : map.points) {
        if (HasData(*result) && IsHollow(result->point, style)) hollow = "; hollow, noisy or unsettled";
    }
    if (style.race.empty()) {
        const PointResult* best = FastestOf(map);
        if (best == nullptr) return hollow;
        if (const PointResult* close = NotToldApart(map, *best)) {
            return "; none outlined: the fastest, " + where(best->point) + ", is not told apart from " +
                   where(close->point) + hollow;
        }
        if (IsHollow(best->point, style)) {
            return "; none outlined: the fastest, " + where(best->point) + ", is not sure" + hollow;
        }
        return "; outlined, the fastest: " + where(best->point) + hollow;
    }
    std::string winner;
    bool equal = false;
    bool undecided = false;
    bool dropped = false;
    for (const PointResult* result : map.points) {
        const RaceMark* mark = MarkOf(result->point, style);
        if (mark == nullptr) continue;
        if (mark->role == RaceRole::Winner) winner = where(result->point);
        equal = equal || mark->role == RaceRole::Equal;
        undecided = undecided || mark->role == RaceRole::Undecided;
        dropped = dropped || mark->role == RaceRole::Dropped;
    }
    std::string text = winner.empty() ? "; no winner" : "; outlined, best's winner: " + winner;
    if (equal) text += "; dashed, equal to it";
    if (undecided) text += "; dotted, undecided";
    if (dropped) text += "; hatched, dropped";
    return text + hollow;
}

void DrawOutlines(const HeatMap& map, const HeatMapGrid& g, const ChartStyle& style, std::string* svg) {
    if (style.race.empty()) {
        const PointResult* best = FastestOf(map);
        if (best != nullptr && NotToldApart(map, *best) == nullptr && !IsHollow(best->point, style)) {
            *svg += Outline(map, g, best->point, "best");
        }
        return;
    }
    for (const PointResult* result : map.points) {
        const RaceMark* mark = MarkOf(result->point, style);
        if (mark != nullptr && mark->role == RaceRole::Winner) *svg += Outline(map, g, result->point, "winner");
        if (mark != nullptr && mark->role == RaceRole::Equal) *svg += Outline(map, g, result->point, "equal");
        if (mark != nullptr && mark->role == RaceRole::Undecided) *svg += Outline(map, g, result->point, "undecided");
    }
}

// A heat map; returns the height used.
double DrawHeatMap(const HeatMap& map, const HeatMapRange& range, const ChartStyle& style, double top,
                   std::string* svg, double* width) {
    HeatMapGrid g;
    g.cellWidth = std::min(90.0, (kChartWidth - g.left - 40) / static_cast<double>(map.pageSizes.size()));
    g.gridTop = top + 44;
    g.gridBottom = g.gridTop + g.cellHeight * static_cast<double>(map.pageCounts.size());
    const std::string heading =
        map.label + ": median " + style.unit + OutlinesText(map, style);
    *width = std::max({*width, g.X(map.pageSizes.size()) + 30, 20 + TextWidth(heading, 14) + 20});

    std::string& out = *svg;
    out += TextElement(20, top + 14, heading, "class=\"heading\"");
    out += "<g class=\"heatmap\"" + Attribute("data-label", map.label) + ">\n";
    DrawHeatMapAxes(map, g, svg);
    const Cells cells = CellsOf(map);
    for (size_t row = 0; row < map.pageCounts.size(); ++row) {
        for (size_t column = 0; column < map.pageSizes.size(); ++column) {
            DrawHeatMapCell(map, cells, g, range, style, row, column, svg);
        }
    }
    DrawOutlines(map, g, style, svg);
    out += "</g>\n";
    return g.gridBottom + 44 - top;
}

// The one scale of all the maps: lowest to highest median.
double DrawHeatMapScale(const HeatMapRange& range, size_t maps, const std::string& unit, double top, std::string* svg,
                        double* width) {
    std::string& out = *svg;
    const double left = 130;
    out += "<g class=\"scale\">\n<defs><linearGradient id=\"scale\">";
    for (size_t step = 0; step < kScaleSteps; ++step) {
        const double offset = static_cast<double>(step) / static_cast<double>(kScaleSteps - 1);
        out += "<stop" + Attribute("offset", Format("%.2f", offset)) + Attribute("stop-color", ColourOf(offset)) + "/>";
    }
    out += "</linearGradient></defs>\n";
    out += "<rect" + Attribute("x", left) + Attribute("y", top) + " width=\"200\" height=\"10\" fill=\"url(#scale)\"/>\n";
    if (range.any) {
        const std::string highest =
            Throughput(range.highest) + " " + unit + " (median)" + (maps > 1 ? ", one scale for every map" : "");
        out += TextElement(left - 8, top + 9, Throughput(range.lowest), "text-anchor=\"end\"");
        out += TextElement(left + 208, top + 9, highest, "");
        *width = std::max(*width, left + 208 + TextWidth(highest, 12) + 20);
    }
    out += "</g>\n";
    return 24;
}

}  // namespace

double DrawHeatMaps(const std::vector<HeatMap>& maps, const ChartStyle& style, double top, std::string* svg,
                    double* width) {
    if (maps.empty()) return 0;
    const HeatMapRange range = RangeOf(maps);
    *svg += "<defs><pattern id=\"dropped-hatch\" patternUnits=\"userSpaceOnUse\" width=\"8\" height=\"8\" "
            "patternTransform=\"rotate(45)\"><rect width=\"8\" height=\"8\" fill=\"#ffffff\" fill-opacity=\"0.6\"/>"
            "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"8\" stroke=\"#000000\" stroke-opacity=\"0.35\"/></pattern></defs>\n";
    double y = top;
    for (const HeatMap& map : maps) y += DrawHeatMap(map, range, style, y, svg, width) + 8;
    y += DrawHeatMapScale(range, maps.size(), style.unit, y, svg, width);
    return y - top;
}

}  // namespace sweep
