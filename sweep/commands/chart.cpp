#include "commands/chart.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>
#include <string>
#include <vector>

#include "output/chart.h"
#include "output/point_results.h"
#include "output/ranks.h"
#include "output/results.h"

namespace sweep {

namespace {

// The chart of the traces at paths (over time, or latency), written to the
// SVG file.
int RunTraceChart(const ChartOptions& options, const std::vector<std::string>& paths, bool latency) {
    std::vector<TraceSeries> traces;
    for (const std::string& path : paths) {
        TraceSeries trace;
        std::string error;
        if (!ReadTraceFile(path, &trace, &error)) {
            std::cerr << "zuzuzavev-sweep: " << error << "\n";
            return 2;
        }
        traces.push_back(trace);
    }
    std::ofstream out(options.svgPath, std::ios::binary | std::ios::trunc);
    if (out) out << (latency ? LatencySvg(traces) : OverTimeSvg(traces, options.yScale));
    out.close();
    if (!out) {
        std::error_code ignored;
        std::filesystem::remove(options.svgPath, ignored);
        std::cerr << "zuzuzavev-sweep: cannot write " << options.svgPath << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int RunChart(const ChartOptions& options) {
    if (!options.traces.empty()) return RunTraceChart(options, options.traces, false);
    if (!options.latencyTraces.empty()) return RunTraceChart(options, options.latencyTraces, true);
    std::vector<RunRecord> runs;
    size_t wholeBytes = 0;
    std::string error;
    if (!ReadRunsCsvFile(options.csvPath, &runs, &wholeBytes, &error)) {
        std::cerr << "zuzuzavev-sweep: " << error << "\n";
        return 2;
    }
    ChartStyle style;
    style.yScale = options.yScale;
    // The CSV does not say which --max-cv the sweep had: its default judges,
    // as run --svg of a sweep with it would.
    const std::vector<RunRecord> rows = RowsOfPoints(runs);
    for (PointResult& result : GroupByPoint(rows)) {
        JudgeSpread(&result, 0, RunOptions().maxCv);
        if (result.noisy) style.noisy.push_back(result.point);
    }
    if (!WriteChartFile(options.svgPath, rows, &error, style)) {
        std::cerr << "zuzuzavev-sweep: " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace sweep
