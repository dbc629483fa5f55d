#include "commands/chart.h"

#include <iostream>
#include <string>
#include <vector>

#include "output/chart.h"
#include "output/output_check.h"
#include "output/point_results.h"
#include "output/ranks.h"
#include "output/results.h"
#include "output/trace_series.h"

namespace sweep {

namespace {

// The chart of the traces at paths (over time, or latency), written whole
// to the SVG file.
int RunTraceChart(const ChartOptions& options, const std::vector<std::string>& paths, bool latency) {
    std::vector<NamedPath> inputs;
    for (const std::string& path : paths) inputs.push_back({"the trace", path});
    std::string error = OutputsProblem({{"-o", options.svgPath}}, inputs);
    std::vector<TraceSeries> traces;
    for (size_t k = 0; k < paths.size() && error.empty(); ++k) {
        TraceSeries trace;
        if (ReadTraceFile(paths[k], &trace, &error)) traces.push_back(trace);
    }
    if (!error.empty()) {
        std::cerr << "zuzuzavev-sweep: " << error << "\n";
        return kExitUsage;
    }
    const std::string svg = latency ? LatencySvg(traces) : OverTimeSvg(traces, options.yScale);
    if (!WriteWholeFile(options.svgPath, svg, &error)) {
        std::cerr << "zuzuzavev-sweep: " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int RunChart(const ChartOptions& options) {
    if (!options.traces.empty()) return RunTraceChart(options, options.traces, false);
    if (!options.latencyTraces.empty()) return RunTraceChart(options, options.latencyTraces, true);
    std::string error = OutputsProblem({{"-o", options.svgPath}}, {{"the CSV", options.csvPath}});
    RunsCsv csv;
    if (error.empty()) ReadRunsCsvFile(options.csvPath, &csv, &error);
    if (error.empty() && csv.runs.empty()) error = options.csvPath + " holds no runs: there is nothing to draw";
    if (!error.empty()) {
        std::cerr << "zuzuzavev-sweep: " << error << "\n";
        return kExitUsage;
    }
    const std::vector<RunRecord>& runs = csv.runs;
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
