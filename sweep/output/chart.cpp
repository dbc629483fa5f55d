#include "output/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <tuple>

#include "output/chart_parts.h"
#include "output/output_check.h"
#include "output/point_results.h"
#include "output/ranks.h"
#include "output/table.h"
#include "plan/plan.h"

namespace sweep {

namespace {

// Scatter and gather measured at up to this many page counts also get one
// line per page count; with more, the heat map alone shows them.
constexpr size_t kFewPageCounts = 4;

// A canvas holding only narrow parts is still this wide: the title and the
// footnote need room.
constexpr double kNarrowestCanvas = 600;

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

struct Drawing {
    std::vector<Series> series;
    std::vector<HeatMap> maps;
    std::vector<std::string> mapsLeftOut;  // the labels of maps of more cells than a picture can show
};

// The most cells a heat map draws: a grid of 32 page sizes by 32 page
// counts, more than any doubling range measures. A larger one (a CSV of
// page sizes and counts by the thousand) would take the picture to
// gigabytes; it is left out, and the note says so.
constexpr size_t kMostHeatMapCells = 1024;

std::string GroupLabel(const Point& point, bool manyFileSizes) {
    std::string label = point.workload;
    if (point.cache != kNoCache) label += ", " + point.cache;
    if (manyFileSizes) label += ", file " + FormatSize(point.fileSize);
    if (!point.variant.empty()) label += ", " + point.variant;
    return label;
}

// The results of one workload, cache state, file size and variant, by
// page size; their page sizes and page counts.
struct Group {
    std::vector<const PointResult*> points;
    std::vector<int64_t> pageSizes;
    std::vector<int64_t> pageCounts;
};

// The order of groups by what their points share: workload, file size,
// cache state, file and program.
bool LineBefore(const Point& a, const Point& b) {
    return std::tie(a.workload, a.fileSize, a.cache, a.file, a.program) <
           std::tie(b.workload, b.fileSize, b.cache, b.file, b.program);
}

// The groups of results, in the order of their first point; a page size
// of 0 or less (a CSV edited by hand) has no place on the axis. Each point
// finds its group by a map: time in the points' number times its
// logarithm, however many groups there are.
std::vector<Group> GroupsOf(const std::vector<PointResult>& results) {
    auto before = [](const Point* a, const Point* b) { return LineBefore(*a, *b); };
    std::map<const Point*, size_t, decltype(before)> groupOf(before);
    std::vector<Group> groups;
    for (const PointResult& result : results) {
        if (result.point.pageSize <= 0) continue;
        const auto found = groupOf.emplace(&result.point, groups.size());
        if (found.second) groups.emplace_back();
        Group& group = groups[found.first->second];
        group.points.push_back(&result);
        group.pageSizes.push_back(result.point.pageSize);
        group.pageCounts.push_back(result.point.pagesPerRequest);
    }
    for (Group& group : groups) {
        for (std::vector<int64_t>* values : {&group.pageSizes, &group.pageCounts}) {
            std::sort(values->begin(), values->end());
            values->erase(std::unique(values->begin(), values->end()), values->end());
        }
        std::sort(group.points.begin(), group.points.end(), [](const PointResult* a, const PointResult* b) {
            return a->point.pageSize < b->point.pageSize;
        });
    }
    return groups;
}

Drawing PlanDrawing(const std::vector<PointResult>& results, bool manyFileSizes) {
    Drawing drawing;
    std::map<std::string, size_t> linesOfColour;  // a workload's lines so far, for the next one's variant
    for (const Group& group : GroupsOf(results)) {
        const Point& key = group.points.front()->point;
        const std::string label = GroupLabel(key, manyFileSizes);
        if (group.pageCounts.size() > 1 && group.pageSizes.size() * group.pageCounts.size() > kMostHeatMapCells) {
            drawing.mapsLeftOut.push_back(label);
        } else if (group.pageCounts.size() > 1) {
            drawing.maps.push_back({label, group.pageSizes, group.pageCounts, group.points});
        }
        if (group.pageCounts.size() > kFewPageCounts) continue;
        for (int64_t pages : group.pageCounts) {
            Series series;
            series.label = label;
            series.colour = WorkloadColour(key.workload);
            series.variant = linesOfColour[series.colour]++;
            if (pages > 0) series.label += ", " + std::to_string(pages) + (pages == 1 ? " page" : " pages");
            for (const PointResult* result : group.points) {
                if (result->point.pagesPerRequest == pages) series.points.push_back(result);
            }
            drawing.series.push_back(series);
        }
    }
    return drawing;
}

// The footnote: what was measured, where and when, and how to read it.
std::string FootnoteText(const RunsDescription& about, const std::string& runsText, bool anyLine,
                         const Drawing& drawing, const ChartStyle& style) {
    std::string measured = "throughput in MB/s (1 MB = 1,048,576 bytes)";
    if (style.unit == "IOPS") {
        measured = "requests per second (IOPS: a run's bytes over the bytes of a request, over its time)";
    } else if (style.unit != "MB/s") {
        measured = QuantityOf(style.unit) + " of each run's requests in microseconds, from the run's trace (lower is "
                   "better)";
    }
    std::string note = "Measured: zuzuzavev's " + measured + ", " + runsText +
                       " per point that succeeded (warm-ups not counted), " + std::to_string(about.points) +
                       (about.points == 1 ? " point" : " points") + "; host " + JoinTexts(about.hosts) + " (" +
                       JoinTexts(about.oses) + "), file system " + JoinTexts(about.filesystems) + ", file size " +
                       JoinSizes(about.fileSizes);
    if (!about.firstUtc.empty()) note += ", runs from " + Minute(about.firstUtc) + " to " + Minute(about.lastUtc) + " UTC";
    note += ".";
    if (anyLine) {
        note += " Each point is the median of its runs; its thick bar is the median's confidence interval, 95% or "
                "more from six runs on, and the whole range at a lower confidence with fewer (each point's tooltip "
                "gives its level, as the table and the JSON's ci_level do); its whisker spans the slowest to the fastest run; a line "
                "breaks where a page size was not measured.";
    }
    if (!drawing.mapsLeftOut.empty()) {
        note += " Left out: the heat map of " + JoinTexts(drawing.mapsLeftOut) + ", of more than " +
                std::to_string(kMostHeatMapCells) + " page sizes by page counts, more than a picture can show; "
                "compare --by page_size or pages_per_request compares them.";
    }
    if (!drawing.maps.empty()) {
        note += " Heat maps: each cell is the median of its runs; blank cells were not measured (left out of the "
                "plan, or no run succeeded); ";
        note += "hollow cells are noisy or unsettled; ";
        note += style.race.empty() ? "the fastest median is outlined where the runs set its interval above every "
                                     "other cell's."
                                   : "best's winner is outlined; dashed, those shown equal to it within the "
                                     "tolerance; dotted, those still undecided when the race stopped; hatched, the "
                                     "dropped (the round each left in its tooltip).";
    }
    return note;
}

// "Throughput" as a title goes on: "zuzuzavev throughput".
std::string Lowered(const std::string& text) {
    if (text.empty() || text[0] < 'A' || text[0] > 'Z') return text;
    return static_cast<char>(text[0] - 'A' + 'a') + text.substr(1);
}

// Below the MB/s, the latency of runs that hold it: p50 solid and p99
// dashed, each line a workload's; none when no measured run has one.
// results[2] keep the lines' points; returns the height used.
double DrawLatencyLines(const std::vector<RunRecord>& runs, bool manyFileSizes, const ChartStyle& style, double top,
                        std::string* svg, std::vector<PointResult> results[2]) {
    std::vector<Series> series;
    std::map<std::string, size_t> linesOfColour;
    const char* const metrics[] = {"p50", "p99"};
    for (int k = 0; k < 2; ++k) {
        std::vector<RunRecord> traced;
        for (const RunRecord& run : runs) {
            if (run.warmup || !run.ok || !run.latency.measured) continue;
            traced.push_back(run);
            traced.back().mbPerS = run.latency.*LatencyOfMetric(metrics[k]);
        }
        results[k] = GroupByPoint(std::move(traced));
        SortPoints(&results[k]);
        for (Series line : PlanDrawing(results[k], manyFileSizes).series) {
            line.label += " " + std::string(metrics[k]);
            line.variant = linesOfColour[line.colour]++;
            series.push_back(line);
        }
    }
    if (series.empty()) return 0;
    ChartStyle latency = style;
    latency.unit = "latency us";
    latency.race.clear();
    return DrawLines(series, latency, top, svg) + 10;
}

std::string RunsText(const RunsDescription& about) {
    return about.fewestRuns == about.mostRuns
               ? std::to_string(about.mostRuns) + (about.mostRuns == 1 ? " measured run" : " measured runs")
               : std::to_string(about.fewestRuns) + " to " + std::to_string(about.mostRuns) + " measured runs";
}

std::string TitleText(const RunsDescription& about, const std::string& unit) {
    std::string title = "zuzuzavev " + Lowered(QuantityOf(unit));
    if (!about.hosts.empty()) title += " on " + JoinTexts(about.hosts);
    if (!about.filesystems.empty()) title += " (" + JoinTexts(about.filesystems) + ")";
    return title + ", file size " + JoinSizes(about.fileSizes);
}

// The document around the body: its size, title, style and headings.
std::string Document(const RunsDescription& about, const std::string& unit, double width, double height,
                     const std::string& body) {
    const std::string title = TitleText(about, unit);
    std::string subtitle = RunsText(about) + " per point";
    if (!about.firstUtc.empty()) subtitle += ", " + about.firstUtc.substr(0, 10);
    subtitle += "; " + JoinTexts(about.oses);

    std::string svg = ChartOpening(width, height, title);
    svg += TextElement(20, 46, subtitle, "class=\"subtitle\"");
    return svg + body + "</svg>\n";
}

}  // namespace

std::string QuantityOf(const std::string& unit) {
    if (unit == "MB/s") return "Throughput";
    if (unit.rfind("latency", 0) == 0) return "Latency";
    if (unit == "IOPS") return "Requests per second";
    const size_t space = unit.find(' ');
    return space == std::string::npos ? unit : unit.substr(0, space) + " latency";
}

std::string ChartOpening(double width, double height, const std::string& title) {
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\"" + Attribute("width", Format("%.0f", width)) +
           Attribute("height", Format("%.0f", height)) +
           Attribute("viewBox", "0 0 " + Format("%.0f", width) + " " + Format("%.0f", height)) +
           " font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<title>" + XmlText(title) + "</title>\n";
    svg += "<style>.heading{font-size:14px;font-weight:bold}.title{font-size:18px;font-weight:bold}"
           ".footnote{font-size:11px;fill:#444444}.grid{stroke:#e4e4e4}.frame{fill:none;stroke:#888888}"
           ".whisker{stroke-width:1;fill:none}.ci{stroke-width:4;fill:none}.line{stroke-width:2}"
           ".runs{font-size:9px}.blank{fill:none;stroke:#dddddd;stroke-dasharray:3 3}"
           ".best,.winner{fill:none;stroke:#000000;stroke-width:3}"
           ".equal{fill:none;stroke:#000000;stroke-width:2;stroke-dasharray:5 3}"
           ".undecided{fill:none;stroke:#000000;stroke-width:2;stroke-dasharray:1.5 2.5}"
           "</style>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += TextElement(20, 28, title, "class=\"title\"");
    return svg;
}

