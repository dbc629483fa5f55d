// MB/s over the run's time, from the program's traces: one line per trace
// and direction, in its workload's colour, so that a throughput that falls
// off during a run shows where a single average would hide it.
#include <algorithm>
#include <cmath>

#include "output/chart_parts.h"
#include "output/table.h"
#include "plan/plan.h"

namespace sweep {

namespace {

// Draws a standalone SVG of MB/s per trace interval against seconds into the run. LinesOf turns
// the traces into one TimeLine per trace and direction, with its interval throughputs and a
// variant number that gives lines of the same workload different dashes. OverTimeSvg scans every
// line for the longest run and the value range, builds tick vectors with LinearTicks or LogTicks,
// and draws axes, paths, legend and a wrapped footnote into a body. The ends of those tick vectors
// are the ends of the axes, both in DrawTimeAxes and in OverTimeSvg's own X and Y, so both must be
// given the same vectors.
constexpr double kLeft = 80;
constexpr double kRight = kChartWidth - 250;
constexpr double kTop = 96;
constexpr double kBottom = kTop + 300;

// Points into the traces vector given to LinesOf, so a TimeLine is only usable while that vector
// lives unchanged.
struct TimeLine {
    const TraceSeries* trace = nullptr;
    const TraceDirection* direction = nullptr;
    std::vector<double> mbPerS;
    size_t variant = 0;  // among the lines of its workload
};

// The pages per request are added only above one, and the direction's name only when the trace has
// several, so a single-direction trace does not repeat it.
std::string LineLabel(const TimeLine& line) {
    const TraceSeries& t = *line.trace;
    std::string label = t.workload + " " + FormatSize(t.fileSize) + "/" + FormatSize(t.pageSize);
    if (t.pagesPerRequest > 1) label += "x" + std::to_string(t.pagesPerRequest);
    if (t.directions.size() > 1) label += " " + line.direction->name;
    return label;
}

std::vector<TimeLine> LinesOf(const std::vector<TraceSeries>& traces) {
    std::vector<TimeLine> lines;
    for (const TraceSeries& trace : traces) {
        for (const TraceDirection& direction : trace.directions) {
            TimeLine line{&trace, &direction, IntervalThroughputs(trace, direction), 0};
            // Counts the earlier lines of the same workload: the third line of a workload gets
            // variant 2, and DashAttribute takes the variant modulo four, so a fifth line shares
            // the first one's solid stroke.
            for (const TimeLine& other : lines) line.variant += other.trace->workload == trace.workload ? 1 : 0;
            lines.push_back(line);
        }
    }
    return lines;
}

// The decimals follow the tick step: a step of 0.2 gives "%.1f" and labels 0.0, 0.2, 0.4; a step
// of 0.05 gives "%.2f".
std::string Seconds(double value, double step) {
    return Format(step >= 1 ? "%.0f" : step >= 0.1 ? "%.1f" : step >= 0.01 ? "%.2f" : "%.3f", value);
}

// The axes: seconds from the span's start across, MB/s up.
void DrawTimeAxes(const std::vector<double>& xTicks, const std::vector<double>& yTicks, bool log, std::string* svg) {
    std::string& out = *svg;
    const double xEnd = xTicks.back();
    // Seconds map linearly from 0 to the last tick, which LinearTicks puts at or past the longest
    // run, so no point lands right of the frame.
    const auto X = [&](double s) { return kLeft + s / xEnd * (kRight - kLeft); };
    for (size_t k = 0; k < yTicks.size(); ++k) {
        const double y = kBottom - static_cast<double>(k) / static_cast<double>(yTicks.size() - 1) * (kBottom - kTop);
        out += "<line" + Attribute("x1", kLeft) + Attribute("y1", y) + Attribute("x2", kRight) + Attribute("y2", y) +
               " class=\"grid\"/>\n";
        out += TextElement(kLeft - 8, y + 4, log ? Format("%g", yTicks[k]) : Format("%.0f", yTicks[k]),
                           "class=\"tick\" text-anchor=\"end\"");
    }
    // The first tick from LinearTicks is 0, so the second equals the step that chooses the label
    // decimals.
    const double step = xTicks.size() > 1 ? xTicks[1] : 1;
    for (double tick : xTicks) {
        out += "<line" + Attribute("x1", X(tick)) + Attribute("y1", kTop) + Attribute("x2", X(tick)) +
               Attribute("y2", kBottom) + " class=\"grid\"/>\n";
        out += TextElement(X(tick), kBottom + 18, Seconds(tick, step), "text-anchor=\"middle\"");
    }
    out += "<rect" + Attribute("x", kLeft) + Attribute("y", kTop) + Attribute("width", kRight - kLeft) +
           Attribute("height", kBottom - kTop) + " class=\"frame\"/>\n";
    out += TextElement((kLeft + kRight) / 2, kBottom + 40, "seconds from the start of the measured run",
                       "text-anchor=\"middle\"");
    out += "<text x=\"0\" y=\"0\" text-anchor=\"middle\" transform=\"translate(" + Coordinate(kLeft - 52) + " " +
           Coordinate((kTop + kBottom) / 2) + ") rotate(-90)\">" + (log ? "MB/s (log scale)" : "MB/s") + "</text>\n";
}

}  // namespace

std::string OverTimeSvg(const std::vector<TraceSeries>& traces, YScale yScale) {
    const std::vector<TimeLine> lines = LinesOf(traces);
    double longest = 0;
    double highest = 0;
    double lowest = 0;
    for (const TimeLine& line : lines) {
        longest = std::max(longest, static_cast<double>(line.trace->elapsedNs) / 1e9);
        for (double value : line.mbPerS) {
            highest = std::max(highest, value);
            // Intervals of 0 MB/s are left out of the lowest value, so a stalled interval does not
            // rule out a log axis; on one, such values are clamped to the bottom by Y.
            if (value > 0 && (lowest == 0 || value < lowest)) lowest = value;
        }
    }
    // Only an explicit log request gives a log axis here; Auto stays linear, unlike the line
    // chart's ten-times rule.
    const bool log = yScale == YScale::Log && lowest > 0;
    // With no positive value the axis runs 0..1.
    const std::vector<double> yTicks = log ? LogTicks(lowest, highest) : LinearTicks(highest > 0 ? highest : 1);
    const std::vector<double> xTicks = LinearTicks(longest > 0 ? longest : 1);
    const auto X = [&](double s) { return kLeft + s / xTicks.back() * (kRight - kLeft); };
    const auto Y = [&](double value) {
        // Values below the first tick are raised to it on a log axis, so a zero interval is drawn
        // on the bottom edge rather than at minus infinity.
        double part = (value - yTicks.front()) / (yTicks.back() - yTicks.front());
        if (log) {
            part = (std::log10(std::max(value, yTicks.front())) - std::log10(yTicks.front())) /
                   (std::log10(yTicks.back()) - std::log10(yTicks.front()));
        }
        return kBottom - part * (kBottom - kTop);
    };

    std::string body = TextElement(kLeft, kTop - 16, "Throughput over the run: MB/s of each interval of the trace",
                                   "class=\"heading\"");
    DrawTimeAxes(xTicks, yTicks, log, &body);
    double legendY = kTop + 8;
    for (const TimeLine& line : lines) {
        const std::string colour = WorkloadColour(line.trace->workload);
        const double interval = static_cast<double>(line.trace->intervalNs) / 1e9;
        std::string d;
        for (size_t k = 0; k < line.mbPerS.size(); ++k) {
            const double start = static_cast<double>(k) * interval;
            // The last interval is clipped to the run's end: with 0.5 s intervals and a 1.2 s run,
            // the third point spans 1.0 to 1.2 and is drawn at 1.1 s.
            const double end = std::min(start + interval, static_cast<double>(line.trace->elapsedNs) / 1e9);
            d += (k == 0 ? "M" : "L") + Coordinate(X((start + end) / 2)) + " " + Coordinate(Y(line.mbPerS[k]));
        }
        const std::string label = LineLabel(line);
        body += "<path class=\"line\" fill=\"none\"" + Attribute("stroke", colour) + DashAttribute(line.variant) +
                Attribute("data-label", label) + Attribute("d", d) + ">" +
                TitleElement(label + ": " + line.trace->path) + "</path>\n";
        body += "<line" + Attribute("x1", kRight + 20) + Attribute("y1", legendY) + Attribute("x2", kRight + 44) +
                Attribute("y2", legendY) + " class=\"line\"" + Attribute("stroke", colour) +
                DashAttribute(line.variant) + "/>\n";
        body += TextElement(kRight + 50, legendY + 4, label, "");
        legendY += 18;
    }
    // The footnote starts below both the x axis title and the last legend entry, whichever is
    // lower.
    double y = std::max(kBottom + 64, legendY + 16);
    std::string note = "From the program's traces (ZUZUZAVEV_TRACE): the bytes completed in each interval of the "
                       "measured run over the interval's length, in MB/s (1 MB = 1,048,576 bytes); a point is drawn "
                       "at the middle of its interval, and the last interval is as long as the run left it. Traces: ";
    for (size_t k = 0; k < traces.size(); ++k) {
        note += (k == 0 ? "" : ", ") + traces[k].path + " (intervals of " +
                Format("%.3g", static_cast<double>(traces[k].intervalNs) / 1e6) + " ms)";
    }
    // The characters per line are the chart width less 20 px on each side, divided by 6 px per
    // character.
    for (const std::string& text : Wrap(note + ".", static_cast<size_t>((kChartWidth - 40) / 6))) {
        body += TextElement(20, y, text, "class=\"footnote\"");
        y += 14;
    }
    // The header is built only now, since its height depends on how many lines the footnote
    // wrapped to.
    const double height = y + 10;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\"" + Attribute("width", Format("%.0f", kChartWidth)) +
           Attribute("height", Format("%.0f", height)) +
           Attribute("viewBox", "0 0 " + Format("%.0f", kChartWidth) + " " + Format("%.0f", height)) +
           " font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<title>zuzuzavev throughput over time</title>\n";
    svg += "<style>.heading{font-size:14px;font-weight:bold}.title{font-size:18px;font-weight:bold}"
           ".footnote{font-size:11px;fill:#444444}.grid{stroke:#e4e4e4}.frame{fill:none;stroke:#888888}"
           ".line{stroke-width:2}</style>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += TextElement(20, 28, "zuzuzavev throughput over time", "class=\"title\"");
    return svg + body + "</svg>\n";
}

}  // namespace sweep
