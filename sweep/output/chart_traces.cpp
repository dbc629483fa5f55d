// The charts of the program's traces: MB/s over the run's time, and the
// percentile curve of request latency. One line per trace and direction,
// in its workload's colour, so that a throughput that falls off during a
// run, or a slow tail, shows where the report's one average hides it.
#include <algorithm>
#include <cmath>

#include "output/chart_parts.h"
#include "output/table.h"
#include "plan/plan.h"

#include "src/measure/latency_histogram.h"

namespace sweep {

namespace {

// The plot area runs from x 80 to 630 and from y 96 to 396; the 250 px right of the frame hold the
// legend, which starts at kRight + 20.
constexpr double kLeft = 80;
constexpr double kRight = kChartWidth - 250;
constexpr double kTop = 96;
constexpr double kBottom = kTop + 300;

// The percentiles the latency chart's axis names; the axis spreads them
// evenly, as the number of nines after the point.
const double kNamedPercentiles[] = {0, 50, 90, 99, 99.9, 99.99};

// One drawn line per trace and direction, built by LinesOf and given its points by the chart that
// draws it.
struct TraceLine {
    const TraceSeries* trace = nullptr;
    const TraceDirection* direction = nullptr;
    size_t variant = 0;  // among the lines of its workload
    std::vector<std::pair<double, double>> points;  // in the chart's units: x, y
    std::string run;  // what tells it from lines of the same point: its trace's name; empty when none is
};

// A tick of an axis: where it is, in pixels, and what it says.
struct Tick {
    double at = 0;
    std::string label;
};

// Trace lines always carry workload and file size/page size. A count of pages per request above 1
// adds e.g. "x4", and the direction name is added only when the trace has more than one, so a
// single-direction trace's label is unchanged.
std::string LineLabel(const TraceLine& line) {
    const TraceSeries& t = *line.trace;
    std::string label = t.workload + " " + FormatSize(t.fileSize) + "/" + FormatSize(t.pageSize);
    if (t.pagesPerRequest > 1) label += "x" + std::to_string(t.pagesPerRequest);
    if (t.directions.size() > 1) label += " " + line.direction->name;
    return label;
}

// "round3-point2-run1" of ".../round3-point2-run1.trace.json".
std::string RunNameOfTrace(const std::string& path) {
    // Keeps what follows the last '/' or '\', or the whole path when there is neither.
    std::string name = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
    // ".json" is stripped before ".trace", so "round3-point2-run1.trace.json" loses both. The
    // strict '>' keeps a name that is exactly a suffix from becoming empty.
    for (const char* suffix : {".json", ".trace"}) {
        const std::string end = suffix;
        if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) {
            name.resize(name.size() - end.size());
        }
    }
    return name;
}

std::vector<TraceLine> LinesOf(const std::vector<TraceSeries>& traces) {
    std::vector<TraceLine> lines;
    for (const TraceSeries& trace : traces) {
        for (const TraceDirection& direction : trace.directions) {
            TraceLine line{&trace, &direction, 0, {}, std::string()};
            // Counts the lines of the same workload already taken, directions included, so a
            // workload's first line gets 0 (no dashes), its second 1, and so on.
            for (const TraceLine& other : lines) line.variant += other.trace->workload == trace.workload ? 1 : 0;
            lines.push_back(line);
        }
    }
    // Several runs of one point would share a label: each gets its trace's
    // name, or its place among them where the names are alike too.
    for (size_t i = 0; i < lines.size(); ++i) {
        // alike counts the line itself; place counts only the like lines before it, so the first
        // of them gets "#1".
        size_t alike = 0;
        size_t place = 0;
        for (size_t k = 0; k < lines.size(); ++k) {
            if (LineLabel(lines[k]) != LineLabel(lines[i])) continue;
            ++alike;
            place += k < i ? 1 : 0;
        }
        // A label no other line shares keeps an empty run and is drawn without any addition.
        if (alike < 2) continue;
        lines[i].run = RunNameOfTrace(lines[i].trace->path);
        for (size_t k = 0; k < lines.size(); ++k) {
            // Names are compared as read from each path, since lines[k].run may already carry a
            // "#". Example: three lines with one label and run names r1, r1, r2 become "#1 r1",
            // "#2 r1" and "r2".
            if (k != i && LineLabel(lines[k]) == LineLabel(lines[i]) && RunNameOfTrace(lines[k].trace->path) == lines[i].run) {
                lines[i].run = "#" + std::to_string(place + 1) + (lines[i].run.empty() ? "" : " " + lines[i].run);
                break;
            }
        }
    }
    return lines;
}

// The grid, ticks, frame and axis titles.
void DrawAxes(const std::vector<Tick>& xTicks, const std::vector<Tick>& yTicks, const std::string& xTitle,
              const std::string& yTitle, std::string* svg) {
    // Grid lines go down first and the frame after them, so the frame is drawn over the grid's
    // ends. Y labels sit right-aligned 8 px left of the frame, and x labels sit 18 px below it.
    std::string& out = *svg;
    for (const Tick& tick : yTicks) {
        out += "<line" + Attribute("x1", kLeft) + Attribute("y1", tick.at) + Attribute("x2", kRight) +
               Attribute("y2", tick.at) + " class=\"grid\"/>\n";
        out += TextElement(kLeft - 8, tick.at + 4, tick.label, "class=\"tick\" text-anchor=\"end\"");
    }
    for (const Tick& tick : xTicks) {
        out += "<line" + Attribute("x1", tick.at) + Attribute("y1", kTop) + Attribute("x2", tick.at) +
               Attribute("y2", kBottom) + " class=\"grid\"/>\n";
        out += TextElement(tick.at, kBottom + 18, tick.label, "text-anchor=\"middle\"");
    }
    out += "<rect" + Attribute("x", kLeft) + Attribute("y", kTop) + Attribute("width", kRight - kLeft) +
           Attribute("height", kBottom - kTop) + " class=\"frame\"/>\n";
    out += TextElement((kLeft + kRight) / 2, kBottom + 40, xTitle, "text-anchor=\"middle\"");
    // The title is placed at 0,0 and moved by the transform, so the -90 degree rotation turns it
    // about its own centre, 56 px left of the frame.
    out += "<text x=\"0\" y=\"0\" text-anchor=\"middle\" transform=\"translate(" + Coordinate(kLeft - 56) + " " +
           Coordinate((kTop + kBottom) / 2) + ") rotate(-90)\">" + XmlText(yTitle) + "</text>\n";
}

// Each line as a path, with its entry in the legend at the right.
void DrawTraceLines(const std::vector<TraceLine>& lines, std::string* svg, double* legendBottom) {
    // The legend's first entry sits 8 px below the top of the frame.
    double legendY = kTop + 8;
    for (const TraceLine& line : lines) {
        const std::string colour = WorkloadColour(line.trace->workload);
        std::string d;
        // Builds "M x y L x y ..."; a line with no points leaves d empty, while its legend entry
        // is still drawn.
        for (const auto& [x, y] : line.points) d += (d.empty() ? "M" : "L") + Coordinate(x) + " " + Coordinate(y);
        // The path's label takes the run in parentheses, while the legend shows the run on a line
        // of its own.
        const std::string label = LineLabel(line) + (line.run.empty() ? "" : " (" + line.run + ")");
        *svg += "<path class=\"line\" fill=\"none\"" + Attribute("stroke", colour) + DashAttribute(line.variant) +
                Attribute("data-label", label) + Attribute("d", d) + ">" +
                TitleElement(label + ": " + line.trace->path) + "</path>\n";
        *svg += "<line" + Attribute("x1", kRight + 20) + Attribute("y1", legendY) + Attribute("x2", kRight + 44) +
                Attribute("y2", legendY) + " class=\"line\"" + Attribute("stroke", colour) +
                DashAttribute(line.variant) + "/>\n";
        *svg += TextElement(kRight + 50, legendY + 4, LineLabel(line), "");
        if (!line.run.empty()) {
            // The run's name under the point's, small: the legend is narrow.
            legendY += 13;
            *svg += TextElement(kRight + 50, legendY + 4, line.run, "class=\"runs\"");
        }
        // Each entry takes 18 px, plus 13 when it has a run line, and legendBottom reports where
        // the legend ended.
        legendY += 18;
    }
    *legendBottom = legendY;
}

// The document: title, heading, the drawing and the footnote below it.
std::string TraceDocument(const std::string& title, const std::string& heading, const std::string& drawing,
                          double legendBottom, const std::string& note) {
    // The heading stands 16 px above the frame.
    std::string body = TextElement(kLeft, kTop - 16, heading, "class=\"heading\"") + drawing;
    // The footnote starts below whichever is lower: the x axis title at kBottom + 40, or the
    // legend's end.
    double y = std::max(kBottom + 64, legendBottom + 16);
    // (880 - 40) / 6 allows 140 characters a line, taking about 6 px a character of footnote text.
    for (const std::string& text : Wrap(note, static_cast<size_t>((kChartWidth - 40) / 6))) {
        body += TextElement(20, y, text, "class=\"footnote\"");
        y += 14;
    }
    // y is already one line step past the last footnote line; 10 more px close the document.
    const double height = y + 10;
    return ChartOpening(kChartWidth, height, title) + body + "</svg>\n";
}

std::string TracesNamed(const std::vector<TraceSeries>& traces) {
    std::string names;
    for (size_t k = 0; k < traces.size(); ++k) names += (k == 0 ? "" : ", ") + traces[k].path;
    return names;
}

// Where a value goes on a vertical axis from ticks.front() to ticks.back().
double YOf(double value, const std::vector<double>& ticks, bool log) {
    // The linear share of the axis. For example, with ticks 0..100 a value of 25 is 0.25, giving y
    // = 396 - 75 = 321.
    double part = (value - ticks.front()) / (ticks.back() - ticks.front());
    if (log) {
        // On a log axis, a value below the first tick is clamped to it, so 0 lands on the bottom
        // edge instead of taking log10(0). Example: ticks 1..1000 put 10 at a third of the height,
        // y = 296.
        part = (std::log10(std::max(value, ticks.front())) - std::log10(ticks.front())) /
               (std::log10(ticks.back()) - std::log10(ticks.front()));
    }
    return kBottom - part * (kBottom - kTop);
}

std::vector<Tick> YTicks(const std::vector<double>& values, bool log) {
    std::vector<Tick> ticks;
    // Labels on a log axis use %g, so small values such as 0.001 keep their digits; linear labels
    // are rounded to whole numbers.
    for (double value : values) ticks.push_back({YOf(value, values, log), log ? Format("%g", value) : Format("%.0f", value)});
    return ticks;
}

// The number of nines of a percentile: 90 is 1, 99 is 2, 99.99 is 4.
double Nines(double percent) { return -std::log10(std::max(1 - percent / 100, 1e-4)); }

}  // namespace