bool HasData(const PointResult& result) {
    // A value that is not a finite number (from elsewhere than a CSV, whose
    // reader bounds them) has no place on an axis: its point is not drawn.
    const Summary& s = result.summary;
    return s.count > 0 && std::isfinite(s.median) && std::isfinite(s.min) && std::isfinite(s.max) &&
           std::isfinite(s.ciLow) && std::isfinite(s.ciHigh);
}

std::string WorkloadColour(const std::string& workload) {
    // Okabe and Ito's eight colours (yellow left out: too pale on white),
    // then three of Tol's muted ones; related workloads get related hues.
    static const struct {
        const char* workload;
        const char* colour;
    } kColours[] = {
        {"read", "#0072b2"},          {"read-unbuffered", "#56b4e9"},     {"write", "#d55e00"},
        {"write-unbuffered", "#e69f00"}, {"write-through", "#cc79a7"},    {"random-read", "#009e73"},
        {"random-read-history", "#000000"}, {"read-write", "#882255"},   {"scatter", "#332288"},
        {"gather", "#999933"},
    };
    for (const auto& known : kColours) {
        if (workload == known.workload) return known.colour;
    }
    return "#777777";
}

std::string PointTitle(const PointResult& result, const ChartStyle& style) {
    const Summary& s = result.summary;
    std::string title = PointLabel(result.point) + ": median " + Throughput(s.median) + " " + style.unit + ", min " +
                        Throughput(s.min) + ", max " + Throughput(s.max) + ", " + std::to_string(s.count) +
                        (s.count == 1 ? " run" : " runs");
    if (s.count > 1) {
        title += "; the median's " + LevelText(s.ciLevel) + " interval " +
                 Throughput(s.ciLow) + "-" + Throughput(s.ciHigh);
    }
    for (const std::vector<Point>* marked : {&style.unsettled, &style.noisy}) {
        const auto same = std::equal_range(marked->begin(), marked->end(), result.point);
        const char* mark = marked == &style.unsettled ? "; unsettled" : "; noisy";
        for (auto it = same.first; it != same.second; ++it) title += mark;
    }
    if (const RaceMark* mark = MarkOf(result.point, style)) {
        if (mark->role == RaceRole::Winner) title += "; best's winner";
        if (mark->role == RaceRole::Equal) title += "; equal to the winner within the tolerance";
        if (mark->role == RaceRole::Undecided) title += "; still in the race, undecided";
        if (mark->role == RaceRole::Dropped) title += "; dropped in round " + std::to_string(mark->droppedInRound);
    }
    return title;
}

