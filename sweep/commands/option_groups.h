// The options that several subcommands share, each group declared by one
// function and each value checked in one place: the grid, the test file,
// the outputs, the seed, the chart's axis, the confidence and the metric.
// Knows nothing of what the subcommands then do with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "plan/options.h"

namespace sweep {

// How a subcommand takes the grid: as lists, each a dimension (run), or as
// one workload and one file size to search the page sizes of (best).
enum class GridShape { Lists, Search };

// The grid as given on the command line, read by ReadGrid once parsed.
struct GridArguments {
    std::vector<std::string> files;
    std::vector<std::string> programs;
    std::string workloads = "read";
    std::string pageSizes = "8k";
    std::string pages = "64";
    std::string fileSizes = "256m";
    std::string caches = "cold";
};

// FILE, --program, --workload, --pagesize, --numpages, --filesize and
// --cache.
void AddGridOptions(CLI::App* app, GridShape shape, GridArguments* arguments);

// The grid's lists read and checked; the first error's message, or empty.
// Page sizes and pages per request are read only where app counts them, or
// for lists (the search has its own defaults).
std::string ReadGrid(const CLI::App& app, GridShape shape, const GridArguments& arguments, GridOptions* grid);

// --run-timeout, --overwrite, --block-device, --keep-file.
void AddTestFileOptions(CLI::App* app, TestFileOptions* options);

// --csv, --json, --svg, --html, --overwrite-results, --log-y and --linear-y, with
// what the JSON and the chart of this subcommand hold.
void AddOutputOptions(CLI::App* app, OutputOptions* options, const std::string& json, const std::string& svg);

// --dry-run, with what it prints, and --quiet.
void AddDryRunAndQuiet(CLI::App* app, SweepOptions* options, const std::string& dryRun);

// --log-y and --linear-y: the chart's y axis as asked, else logarithmic
// when the values span more than ten times.
void AddYScale(CLI::App* app, YScale* scale);

// --seed, with what it does for this subcommand.
void AddSeed(CLI::App* app, uint64_t* seed, const std::string& description);

// --confidence: a percentage above 50 and below 100.
void AddConfidence(CLI::App* app, double* percent, const std::string& description);

// --metric: mbps, iops, p50, p99 or max.
void AddMetric(CLI::App* app, Metric* metric, const std::string& description);

// A choice among names, each the text of a value of the option's type
// (several names may give one value): the name given becomes the value's
// number, which CLI11 reads into the enum; an unknown name is refused with
// the known ones and the nearest of them.
CLI::Validator Choice(const std::vector<std::pair<std::string, int>>& names);

// A whole number from least to most, written as digits only: without this
// check a value too large for its type would wrap or be clamped, and a
// sign or an exponent be read as some other number.
CLI::Validator WholeNumber(uint64_t least, uint64_t most);

// A finite decimal number: no "inf", "nan" or hexadecimal.
CLI::Validator DecimalNumber();

// A time in seconds: a finite decimal number from 0 to kMostSeconds, so
// that no clock or sum of times it enters can overflow.
CLI::Validator Seconds();

constexpr uint64_t kMostCount = static_cast<uint64_t>(kMostRuns);

}  // namespace sweep
