// The line chart: MB/s against page size, one line per workload and
// variant, on a log y axis when the values span more than ten times.
#include <algorithm>
#include <cmath>
#include <limits>

#include "output/chart_parts.h"
#include "output/table.h"
#include "plan/plan.h"

namespace sweep {

namespace {

// The largest value an axis is drawn to: a tenth of the largest double
// leaves room for the step past it. The values the CSV reader takes stay
// far below; this keeps an axis of anything else finite.
constexpr double kMostAxisValue = std::numeric_limits<double>::max() / 10;

}  // namespace

// Tick marks of 0..top: steps of 1, 2 or 5 times a power of ten, about five.
std::vector<double> LinearTicks(double top) {
    // A top that is no positive number, infinity included, would give no
    // ticks at all (and a step of infinity or NaN): 0..1 instead.
    if (!(top > 0) || !std::isfinite(top)) top = 1;
    top = std::min(top, kMostAxisValue);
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

// Tick marks of a log axis from at or below low to at or above high: 1, 2
// and 5 times the powers of ten, or the powers alone when those would crowd.
std::vector<double> LogTicks(double low, double high) {
    // The powers of ten of a double, so that the exponents below stay
    // integers (a log of 0, infinity or NaN does not).
    if (!(low >= std::numeric_limits<double>::min())) low = std::numeric_limits<double>::min();
    if (!(high <= kMostAxisValue)) high = kMostAxisValue;
    high = std::max(high, low);
    const int first = static_cast<int>(std::floor(std::log10(low) + 1e-9));
    const int last = static_cast<int>(std::ceil(std::log10(high) - 1e-9));
    const bool crowded = last - first > 3;
    std::vector<double> ticks;
    for (int k = first; k <= last; ++k) {
        for (double factor : {1.0, 2.0, 5.0}) {
            if (crowded && factor > 1) continue;
            const double tick = factor * std::pow(10.0, k);
            if (tick <= low * (1 + 1e-9)) ticks.clear();  // the last at or below low starts the axis
            ticks.push_back(tick);
            if (tick >= high * (1 - 1e-9)) return ticks;
        }
    }
    return ticks;
}

namespace {

// Past this ratio of the fastest run to the slowest a linear axis squeezes
// the slow lines into its bottom.
constexpr double kLogSpan = 10;

// A workload's lines are told apart by dashes and by their markers.
const char* const kDashes[] = {"", "7 3", "2 3", "9 3 2 3"};
enum class Marker { Circle, Square, Triangle, Diamond };
constexpr size_t kVariants = 4;

// Where the line chart puts a page size (x, log 2) and a throughput (y).
struct LineScales {
    double left = 80;
    double right = kChartWidth - 250;
    double plotTop = 0;
    double plotBottom = 0;
    bool log = false;
    std::vector<double> ticks;  // of MB/s, ascending: the first and last are the axis's ends
    double low = 0;             // the first and last power of two on the x axis
    double high = 0;
    // With one page size for every line: each line's name, the lines side
    // by side in these slots across the axis; else empty.
    std::vector<std::string> slots;

    double SlotX(size_t i) const {
        return left + (static_cast<double>(i) + 0.5) / static_cast<double>(slots.size()) * (right - left);
    }

    double X(double size) const {
        const double xMin = low - 0.4;
        const double xMax = high + 0.4;
        return left + (std::log2(size) - xMin) / (xMax - xMin) * (right - left);
    }
    double Y(double value) const {
        const double bottom = ticks.front();
        const double top = ticks.back();
        double part = (value - bottom) / (top - bottom);
        if (log) part = (std::log10(std::max(value, bottom)) - std::log10(bottom)) / (std::log10(top) - std::log10(bottom));
        return plotBottom - part * (plotBottom - plotTop);
    }
};

LineScales ScalesOf(const std::vector<Series>& series, YScale yScale, double top) {
    LineScales scales;
    scales.plotTop = top + 30;
    scales.plotBottom = scales.plotTop + 300;
    double highest = 0;
    double lowest = 0;
    int64_t smallest = 0;
    int64_t largest = 0;
    for (const Series& line : series) {
        for (const PointResult* result : line.points) {
            const int64_t size = result->point.pageSize;
            if (smallest == 0 || size < smallest) smallest = size;
            largest = std::max(largest, size);
            if (!HasData(*result)) continue;
            if (highest == 0 || result->summary.min < lowest) lowest = result->summary.min;
            highest = std::max(highest, result->summary.max);
        }
    }
    // A run of 0 MB/s (a CSV edited by hand) has no place on a log axis.
    const bool logFits = lowest > 0;
    scales.log = logFits && (yScale == YScale::Log || (yScale == YScale::Auto && highest > kLogSpan * lowest));
    scales.ticks = scales.log ? LogTicks(lowest, highest) : LinearTicks(highest > 0 ? highest : 1);
    scales.low = std::floor(std::log2(static_cast<double>(smallest)));
    scales.high = std::ceil(std::log2(static_cast<double>(largest)));
    if (smallest == largest && series.size() > 1) {
        for (const Series& line : series) scales.slots.push_back(line.label);
    }
    if (scales.high - scales.low < 1) {
        scales.low -= 1;
        scales.high += 1;
    }
    return scales;
}

std::string TickText(const LineScales& c, double tick) {
    if (c.log) return Format(tick >= 1e5 ? "%.0f" : "%g", tick);
    const double step = c.ticks.size() > 1 ? c.ticks[1] : 1;
    return Format(step >= 1 ? "%.0f" : step >= 0.1 ? "%.1f" : "%.2f", tick);
}

// The heading, the grid with its ticks, the frame and the axis titles.
void DrawLineAxes(const LineScales& c, double top, const std::string& unit, std::string* svg) {
    std::string& out = *svg;
    out += TextElement(c.left, top + 14,
                       QuantityOf(unit) + (c.slots.empty() ? " by page size" : " at one page size") +
                           ": median (marker), its interval (thick bar), all runs (whisker)",
                       "class=\"heading\"");
    out += std::string("<g class=\"axes\"") + Attribute("data-scale", c.log ? "log" : "linear") + ">\n";
    for (double tick : c.ticks) {
        const double y = c.Y(tick);
        out += "<line" + Attribute("x1", c.left) + Attribute("y1", y) + Attribute("x2", c.right) + Attribute("y2", y) +
               " class=\"grid\"/>\n";
        out += TextElement(c.left - 8, y + 4, TickText(c, tick), "class=\"tick\" text-anchor=\"end\"");
    }
    const int every = c.high - c.low > 12 ? 2 : 1;
    for (size_t i = 0; i < c.slots.size(); ++i) {
        // Each line's name under its slot, slanted to fit beside the next.
        const double x = c.SlotX(i);
        out += "<line" + Attribute("x1", x) + Attribute("y1", c.plotTop) + Attribute("x2", x) +
               Attribute("y2", c.plotBottom) + " class=\"grid\"/>\n";
        out += "<text" + Attribute("x", 0.0) + Attribute("y", 0.0) + " class=\"slot\" text-anchor=\"end\" transform=\"translate(" +
               Coordinate(x + 4) + " " + Coordinate(c.plotBottom + 14) + ") rotate(-30)\">" + XmlText(c.slots[i]) +
               "</text>\n";
    }
    for (double k = c.low; k <= c.high && c.slots.empty(); k += every) {
        const double x = c.X(std::pow(2.0, k));
        out += "<line" + Attribute("x1", x) + Attribute("y1", c.plotTop) + Attribute("x2", x) +
               Attribute("y2", c.plotBottom) + " class=\"grid\"/>\n";
        out += TextElement(x, c.plotBottom + 18, FormatSize(static_cast<int64_t>(std::llround(std::pow(2.0, k)))),
                           "text-anchor=\"middle\"");
    }
    out += "<rect" + Attribute("x", c.left) + Attribute("y", c.plotTop) + Attribute("width", c.right - c.left) +
           Attribute("height", c.plotBottom - c.plotTop) + " class=\"frame\"/>\n";
    if (c.slots.empty()) {
        out += TextElement((c.left + c.right) / 2, c.plotBottom + 40, "page size (bytes, powers of two)",
                           "text-anchor=\"middle\"");
    }
    out += "<text" + Attribute("x", 0.0) + Attribute("y", 0.0) + " text-anchor=\"middle\" transform=\"translate(" +
           Coordinate(c.left - 52) + " " + Coordinate((c.plotTop + c.plotBottom) / 2) + ") rotate(-90)\">" +
           (c.log ? unit + " (log scale)" : unit) + "</text>\n";
    out += "</g>\n";
}

// A marker of the variant's shape at x, y; attributes go on the element.
std::string MarkerElement(size_t variant, double x, double y, double size, const std::string& attributes) {
    const Marker marker = static_cast<Marker>(variant % kVariants);
    if (marker == Marker::Circle) {
        return "<circle" + attributes + Attribute("cx", x) + Attribute("cy", y) + Attribute("r", size);
    }
    const std::string at = Coordinate(x) + " " + Coordinate(y);
    std::string d;
    if (marker == Marker::Square) {
        d = "M" + Coordinate(x - size * 0.85) + " " + Coordinate(y - size * 0.85) + "h" + Coordinate(size * 1.7) + "v" +
            Coordinate(size * 1.7) + "h" + Coordinate(-size * 1.7) + "z";
    } else if (marker == Marker::Triangle) {
        d = "M" + Coordinate(x) + " " + Coordinate(y - size * 1.15) + "L" + Coordinate(x + size) + " " +
            Coordinate(y + size * 0.7) + "L" + Coordinate(x - size) + " " + Coordinate(y + size * 0.7) + "z";
    } else {
        d = "M" + Coordinate(x) + " " + Coordinate(y - size * 1.2) + "L" + Coordinate(x + size) + " " + Coordinate(y) +
            "L" + Coordinate(x) + " " + Coordinate(y + size * 1.2) + "L" + Coordinate(x - size) + " " + Coordinate(y) + "z";
    }
    // Markers that are not circles keep their centre where a test finds it.
    return "<path" + attributes + Attribute("data-x", x) + Attribute("data-y", y) + Attribute("d", d);
}

// The line through the series' medians, broken where a power of two between
// two points was not measured or had no run that succeeded: a line across
// it would claim values nobody saw.
std::string LinePath(const Series& line, const LineScales& c, double shift) {
    std::string d;
    bool connected = false;
    int64_t previous = 0;
    size_t segmentPoints = 0;
    size_t longest = 0;
    for (const PointResult* result : line.points) {
        if (!HasData(*result)) {
            connected = false;
            continue;
        }
        const int64_t size = result->point.pageSize;
        connected = connected && size <= 2 * previous;
        segmentPoints = connected ? segmentPoints + 1 : 1;
        longest = std::max(longest, segmentPoints);
        d += (connected ? "L" : "M") + Coordinate(c.X(static_cast<double>(size)) + shift) + " " +
             Coordinate(c.Y(result->summary.median));
        connected = true;
        previous = size;
    }
    if (longest < 2) return std::string();
    return "<path class=\"line\" fill=\"none\"" + DashAttribute(line.variant) + Attribute("d", d) + "/>\n";
}

// One point: the whisker from the slowest to the fastest run, the thick bar
// of the median's interval, the marker (hollow when unsettled or noisy), and
// the race's ring around the winner or the undecided.
std::string PointElements(const Series& line, const PointResult& result, const LineScales& c, double x,
                          const ChartStyle& style) {
    const Summary& s = result.summary;
    const std::string data = PointData(result.point);
    std::string out = "<path class=\"whisker\"" + data +
                      Attribute("d", "M" + Coordinate(x) + " " + Coordinate(c.Y(s.min)) + "V" + Coordinate(c.Y(s.max)) +
                                         "M" + Coordinate(x - 3) + " " + Coordinate(c.Y(s.min)) + "h6M" +
                                         Coordinate(x - 3) + " " + Coordinate(c.Y(s.max)) + "h6") +
                      "/>\n";
    out += "<path class=\"ci\"" + data +
           Attribute("d", "M" + Coordinate(x) + " " + Coordinate(c.Y(s.ciLow)) + "V" + Coordinate(c.Y(s.ciHigh))) + "/>\n";
    const bool hollow = IsHollow(result.point, style);
    out += MarkerElement(line.variant, x, c.Y(s.median), 4,
                         " class=\"point\"" + data + (hollow ? " fill=\"#ffffff\" stroke-width=\"2\"" : "")) +
           ">" + TitleElement(PointTitle(result, style)) + (line.variant % kVariants == 0 ? "</circle>\n" : "</path>\n");
    const RaceMark* mark = MarkOf(result.point, style);
    if (mark != nullptr && mark->role != RaceRole::Dropped && mark->role != RaceRole::Failed) {
        const char* const classes[] = {"winner", "equal", "undecided"};
        out += "<circle" + Attribute("class", classes[static_cast<int>(mark->role)]) + data + Attribute("cx", x) +
               Attribute("cy", c.Y(s.median)) + " r=\"9\"/>\n";
    }
    if (mark != nullptr && mark->role == RaceRole::Dropped) {
        // Dropped candidates stay in the picture, faded, for what they showed.
        out = "<g class=\"dropped\" opacity=\"0.35\"" + data + ">" + out + "</g>\n";
    }
    return out;
}

void DrawSeries(const Series& line, const LineScales& c, double shift, const ChartStyle& style, std::string* svg) {
    *svg += LinePath(line, c, shift);
    for (const PointResult* result : line.points) {
        if (HasData(*result)) {
            *svg += PointElements(line, *result, c, c.X(static_cast<double>(result->point.pageSize)) + shift, style);
        }
    }
}

// The legend's entries past the series: what hollow points and rings mean,
// when the chart has them.
double DrawLegendNotes(const std::vector<Series>& series, const ChartStyle& style, double x, double y,
                       std::string* svg) {
    bool hollow = false;
    for (const Series& line : series) {
        for (const PointResult* result : line.points) hollow = hollow || (HasData(*result) && IsHollow(result->point, style));
    }
    std::string& out = *svg;
    if (hollow) {
        out += "<circle class=\"legend-hollow\"" + Attribute("cx", x + 12) + Attribute("cy", y) +
               " r=\"4\" fill=\"#ffffff\" stroke=\"#444444\" stroke-width=\"2\"/>\n";
        out += TextElement(x + 32, y + 4, "hollow: unsettled or noisy", "class=\"legend\"");
        y += 18;
    }
    if (!style.race.empty()) {
        // A sample of each mark beside its meaning.
        const std::pair<const char*, const char*> rings[] = {{"winner", "best's winner"},
                                                             {"equal", "equal to it (tolerance)"},
                                                             {"undecided", "undecided at the end"}};
        for (const auto& [ring, meaning] : rings) {
            out += "<circle" + Attribute("class", std::string(ring) + " legend-sample") + Attribute("cx", x + 12) +
                   Attribute("cy", y) + " r=\"7\"/>\n";
            out += TextElement(x + 32, y + 4, meaning, "class=\"legend\"");
            y += 20;
        }
        out += "<g class=\"dropped legend-sample\" opacity=\"0.35\"><circle" + Attribute("cx", x + 12) +
               Attribute("cy", y) + " r=\"4\" fill=\"#444444\"/></g>\n";
        out += TextElement(x + 32, y + 4, "faded: dropped", "class=\"legend\"");
        y += 20;
    }
    return y;
}

}  // namespace

double DrawLines(const std::vector<Series>& series, const ChartStyle& style, double top, std::string* svg) {
    const LineScales scales = ScalesOf(series, style.yScale, top);
    DrawLineAxes(scales, top, style.unit, svg);
    std::string& out = *svg;
    const double legendX = scales.right + 24;
    double legendY = scales.plotTop + 6;
    for (size_t i = 0; i < series.size(); ++i) {
        const Series& line = series[i];
        const std::string dashes = DashAttribute(line.variant);
        // Series are moved apart a little, so that whiskers at the same
        // page size do not hide each other.
        double shift = (static_cast<double>(i) - static_cast<double>(series.size() - 1) / 2) *
                       std::min(4.0, 24.0 / static_cast<double>(series.size()));
        if (!scales.slots.empty() && !line.points.empty()) {
            shift = scales.SlotX(i) - scales.X(static_cast<double>(line.points.front()->point.pageSize));
        }
        out += "<g class=\"series\"" + Attribute("data-label", line.label) + Attribute("stroke", line.colour) +
               Attribute("fill", line.colour) + ">\n";
        DrawSeries(line, scales, shift, style, svg);
        out += "<line" + Attribute("x1", legendX) + Attribute("y1", legendY) + Attribute("x2", legendX + 24) +
               Attribute("y2", legendY) + dashes + " stroke-width=\"2\"/>\n";
        out += MarkerElement(line.variant, legendX + 12, legendY, 3.5, "") + "/>\n";
        out += "</g>\n";
        out += TextElement(legendX + 32, legendY + 4, line.label, "class=\"legend\"");
        legendY += 18;
    }
    legendY = DrawLegendNotes(series, style, legendX, legendY, svg);
    // Slanted names reach below the axis by half their length.
    double below = 56;
    for (const std::string& name : scales.slots) below = std::max(below, 24 + TextWidth(name, 12) * 0.5);
    return std::max(scales.plotBottom + below, legendY + 10) - top;
}

// The dashes of a line of the variant: none for the first.
std::string DashAttribute(size_t variant) {
    const char* dashes = kDashes[variant % kVariants];
    return *dashes == '\0' ? std::string() : Attribute("stroke-dasharray", dashes);
}

}  // namespace sweep