// The style's points are sorted (SortedStyle, as ChartOfPoints gives the
// parts), so that every point of a chart finds its marks by a binary
// search: a chart of many points is not a search of them all for each.
bool IsHollow(const Point& point, const ChartStyle& style) {
    return std::binary_search(style.unsettled.begin(), style.unsettled.end(), point) ||
           std::binary_search(style.noisy.begin(), style.noisy.end(), point);
}

const RaceMark* MarkOf(const Point& point, const ChartStyle& style) {
    const auto found = std::lower_bound(style.race.begin(), style.race.end(), point,
                                        [](const RaceMark& mark, const Point& p) { return mark.point < p; });
    return found != style.race.end() && found->point == point ? &*found : nullptr;
}

std::string PointData(const Point& point) {
    return Attribute("data-page-size", std::to_string(point.pageSize)) +
           Attribute("data-pages", std::to_string(point.pagesPerRequest));
}

namespace {

// Whether a chart of style draws the latency's panel, for which it needs
// the runs as well as their points.
bool DrawsLatency(const ChartStyle& style) { return style.latencyPanel && style.unit == "MB/s"; }

// The style with its points sorted, for IsHollow, MarkOf and PointTitle;
// a point's first mark in the race stays its first.
ChartStyle SortedStyle(ChartStyle style) {
    std::sort(style.unsettled.begin(), style.unsettled.end());
    std::sort(style.noisy.begin(), style.noisy.end());
    std::stable_sort(style.race.begin(), style.race.end(),
                     [](const RaceMark& a, const RaceMark& b) { return a.point < b.point; });
    return style;
}

// The chart of the runs about describes, grouped by point in results; runs
// are the same runs, for the latency's panel (null where it is not drawn).
std::string ChartOfPoints(const RunsDescription& about, std::vector<PointResult> results,
                          const std::vector<RunRecord>* runs, const ChartStyle& given) {
    const ChartStyle style = SortedStyle(given);
    // The same runs make the same picture in whatever order they come: from
    // a sweep in memory or from its CSV.
    SortPoints(&results);
    Drawing drawing = PlanDrawing(results, about.fileSizes.size() > 1);
    if (!style.heatMaps) drawing.maps.clear();

    std::string body;
    double y = 62;
    double width = std::max(kNarrowestCanvas, 20 + TextWidth(TitleText(about, style.unit), 18) + 20);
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
    if (anyLine) {
        y += DrawLines(drawing.series, style, y, &body) + 10;
        width = kChartWidth;
    }
    // Kept alive while the latency's lines point into them.
    std::vector<PointResult> latencies[2];
    double latencyHeight = 0;
    if (anyLine && DrawsLatency(style) && runs != nullptr) {
        latencyHeight = DrawLatencyLines(*runs, about.fileSizes.size() > 1, style, y, &body, latencies);
        y += latencyHeight;
    }
    y += DrawHeatMaps(drawing.maps, style, y, &body, &width);

    std::string note = FootnoteText(about, RunsText(about), anyLine, drawing, style);
    if (latencyHeight > 0) {
        note += " Latency: the median over the runs of each run's p50 (solid) and p99 (dashed) in microseconds, from "
                "the runs' traces, with their interval and range as above; lower is better.";
    }
    for (const std::string& line : Wrap(note, static_cast<size_t>((width - 40) / 6))) {
        body += TextElement(20, y + 14, line, "class=\"footnote\"");
        y += 15;
    }
    return Document(about, style.unit, width, y + 16, body);
}

}  // namespace

std::string ChartSvg(const std::vector<RunRecord>& runs, const ChartStyle& style) {
    return ChartOfPoints(DescribeRuns(runs), GroupByPoint(runs), &runs, style);
}

std::string ChartSvg(std::vector<RunRecord>&& runs, const ChartStyle& style) {
    if (DrawsLatency(style)) return ChartSvg(static_cast<const std::vector<RunRecord>&>(runs), style);
    const RunsDescription about = DescribeRuns(runs);
    return ChartOfPoints(about, GroupByPoint(std::move(runs)), nullptr, style);
}

bool WriteChartFile(const std::string& path, const std::vector<RunRecord>& runs, std::string* error,
                    const ChartStyle& style) {
    return WriteWholeFile(path, ChartSvg(runs, style), error);
}

}  // namespace sweep
