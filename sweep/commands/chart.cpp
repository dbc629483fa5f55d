/*
 * Draws one SVG chart, either from a sweep's CSV of runs or from program traces given with
 * --over-time or --latency. AddChartCommand declares the options, and its read callback checks
 * that exactly one of these sources was given before handing a ChartOptions to RunChart. RunChart
 * sends traces to RunTraceChart; otherwise it reads the CSV, groups the rows by point, marks the
 * noisy points and writes the chart. Problems with the inputs or outputs return kExitUsage, a
 * failed write returns 1, and success returns 0.
 */
#include "commands/chart.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>
#include <string>
#include <utility>
#include <vector>

#include "commands/option_groups.h"
#include "commands/session.h"
#include "commands/subcommand.h"
#include "output/chart.h"
#include "output/comparison.h"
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
    // Each trace is named "the trace" so that OutputsProblem can refuse an -o path that is also
    // one of the inputs.
    std::vector<NamedPath> inputs;
    for (const std::string& path : paths) inputs.push_back({"the trace", path});
    std::string error = OutputsProblem({{"-o", options.svgPath}}, inputs);
    std::vector<TraceSeries> traces;
    // Reading stops at the first error, so later traces are not read and the first problem is the
    // one reported.
    for (size_t k = 0; k < paths.size() && error.empty(); ++k) {
        TraceSeries trace;
        if (ReadTraceFile(paths[k], &trace, &error)) traces.push_back(trace);
    }
    if (!error.empty()) {
        Console(true).Error(error);
        return kExitUsage;
    }
    const std::string svg = latency ? LatencySvg(traces) : OverTimeSvg(traces, options.yScale);
    if (!WriteWholeFile(options.svgPath, svg, &error)) {
        Console(true).Error(error);
        return 1;
    }
    return 0;
}

}  // namespace

// The options live in a shared_ptr because the read callback captures it and reads the parsed
// values after this function has returned.
Subcommand AddChartCommand(CLI::App& app) {
    const auto options = std::make_shared<ChartOptions>();
    CLI::App* chart = app.add_subcommand("chart", "Draw the runs of a --csv file as a chart (SVG).");
    chart->add_option("CSV", options->csvPath, "The --csv file of a sweep (not with --over-time or --latency).")
        ->type_name("FILE");
    chart->add_option("--over-time", options->traces,
                      "Draw MB/s over the run's time from these traces of the program (ZUZUZAVEV_TRACE) "
                      "instead of a CSV.")
        ->type_name("TRACE")
        ->expected(0, -1);  // none given is named in a message of its own, not a missing -o
    chart->add_option("--latency", options->latencyTraces,
                      "Draw the latency of requests by percentile from these traces of the program instead of a CSV.")
        ->type_name("TRACE")
        ->expected(0, -1);  // none given is named in a message of its own, not a missing -o
    chart->add_option("-o,--output", options->svgPath, "The SVG file to write.")->type_name("FILE")->required();
    AddYScale(chart, &options->yScale);
    AddMetric(chart, &options->metric, "What a CSV's chart draws: mbps (MB/s) or iops (requests per second).");
    chart->footer(
        "Examples:\n"
        "  zuzuzavev-sweep chart r.csv -o r.svg\n"
        "  zuzuzavev-sweep chart r.csv -o r.svg --linear-y\n"
        "  zuzuzavev-sweep chart r.csv -o iops.svg --metric iops\n"
        "  zuzuzavev-sweep chart --over-time write.trace.json -o write.svg\n"
        "  zuzuzavev-sweep chart --latency a.trace.json b.trace.json -o latency.svg");
    Subcommand command;
    command.app = chart;
    command.usage = "chart CSV -o FILE.svg";
    // The read callback works on a copy, so the parsed options stay untouched until every check
    // passes and the copy is stored in *line.
    command.read = [options, chart](CommandLine* line) {
        ChartOptions c = *options;
        // Empty names are removed first, so a bare --over-time counts as naming no trace.
        for (auto* traces : {&c.traces, &c.latencyTraces}) {
            traces->erase(std::remove(traces->begin(), traces->end(), std::string()), traces->end());
        }
        for (const char* option : {"--over-time", "--latency"}) {
            // The third character tells the two options apart: "--over-time"[2] is 'o', which
            // selects the traces, and "--latency"[2] is 'l', which selects latencyTraces.
            const bool none = (option[2] == 'o' ? c.traces : c.latencyTraces).empty();
            if (chart->count(option) > 0 && none) {
                return std::string(option) + " names no trace: give the traces to draw, as in chart " + option +
                       " a.trace.json -o chart.svg";
            }
        }
        // Exactly one source is accepted. For example, r.csv together with --over-time a.json
        // gives 2 and is refused, and giving nothing gives 0 and is also refused.
        const int sources = (c.csvPath.empty() ? 0 : 1) + (c.traces.empty() ? 0 : 1) + (c.latencyTraces.empty() ? 0 : 1);
        if (sources != 1) return std::string("chart draws one of a CSV file, --over-time or --latency with traces");
        if (IsLatencyMetric(NameOf(c.metric))) {
            return std::string("--metric: chart draws mbps or iops; the latency of traces is drawn with --latency");
        }
        // chart->count reports whether --metric was actually typed; its default alone does not
        // trigger this refusal.
        if (chart->count("--metric") > 0 && c.csvPath.empty()) return std::string("--metric goes with a CSV");
        *line = c;
        return std::string();
    };
    return command;
}

int RunChart(const ChartOptions& options) {
    // Trace charts take precedence here, though the read callback already allows only one source.
    if (!options.traces.empty()) return RunTraceChart(options, options.traces, false);
    if (!options.latencyTraces.empty()) return RunTraceChart(options, options.latencyTraces, true);
    std::string error = OutputsProblem({{"-o", options.svgPath}}, {{"the CSV", options.csvPath}});
    RunsCsv csv;
    if (error.empty() && !ReadRunsCsvFile(options.csvPath, &csv, &error)) {
        error = UnreadableCsvText(options.csvPath, error,
                                  "draw it with --over-time or --latency, as in chart --over-time " + options.csvPath +
                                      " -o " + options.svgPath);
    }
    if (error.empty() && csv.runs.empty()) error = options.csvPath + " holds no runs: there is nothing to draw";
    // Once the CSV is read, -o is checked again, this time against the names NamedByRows takes
    // from its runs.
    if (error.empty()) error = OutputsProblem({{"-o", options.svgPath}}, NamedByRows({{options.csvPath, &csv.runs}}, ""));
    if (!error.empty()) {
        Console(true).Error(error);
        return kExitUsage;
    }
    ChartStyle style;
    style.yScale = options.yScale;
    style.unit = MetricUnit(NameOf(options.metric));
    std::vector<RunRecord> runs;
    RunsOfMetric(std::move(csv.runs), NameOf(options.metric), options.csvPath, &runs, &error);
    // The CSV does not say which --max-cv the sweep had: its default judges,
    // as run --svg of a sweep with it would.
    const std::vector<RunRecord> rows = RowsOfPoints(std::move(runs));
    // Each point's spread is judged separately, and every noisy point is added to the style so the
    // chart can mark it.
    for (PointResult& result : GroupByPoint(rows)) {
        JudgeSpread(&result, 0, RunOptions().maxCv);
        if (result.noisy) style.noisy.push_back(result.point);
    }
    if (!WriteChartFile(options.svgPath, rows, &error, style)) {
        Console(true).Error(error);
        return 1;
    }
    return 0;
}

}  // namespace sweep
