#include "commands/compare.h"

#include <iostream>
#include <string>
#include <vector>

#include "output/comparison.h"
#include "output/output_check.h"
#include "output/ranks.h"
#include "output/results.h"

namespace sweep {

int RunCompare(const CompareOptions& options) {
    const bool bySetting = !options.by.empty();
    std::vector<RunRecord> runs[2];
    const std::string* paths[2] = {&options.a, &options.b};
    std::string problem = OutputsProblem({{"--csv", options.csvPath}}, {{"A", options.a}, {"B", options.b}});
    for (int side = 0; side < (bySetting ? 1 : 2) && problem.empty(); ++side) {
        RunsCsv csv;
        if (ReadRunsCsvFile(*paths[side], &csv, &problem)) {
            RunsOfMetric(RowsOfPoints(csv.runs), options.metric, *paths[side], &runs[side], &problem);
        }
    }
    if (!problem.empty()) {
        std::cerr << "zuzuzavev-sweep: " << problem << "\n";
        return kExitUsage;
    }
    CompareSettings settings;
    settings.confidence = options.confidencePercent / 100;
    settings.metric = options.metric;
    Comparison comparison;
    if (!bySetting) {
        comparison = CompareRuns(runs[0], runs[1], settings);
    } else {
        std::string error;
        if (!CompareBy(runs[0], options.by, options.baseline, settings, &comparison, &error)) {
            std::cerr << "zuzuzavev-sweep: " << error << "\n";
            return 2;
        }
    }
    // With the table's CSV on standard output, the text goes to standard
    // error, so that the CSV is whole.
    (IsStandardOutput(options.csvPath) ? std::cerr : std::cout)
        << ComparisonText(comparison, options.a, options.b) << std::flush;
    std::string error;
    if (!options.csvPath.empty() && !WriteWholeFile(options.csvPath, ComparisonCsv(comparison), &error)) {
        std::cerr << "zuzuzavev-sweep: " << error << "\n";
        return kExitSomeFailed;
    }
    if (comparison.points.empty()) {
        std::cerr << "zuzuzavev-sweep: no point to compare: "
                  << (bySetting ? "no two points differ only in " + options.by
                                : "the two CSVs have no point in common")
                  << "\n";
        return 1;
    }
    return 0;
}

}  // namespace sweep
