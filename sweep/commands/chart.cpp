#include "commands/chart.h"

#include <iostream>
#include <string>
#include <vector>

#include "output/chart.h"
#include "output/output_check.h"
#include "output/point_results.h"
#include "output/ranks.h"
#include "output/results.h"

namespace sweep {

int RunChart(const ChartOptions& options) {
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
