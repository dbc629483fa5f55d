// The sweep's results drawn as one SVG picture, by the sweep itself: MB/s
// against page size (the median as a point, its confidence interval as a
// thick bar, a thin whisker from the slowest to the fastest run), a heat map
// of page size x pages per request for scatter and gather measured at
// several page counts, and a title and footnote that say what was measured,
// where and when. A workload has the same colour in every chart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/point_results.h"
#include "output/results.h"
#include "output/svg.h"
#include "output/trace_series.h"
#include "plan/options.h"

namespace sweep {

// A candidate's part in best's race, marked on its chart.
enum class RaceRole {
    Winner,
    Equal,      // left at the end, shown within the tolerance of the winner
    Undecided,  // left at the end, neither dropped nor shown equal
    Dropped,
    Failed,
};

struct RaceMark {
    Point point;
    RaceRole role = RaceRole::Undecided;
    int64_t droppedInRound = 0;
    std::string droppedBy;  // "noise bound" or "rank test"
};

// What the runs alone do not tell the chart.
struct ChartStyle {
    YScale yScale = YScale::Auto;
    std::vector<Point> unsettled;  // drawn hollow: more runs would not settle them
    std::vector<Point> noisy;      // drawn hollow too: their spread is too wide to trust
    std::vector<RaceMark> race;    // best's candidates; empty for run and chart
    // What the runs' mbPerS holds: "MB/s", or "IOPS" where each run's
    // requests per second were put in its place (chart --metric iops), or
    // a latency as MetricUnit names it ("p99 us"), lower being better.
    std::string unit = "MB/s";
    // Runs that hold their latency get a second chart below, of their p50
    // and p99 by page size; a page that draws those apart turns it off.
    bool latencyPanel = true;
    // Scatter and gather at several page counts get heat maps; their
    // outline marks the highest median, so not for a latency.
    bool heatMaps = true;
};

// What a chart of values in unit draws, for its title and heading:
// "Throughput", "Requests per second", "p99 latency".
std::string QuantityOf(const std::string& unit);

// The SVG document of runs (warm-ups and failed runs are kept out of the
// numbers, but a point with no successful run still has its blank cell);
// runs a caller is done with are grouped by point without a copy.
std::string ChartSvg(const std::vector<RunRecord>& runs, const ChartStyle& style = ChartStyle());
std::string ChartSvg(std::vector<RunRecord>&& runs, const ChartStyle& style = ChartStyle());

// Writes ChartSvg(runs, style) to path whole (WriteWholeFile), "-"
// standard output; false with the reason.
bool WriteChartFile(const std::string& path, const std::vector<RunRecord>& runs, std::string* error,
                    const ChartStyle& style = ChartStyle());

// The SVG document of MB/s over the run's time from the program's traces:
// one line per trace and direction (linear y unless yScale is Log).
std::string OverTimeSvg(const std::vector<TraceSeries>& traces, YScale yScale);

// The SVG document of the latency percentile curve of each trace and
// direction: percentiles spread by their nines (50, 90, 99, 99.9, 99.99)
// across, microseconds on a log axis up.
std::string LatencySvg(const std::vector<TraceSeries>& traces);

// The colour a workload is drawn in, in every chart: a colour-blind-safe
// palette, by the workload's name.
std::string WorkloadColour(const std::string& workload);

}  // namespace sweep
