#include "commands/chart.h"

#include <iostream>
#include <string>
#include <vector>

#include "output/chart.h"
#include "output/ranks.h"
#include "output/results.h"

namespace sweep {

int RunChart(const ChartOptions& options) {
    std::vector<RunRecord> runs;
    size_t wholeBytes = 0;
    std::string error;
    if (!ReadRunsCsvFile(options.csvPath, &runs, &wholeBytes, &error)) {
        std::cerr << "zuzuzavev-sweep: " << error << "\n";
        return 2;
    }
    if (!WriteChartFile(options.svgPath, RowsOfPoints(runs), &error)) {
        std::cerr << "zuzuzavev-sweep: " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace sweep
