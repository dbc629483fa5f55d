#include "commands/compare.h"

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "output/comparison.h"
#include "output/ranks.h"
#include "output/results.h"

namespace sweep {

int RunCompare(const CompareOptions& options) {
    const bool bySetting = !options.by.empty();
    std::vector<RunRecord> runs[2];
    const std::string* paths[2] = {&options.a, &options.b};
    for (int side = 0; side < (bySetting ? 1 : 2); ++side) {
        size_t wholeBytes = 0;
        std::string error;
        if (!ReadRunsCsvFile(*paths[side], &runs[side], &wholeBytes, &error)) {
            std::cerr << "zuzuzavev-sweep: " << error << "\n";
            return 2;
        }
    }
    CompareSettings settings;
    settings.seed = options.seed;
    settings.confidence = options.confidencePercent / 100;
    Comparison comparison;
    if (!bySetting) {
        comparison = CompareRuns(RowsOfPoints(runs[0]), RowsOfPoints(runs[1]), settings);
    } else {
        std::string error;
        if (!CompareBy(RowsOfPoints(runs[0]), options.by, options.baseline, settings, &comparison, &error)) {
            std::cerr << "zuzuzavev-sweep: " << error << "\n";
            return 2;
        }
    }
    std::cout << ComparisonText(comparison, options.a, options.b) << std::flush;
    if (!options.csvPath.empty()) {
        std::ofstream out(options.csvPath, std::ios::binary | std::ios::trunc);
        if (out) out << ComparisonCsv(comparison);
        out.close();
        if (!out) {
            std::cerr << "zuzuzavev-sweep: cannot write " << options.csvPath << "\n";
            return 1;
        }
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
