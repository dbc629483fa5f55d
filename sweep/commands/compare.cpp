/*
 * Compares the medians of one metric, either between two sweep CSVs point by point or between the
 * points of one CSV that differ only in the --by setting. AddCompareCommand declares the options,
 * and its read callback enforces which combinations of A, B, --by and --baseline are allowed.
 * RunCompare checks the outputs against the inputs, reads each CSV into runs of the chosen metric,
 * calls CompareRuns or CompareBy, prints the report and optionally writes the table as CSV. A
 * comparison that finds no common point is reported last and returns 1.
 */
#include "commands/compare.h"

#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>
#include <string>
#include <utility>
#include <vector>

#include "commands/option_groups.h"
#include "commands/session.h"
#include "commands/subcommand.h"
#include "output/comparison.h"
#include "output/output_check.h"
#include "output/ranks.h"
#include "output/results.h"

namespace sweep {

namespace {

// --by: a setting by its column's name, or by its option's where that
// differs (page_size or pagesize).
void AddBy(CLI::App* compare, Setting* by) {
    // Each pair links a spelling to the setting's enum value, stored as an int so that Choice can
    // map either spelling onto the same Setting.
    std::vector<std::pair<std::string, int>> names;
    for (Setting setting : {Setting::File, Setting::Program, Setting::Workload, Setting::Cache, Setting::PageSize,
                            Setting::PagesPerRequest, Setting::FileSize}) {
        names.emplace_back(NameOf(setting), static_cast<int>(setting));
    }
    // These alternate spellings map to the same settings as page_size, pages_per_request and
    // file_size, so --by pagesize and --by page_size mean the same thing.
    names.emplace_back("pagesize", static_cast<int>(Setting::PageSize));
    names.emplace_back("numpages", static_cast<int>(Setting::PagesPerRequest));
    names.emplace_back("filesize", static_cast<int>(Setting::FileSize));
    compare->add_option("--by", *by,
                        "Compare the points of one sweep that differ only in this setting: file, program, workload, "
                        "cache, page_size, pages_per_request or file_size (or as their options are spelled: "
                        "pagesize, numpages, filesize); the runs of a round are paired.")
        ->type_name("SETTING")
        ->transform(Choice(names));
}

}  // namespace

// The options are held in a shared_ptr because the read callback captures it and reads them after
// parsing.
Subcommand AddCompareCommand(CLI::App& app) {
    const auto options = std::make_shared<CompareOptions>();
    CLI::App* compare = app.add_subcommand(
        "compare", "Compare two sweeps point by point, or the points of one sweep that differ in one setting (--by): "
                   "the ratio of the medians B/A, its CI and a verdict adjusted for the number of points.");
    compare->add_option("A", options->a, "The --csv file of the first sweep (with --by, of the one sweep).")
        ->type_name("FILE")
        ->required();
    compare->add_option("B", options->b, "The --csv file of the second sweep (not with --by).")->type_name("FILE");
    AddBy(compare, &options->by);
    compare->add_option("--baseline", options->baseline, "With --by: the value side A has (default: the first).")
        ->type_name("VALUE");
    AddConfidence(compare, &options->confidencePercent,
                  "Confidence of each interval, and of the verdicts over all points together.");
    AddMetric(compare, &options->metric,
              "What is compared: mbps (MB/s) or iops (requests per second), higher is better; or a latency of the "
              "runs of sweeps made with --latency: p50, p99 or max (us, lower is better; the verdicts say higher or "
              "lower latency).");
    compare->add_option("--csv", options->csvPath, "Write the table of the comparison to this file.")
        ->type_name("FILE");
    AddSeed(compare, &options->seed, "Accepted for scripts of earlier versions, whose intervals resampled; changes nothing.");
    compare->footer(
        "Examples:\n"
        "  zuzuzavev-sweep compare before.csv after.csv\n"
        "  zuzuzavev-sweep compare ext4.csv xfs.csv --csv ratios.csv\n"
        "  zuzuzavev-sweep compare r.csv --by page_size --baseline 8k\n"
        "  zuzuzavev-sweep compare before.csv after.csv --metric p99");
    Subcommand command;
    command.app = compare;
    command.usage = "compare A.csv B.csv [OPTIONS]\n       zuzuzavev-sweep compare RUNS.csv --by SETTING [OPTIONS]";
    command.read = [options, compare](CommandLine* line) {
        CompareOptions c = *options;
        // Whether --by is in use depends on whether it was typed, not on its value, since
        // options->by always holds some setting.
        c.bySetting = compare->count("--by") > 0;
        // With --by there must be one CSV, and without --by there must be two. --baseline is only
        // accepted together with --by.
        if (c.bySetting && !c.b.empty()) return std::string("--by compares the points of one sweep: give one CSV");
        if (!c.bySetting && c.b.empty()) return std::string("compare needs two CSVs, or one with --by");
        if (!c.bySetting && compare->count("--baseline") > 0) return std::string("--baseline goes with --by");
        *line = c;
        return std::string();
    };
    return command;
}

int RunCompare(const CompareOptions& options) {
    const bool bySetting = options.bySetting;
    const std::string metric = NameOf(options.metric);
    const std::string by = NameOf(options.by);
    std::vector<RunRecord> runs[2];
    const std::string* paths[2] = {&options.a, &options.b};
    // A and B are both named so that --csv cannot overwrite either input. When B is empty under
    // --by, it names nothing.
    std::string problem = OutputsProblem({{"--csv", options.csvPath}}, {{"A", options.a}, {"B", options.b}});
    // Giving the same file twice would compare a sweep with itself, so two paths that point to one
    // file are refused.
    if (problem.empty() && !bySetting && SameFile(options.a, options.b)) {
        problem = "A " + options.a + " and B " + options.b + " are one file: a sweep compared with itself differs in "
                  "nothing; give the CSVs of two sweeps, or one with --by";
    }
    // Under --by only side 0 is read. The loop stops at the first problem, so the second CSV is
    // never read if the first one fails.
    for (int side = 0; side < (bySetting ? 1 : 2) && problem.empty(); ++side) {
        RunsCsv csv;
        if (ReadRunsCsvFile(*paths[side], &csv, &problem)) {
            // Once the CSV has been read, --csv is checked again against the names NamedByRows
            // takes from its rows.
            problem = OutputsProblem({{"--csv", options.csvPath}}, NamedByRows({{*paths[side], &csv.runs}}, ""));
        } else {
            problem = UnreadableCsvText(*paths[side], problem, "compare takes the --csv files of sweeps");
        }
        if (problem.empty()) {
            // The rows are grouped by point before RunsOfMetric keeps the chosen metric, and the
            // result goes into runs[side].
            RunsOfMetric(RowsOfPoints(std::move(csv.runs)), metric, *paths[side], &runs[side], &problem);
        }
    }
    if (!problem.empty()) {
        Console(true).Error(problem);
        return kExitUsage;
    }
    CompareSettings settings;
    // The percentage is turned into a fraction here, so --confidence 95 becomes 0.95.
    settings.confidence = options.confidencePercent / 100;
    settings.metric = metric;
    Comparison comparison;
    if (!bySetting) {
        comparison = CompareRuns(runs[0], runs[1], settings);
    } else {
        std::string error;
        if (!CompareBy(runs[0], by, options.baseline, settings, &comparison, &error)) {
            Console(true).Error(error);
            return kExitUsage;
        }
    }
    // With the table's CSV on standard output, the text goes to standard
    // error, so that the CSV is whole.
    PrintText(ComparisonText(comparison, options.a, options.b), IsStandardOutput(options.csvPath));
    std::string error;
    // A --csv file that cannot be written returns kExitSomeFailed, and the printed report still
    // stands.
    if (!options.csvPath.empty() && !WriteWholeFile(options.csvPath, ComparisonCsv(comparison), &error)) {
        Console(true).Error(error);
        return kExitSomeFailed;
    }
    // An empty comparison is reported only after the text and CSV have been written, and it
    // returns 1 rather than kExitUsage.
    if (comparison.points.empty()) {
        Console(true).Error(std::string("no point to compare: ") +
                            (bySetting ? "no two points differ only in " + by : "the two CSVs have no point in common"));
        return 1;
    }
    return 0;
}

}  // namespace sweep