// Throughput is collected per line first, because both axes need the extremes of all lines before
// any point can be placed.
std::string OverTimeSvg(const std::vector<TraceSeries>& traces, YScale yScale) {
    std::vector<TraceLine> lines = LinesOf(traces);
    double longest = 0;
    double highest = 0;
    double lowest = 0;
    std::vector<std::vector<double>> throughputs;
    std::vector<size_t> perPoint;
    for (const TraceLine& line : lines) {
        longest = std::max(longest, static_cast<double>(line.trace->elapsedNs) / 1e9);
        perPoint.push_back(IntervalsPerPoint(*line.direction));
        throughputs.push_back(IntervalThroughputs(*line.trace, *line.direction, perPoint.back()));
        for (double value : throughputs.back()) {
            highest = std::max(highest, value);
            // Only positive values set lowest, so intervals with no completed request do not pull
            // a log axis down to 0.
            if (value > 0 && (lowest == 0 || value < lowest)) lowest = value;
        }
    }
    // A log scale needs at least one positive value; without one the chart falls back to linear.
    const bool log = yScale == YScale::Log && lowest > 0;
    // When all throughput is 0, a top of 1 keeps the axis from spanning nothing.
    const std::vector<double> yValues = log ? LogTicks(lowest, highest) : LinearTicks(highest > 0 ? highest : 1);
    const std::vector<double> xValues = LinearTicks(longest > 0 ? longest : 1);
    // Seconds are scaled against the last tick, which LinearTicks puts at or above the longest
    // run.
    const auto X = [&](double s) { return kLeft + s / xValues.back() * (kRight - kLeft); };
    for (size_t i = 0; i < lines.size(); ++i) {
        // A point's length in seconds is the trace's interval times the number of intervals joined
        // into it.
        const double interval =
            static_cast<double>(lines[i].trace->intervalNs) * static_cast<double>(perPoint[i]) / 1e9;
        const double end = static_cast<double>(lines[i].trace->elapsedNs) / 1e9;
        for (size_t k = 0; k < throughputs[i].size(); ++k) {
            const double start = static_cast<double>(k) * interval;
            // Each point sits at the middle of its span, with the last span cut at the run's end.
            // Example: 0.5 s spans over a 1.2 s run put the third point at (1.0 + 1.2) / 2 = 1.1
            // s.
            lines[i].points.push_back({X((start + std::min(start + interval, end)) / 2), YOf(throughputs[i][k], yValues, log)});
        }
    }
    std::vector<Tick> xTicks;
    // Ticks start at 0, so the second tick is the step, and it sets the decimals: a step of 0.2
    // gives "%.1f".
    const double step = xValues.size() > 1 ? xValues[1] : 1;
    for (double value : xValues) {
        xTicks.push_back({X(value), Format(step >= 1 ? "%.0f" : step >= 0.1 ? "%.1f" : step >= 0.01 ? "%.2f" : "%.3f", value)});
    }
    std::string drawing;
    DrawAxes(xTicks, YTicks(yValues, log), "seconds from the start of the measured run", log ? "MB/s (log scale)" : "MB/s",
             &drawing);
    double legendBottom = 0;
    DrawTraceLines(lines, &drawing, &legendBottom);
    std::string note = "From the program's traces (ZUZUZAVEV_TRACE): the bytes of the requests completed in each "
                       "interval of the measured run over the interval's length, in MB/s (1 MB = 1,048,576 bytes); "
                       "the trace's intervals are joined so that each point holds 8 requests or more on average, a "
                       "point is drawn at the middle of its interval, and the last interval is as long as the run "
                       "left it. Lines: ";
    for (size_t i = 0; i < lines.size(); ++i) {
        const double traceMs = static_cast<double>(lines[i].trace->intervalNs) / 1e6;
        note += (i == 0 ? "" : ", ") + lines[i].trace->path +
                (lines[i].trace->directions.size() > 1 ? " " + lines[i].direction->name : std::string()) +
                " (points of " + Format("%.3g", traceMs * static_cast<double>(perPoint[i])) + " ms";
        // Example: 10 ms trace intervals joined three at a time read "points of 30 ms, 3 intervals
        // of 10 ms".
        note += perPoint[i] > 1 ? ", " + std::to_string(perPoint[i]) + " intervals of " + Format("%.3g", traceMs) + " ms)"
                                : ")";
    }
    return TraceDocument("zuzuzavev throughput over time", "Throughput over the run: MB/s of each interval of the trace",
                         drawing, legendBottom, note + ".");
}

std::string LatencySvg(const std::vector<TraceSeries>& traces) {
    std::vector<TraceLine> lines = LinesOf(traces);
    double lowest = 0;
    double highest = 0;
    for (const TraceLine& line : lines) {
        const Latencies& l = line.direction->latencies;
        // Directions with no requests add nothing to the y range and get no points.
        if (l.requests == 0) continue;
        // Latencies are in microseconds; lowest is the smallest minimum across all lines.
        lowest = lowest == 0 ? static_cast<double>(l.minNs) / 1e3 : std::min(lowest, static_cast<double>(l.minNs) / 1e3);
        highest = std::max(highest, static_cast<double>(l.maxNs) / 1e3);
    }
    // A floor of 0.001 us keeps the log axis positive when no line has requests or a minimum reads
    // 0.
    lowest = std::max(lowest, 0.001);
    // The top is at least ten times the bottom, so the log axis always spans a decade. With
    // nothing measured, this gives LogTicks(0.001, 0.01).
    const std::vector<double> yValues = LogTicks(lowest, std::max(highest, lowest * 10));
    // Four nines fill the width, so 99.99 sits at the right edge. Nines clamps there, and the 0th
    // percentile sits at the left.
    const auto X = [](double percent) { return kLeft + Nines(percent) / 4 * (kRight - kLeft); };
    for (TraceLine& line : lines) {
        const Latencies& l = line.direction->latencies;
        if (l.requests == 0) continue;
        // Dense enough that the curve's steps are the histogram's, not the
        // drawing's: 40 points a nine.
        for (int k = 0; k <= 160; ++k) {
            // k = 0 gives the 0th percentile, k = 40 the 90th, k = 80 the 99th, and k = 160 the
            // 99.99th.
            const double percent = 100 * (1 - std::pow(10.0, -k / 40.0));
            const double us = static_cast<double>(LatencyPercentileNs(l, percent)) / 1e3;
            // Durations below the axis's bottom are raised to it, keeping each point inside the
            // frame.
            line.points.push_back({X(percent), YOf(std::max(us, lowest), yValues, true)});
        }
    }
    std::vector<Tick> xTicks;
    for (double percent : kNamedPercentiles) xTicks.push_back({X(percent), Format("%g", percent)});
    std::string drawing;
    DrawAxes(xTicks, YTicks(yValues, true), "percentile of requests (spread by their nines)",
             "latency of a request, us (log scale)", &drawing);
    double legendBottom = 0;
    DrawTraceLines(lines, &drawing, &legendBottom);
    const std::string note =
        "From the program's traces (ZUZUZAVEV_TRACE): each request's duration, from the call to its completion, in "
        "microseconds; a point of a line is the duration that that share of the requests took at most, read from the "
        "trace's histogram (within " + Format("%.1f", 100.0 / (2 * kSubBuckets)) + " %), the percentiles spread by their nines so that the tail has room. "
        "Traces: " + TracesNamed(traces) + ".";
    return TraceDocument("zuzuzavev request latency", "Latency by percentile: how long the slowest requests took",
                         drawing, legendBottom, note);
}

}  // namespace sweep
