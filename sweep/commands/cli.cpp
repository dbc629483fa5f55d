#include "commands/cli.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <iostream>
#include <memory>
#include <sstream>

#include <CLI/CLI.hpp>

#include "plan/plan.h"
#include "measure/system_info.h"
#include "output/comparison.h"
#include "plan/workloads.h"
#include "measure/world.h"
#include "output/svg.h"

namespace sweep {

namespace {

const char kName[] = "zuzuzavev-sweep";

// text wrapped to width columns, line by line: a line's indent starts each
// of its continuation lines too.
std::string WrapText(const std::string& text, size_t width) {
    std::string out;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t indent = std::min(line.find_first_not_of(' '), line.size());
        const std::string margin(indent, ' ');
        const std::vector<std::string> parts = Wrap(line.substr(indent), width > indent + 20 ? width - indent : 20);
        if (parts.empty()) out += "\n";
        for (const std::string& part : parts) out += margin + part + "\n";
    }
    if (!text.empty() && text.back() != '\n' && !out.empty()) out.pop_back();
    return out;
}

// CLI11's help, wrapped to the terminal (80 columns when it is not one):
// CLI11 itself writes each description on one line however long.
class WrappingFormatter : public CLI::Formatter {
public:
    explicit WrappingFormatter(size_t width) : width_(std::max<size_t>(width, 60)) {}

    std::string make_option_desc(const CLI::Option* option) const override {
        return WrapText(CLI::Formatter::make_option_desc(option), width_ - get_column_width());
    }
    std::string make_description(const CLI::App* app) const override {
        return WrapText(CLI::Formatter::make_description(app), width_);
    }
    std::string make_footer(const CLI::App* app) const override {
        return WrapText(CLI::Formatter::make_footer(app), width_);
    }
    std::string make_subcommand(const CLI::App* sub) const override {
        std::stringstream out;
        CLI::detail::format_help(out, sub->get_display_name(),
                                 WrapText(sub->get_description(), width_ - get_column_width()), get_column_width());
        return out.str();
    }

private:
    size_t width_;
};

// --log-y and --linear-y: the chart's y axis as asked, else logarithmic
// when the values span more than ten times.
void AddYScale(CLI::App* app, YScale* scale) {
    CLI::Option* log = app->add_flag_callback(
        "--log-y", [scale] { *scale = YScale::Log; }, "Draw the chart's MB/s on a log axis.");
    CLI::Option* linear = app->add_flag_callback(
        "--linear-y", [scale] { *scale = YScale::Linear; },
        "Draw the chart's MB/s on a linear axis (default: log when they span more than 10x).");
    log->excludes(linear);
}

// A whole number from least to most, written as digits only: without this
// check a value too large for its type would wrap or be clamped, and a
// sign or an exponent be read as some other number.
CLI::Validator WholeNumber(uint64_t least, uint64_t most) {
    return CLI::Validator(
        [least, most](std::string& text) -> std::string {
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
                return "'" + text + "' is not a whole number written in digits";
            }
            errno = 0;
            const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
            if (errno == ERANGE || value < least || value > most) {
                return "'" + text + "' is out of range: " + std::to_string(least) + " to " + std::to_string(most);
            }
            return std::string();
        },
        "");
}

constexpr uint64_t kMostCount = static_cast<uint64_t>(kMostRuns);

// A finite decimal number: no "inf", "nan" or hexadecimal.
CLI::Validator DecimalNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double value = 0;
            return ParseDecimal(text, &value) ? std::string() : "'" + text + "' is not a finite decimal number";
        },
        "");
}

// A time in seconds: a finite decimal number from 0 to kMostSeconds, so
// that no clock or sum of times it enters can overflow.
CLI::Validator Seconds() {
    return DecimalNumber() & CLI::Validator(
                                 [](std::string& text) -> std::string {
                                     const double value = std::strtod(text.c_str(), nullptr);
                                     if (value >= 0 && value <= kMostSeconds) return std::string();
                                     return "'" + text + "' is out of range: 0 to " +
                                            std::to_string(static_cast<int64_t>(kMostSeconds)) + " seconds";
                                 },
                                 "");
}

// The usage line of the command (the sweep or its run subcommand).
std::string UsageOf(const CLI::App& app) {
    if (app.get_parent() == nullptr) return std::string("Usage: ") + kName + " [--help] [--version] SUBCOMMAND ...\n";
    if (app.get_name() == "chart") return std::string("Usage: ") + kName + " chart CSV -o FILE.svg\n";
    if (app.get_name() == "compare") return std::string("Usage: ") + kName + " compare A.csv B.csv [OPTIONS]\n       " + kName +
                                                       " compare RUNS.csv --by SETTING [OPTIONS]\n";
    const char* files = app.get_name() == "run" ? " FILE... [OPTIONS]\n" : " FILE [OPTIONS]\n";
    return std::string("Usage: ") + kName + " " + app.get_name() + files;
}

int UsageError(const CLI::App& app, const std::string& message) {
    std::cerr << kName << ": " << message << "\n" << UsageOf(app) << "Run with --help for more information.\n";
    return kExitUsage;
}

// The values given as text, read into the options; the first error's message
// or empty.
// The first value given twice, empty when none is.
std::string Repeated(const std::vector<std::string>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        if (std::find(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(i), values[i]) !=
            values.begin() + static_cast<std::ptrdiff_t>(i)) {
            return values[i];
        }
    }
    return std::string();
}

// The cache states of a comma-separated list, each once; the error's
// message or empty.
std::string ReadCaches(const std::string& text, std::vector<std::string>* caches) {
    caches->clear();
    std::stringstream states(text);
    for (std::string state; std::getline(states, state, ',');) {
        if (state != "cold" && state != "warm") return "--cache: '" + state + "' is neither cold nor warm";
        if (std::find(caches->begin(), caches->end(), state) == caches->end()) caches->push_back(state);
    }
    return caches->empty() ? "--cache: no cache state given" : std::string();
}

std::string ReadValues(const std::string& workloads, const std::string& pageSizes, const std::string& pages,
                       const std::string& fileSizes, const std::string& caches, RunOptions* options) {
    for (const std::string& file : options->files) {
        if (file.empty()) return "FILE: an empty name names no file";
    }
    std::string twice = Repeated(options->files);
    if (!twice.empty()) return "FILE: " + twice + " is given twice";
    twice = Repeated(options->programs);
    if (!twice.empty()) return "--program: " + twice + " is given twice";
    options->file = options->files.empty() ? std::string() : options->files.front();
    options->program = options->programs.empty() ? std::string() : options->programs.front();
    options->workloads.clear();
    std::stringstream names(workloads);
    for (std::string name; std::getline(names, name, ',');) {
        if (FindWorkload(name) == nullptr) {
            return "--workload: unknown workload '" + name + "' (known: " + WorkloadNames() + ")";
        }
        bool seen = false;
        for (const std::string& known : options->workloads) seen = seen || known == name;
        if (!seen) options->workloads.push_back(name);
    }
    if (options->workloads.empty()) return "--workload: no workload given";
    std::string error;
    if (!ParseSizeList(pageSizes, SizeKind::PageSize, &options->pageSizes, &error)) return "--pagesize: " + error;
    if (!ParseSizeList(pages, SizeKind::Count, &options->pagesPerRequest, &error)) return "--numpages: " + error;
    if (!ParseSizeList(fileSizes, SizeKind::FileSize, &options->fileSizes, &error)) return "--filesize: " + error;
    error = ReadCaches(caches, &options->caches);
    if (!error.empty()) return error;
    if (options->runs < 1) return "--runs: at least one measured run per point is needed";
    if (options->warmup < 0) return "--warmup: the number of warm-up runs cannot be negative";
    if (options->untilCv < 0) return "--until-cv: the coefficient of variation cannot be negative";
    if (!(options->maxCv >= 0)) return "--max-cv: the coefficient of variation cannot be negative";
    if (options->maxRuns != 0 && options->untilCv == 0) return "--max-runs goes with --until-cv";
    if (options->untilCv > 0) {
        if (options->maxRuns == 0) options->maxRuns = 4 * options->runs;
        if (options->maxRuns < options->runs) return "--max-runs: less than --runs";
    }
    if (!(options->runTimeoutS > 0)) return "--run-timeout: must be more than 0 seconds";
    if (options->resume && options->csvPath.empty()) return "--resume needs the --csv file of the sweep to resume";
    return std::string();
}

// The best subcommand: its options, and their values read once parsed.
struct BestArguments {
    CLI::App* app = nullptr;
    std::string workload = "scatter";
    std::string pageSizes;
    std::string pages;
    std::string fileSize = "256m";
    std::string cache = "cold";
};

void AddBest(CLI::App& app, BestOptions* options, BestArguments* arguments) {
    CLI::App* best = app.add_subcommand(
        "best", "Find the best page size and pages per request for one workload by racing the points of the grid: "
                "runs go where the answer is still open.");
    arguments->app = best;
    RunOptions& c = options->common;
    best->add_option("FILE", c.file, "The test file. Made with the program's sequential write when missing.")
        ->type_name("FILE")
        ->required();
    best->add_option("--workload", arguments->workload, "The one workload to search: " + WorkloadNames() + ".")
        ->type_name("NAME")
        ->capture_default_str();
    best->add_option("--pagesize", arguments->pageSizes,
                     "Page sizes: values and doubling ranges (default: from the system page to 256k).")
        ->type_name("LIST");
    best->add_option("--numpages", arguments->pages,
                     "Pages per request, scatter and gather only: values and ranges (default 1..512).")
        ->type_name("LIST");
    best->add_option("--filesize", arguments->fileSize, "The file size, scale letters k, m and g.")
        ->type_name("SIZE")->capture_default_str();
    best->add_option("--cache", arguments->cache,
                     "Cache state of the buffered reads: cold (evicted before each run) or warm.")
        ->type_name("STATE")
        ->check(CLI::IsMember({"cold", "warm"}))
        ->capture_default_str();
    best->add_option("--initial-runs", options->initialRuns, "Runs every candidate gets before any is dropped.")
        ->check(WholeNumber(1, kMostCount))
        ->type_name("N")
        ->capture_default_str();
    best->add_option("--confidence", options->confidencePercent,
                     "Drop a candidate only when it is slower than the leader, by more than the tolerance, with this confidence.")
        ->check(DecimalNumber())
        ->type_name("PCT")
        ->capture_default_str();
    best->add_option("--tolerance", options->tolerancePercent,
                     "Candidates closer than this are equal: stop when all left are; the least memory wins among them.")
        ->check(DecimalNumber())
        ->type_name("PCT")
        ->capture_default_str();
    // run's --max-runs counts a point's runs; best's counts them all, and
    // its old name still works.
    best->add_option("--max-total-runs,--max-runs", options->maxRuns,
                     "Runs in all at most (default: three per candidate). --max-runs is its old name.")
        ->check(WholeNumber(0, kMostCount))
        ->type_name("N");
    best->add_option("--metric", options->metric,
                     "What the search is won by: mbps (the highest MB/s), or the lowest latency of the requests: p50, "
                     "p99 or max (each run then writes its trace, as run --latency).")
        ->type_name("METRIC")
        ->check(CLI::IsMember(std::vector<std::string>{"mbps", "p50", "p99", "max"}).description(""))
        ->capture_default_str();
    best->add_option("--max-time", options->maxTimeS, "Seconds of runs in all at most.")
        ->check(Seconds())
        ->type_name("SECONDS");
    best->add_option("--seed", c.seed, "Seed of the shuffled order; a random one by default (shown in the JSON).")
        ->check(WholeNumber(0, std::numeric_limits<uint64_t>::max()))
        ->type_name("N");
    best->add_option("--run-timeout", c.runTimeoutS, "Seconds after which a run is killed and counted as failed.")
        ->check(Seconds())
        ->type_name("SECONDS")
        ->capture_default_str();
    best->add_option("--program", c.program, "The zuzuzavev executable (default: the one next to this one).")
        ->type_name("FILE");
    best->add_option("--csv", c.csvPath, "Write one row per run to this file, each as the run ends.")
        ->type_name("FILE");
    best->add_option("--json", c.jsonPath, "Write the candidates' runs and statistics and the answer to this file.")
        ->type_name("FILE");
    best->add_option("--svg", c.svgPath, "Draw the candidates' runs as a chart (SVG) to this file.")
        ->type_name("FILE");
    best->add_flag("--overwrite", c.overwrite, "Allow a write workload, or the making of FILE, to replace an existing FILE.");
    best->add_flag("--overwrite-results", c.overwriteResults, "Allow --csv to replace an existing file of results.");
    best->add_flag("--block-device", c.blockDevice, "Allow FILE to be a block device (read workloads only).");
    best->add_flag("--keep-file", c.keepFile, "Keep FILE when the sweep made it.");
    best->add_flag("--dry-run", c.dryRun, "Print the candidates and the left-out points; run and write nothing.");
    best->add_flag("--quiet", c.quiet, "No progress on standard error.");
    AddYScale(best, &c.yScale);
    best->footer(
        "Examples:\n"
        "  zuzuzavev-sweep best t.dat --filesize 1g --svg best.svg\n"
        "  zuzuzavev-sweep best t.dat --workload read --pagesize 4k..1m --max-time 300\n"
        "  zuzuzavev-sweep best t.dat --tolerance 5 --json best.json --csv best.csv");
}

// The values of a parsed best subcommand read into options; the first
// error's message or empty.
std::string ReadBest(const BestArguments& arguments, BestOptions* options) {
    RunOptions& c = options->common;
    if (c.file.empty()) return "FILE: an empty name names no file";
    c.workloads = {arguments.workload};
    c.caches = {arguments.cache};
    if (FindWorkload(arguments.workload) == nullptr) {
        return "--workload: unknown workload '" + arguments.workload + "' (known: " + WorkloadNames() + ")";
    }
    std::string error;
    options->pageSizesGiven = arguments.app->count("--pagesize") > 0;
    options->pagesGiven = arguments.app->count("--numpages") > 0;
    if (options->pageSizesGiven && !ParseSizeList(arguments.pageSizes, SizeKind::PageSize, &c.pageSizes, &error)) {
        return "--pagesize: " + error;
    }
    if (options->pagesGiven && !ParseSizeList(arguments.pages, SizeKind::Count, &c.pagesPerRequest, &error)) {
        return "--numpages: " + error;
    }
    if (!ParseSizeList(arguments.fileSize, SizeKind::FileSize, &c.fileSizes, &error)) return "--filesize: " + error;
    return CompleteBestOptions(options, UnbufferedUnit());
}

// The run subcommand: its options, and the lists given as text, read once
// parsed.
struct RunArguments {
    CLI::App* app = nullptr;
    std::string workloads = "read";
    std::string pageSizes = "8k";
    std::string pages = "64";
    std::string fileSizes = "256m";
    std::string caches = "cold";
};

// run's outputs, what it may write over, and how much it says.
void AddRunOutputs(CLI::App* run, RunOptions* options) {
    run->add_option("--csv", options->csvPath, "Write one row per run to this file, each as the run ends.")
        ->type_name("FILE");
    run->add_option("--json", options->jsonPath, "Write the plan, every point's statistics and its runs to this file.")
        ->type_name("FILE");
    run->add_option("--svg", options->svgPath, "At the end, draw the results as a chart (SVG) in this file.")
        ->type_name("FILE");
    run->add_flag("--latency", options->latency,
                  "Have every run (warm-ups too) write its trace of request durations, and add each run's latency "
                  "percentiles to the CSV, the medians of p50 and p99 to the table and each point's merged histogram "
                  "to the JSON.");
    run->add_option("--trace-dir", options->traceDir,
                    "Keep the runs' traces in this folder (made when missing; implies --latency); a folder that "
                    "already holds traces this sweep would write over is refused. Else they are removed once read.")
        ->type_name("DIR");
    run->add_flag("--resume", options->resume, "Make only the runs that the --csv file does not hold yet.");
    run->add_flag("--overwrite-results", options->overwriteResults,
                  "Allow --csv to replace an existing file of results (else refused, unless --resume).");
    run->add_flag("--block-device", options->blockDevice, "Allow FILE to be a block device (read workloads only).");
    run->add_flag("--overwrite", options->overwrite,
                  "Allow write workloads, or the making of FILE, to replace an existing FILE.");
    run->add_flag("--keep-file", options->keepFile, "Keep FILE when the sweep made it.");
    run->add_flag("--dry-run", options->dryRun, "Print the plan and the left-out points; run and write nothing.");
    run->add_flag("--quiet", options->quiet, "No progress on standard error.");
}

void AddRun(CLI::App& app, RunOptions* options, RunArguments* arguments) {
    CLI::App* run = app.add_subcommand(
        "run", "Measure every point of the grid: --runs measured runs each, in rounds shuffled anew every round.");
    arguments->app = run;
    run->add_option("FILE", options->files,
                    "The test file, made with the program's sequential write when missing. Several: each a "
                    "dimension of the grid, measured side by side (compare --by file).")
        ->type_name("FILE")
        ->required();
    run->add_option("--workload", arguments->workloads, "Workloads, comma-separated: " + WorkloadNames() + ".")
        ->type_name("LIST")
        ->capture_default_str();
    run->add_option("--pagesize", arguments->pageSizes,
                    "Page sizes: values and doubling ranges with the scale letters k and m (4k,8k or 4k..1m).")
        ->type_name("LIST")
        ->capture_default_str();
    run->add_option("--numpages", arguments->pages,
                    "Pages per request of scatter and gather: values and ranges (16..256).")
        ->type_name("LIST")
        ->capture_default_str();
    run->add_option("--filesize", arguments->fileSizes, "File sizes: values and ranges, scale letters k, m and g.")
        ->type_name("LIST")
        ->capture_default_str();
    run->add_option("--runs", options->runs, "Measured runs per point.")
        ->check(WholeNumber(1, kMostCount))
        ->type_name("N")->capture_default_str();
    run->add_option("--warmup", options->warmup,
                    "Runs per point made and recorded before the measured ones, not counted.")
        ->check(WholeNumber(0, kMostCount))
        ->type_name("N")
        ->capture_default_str();
    run->add_option("--seed", options->seed, "Seed of the shuffled order; a random one by default (shown in the JSON).")
        ->check(WholeNumber(0, std::numeric_limits<uint64_t>::max()))
        ->type_name("N");
    run->add_option("--until-cv", options->untilCv,
                    "After --runs rounds, points whose coefficient of variation is above PCT get more rounds.")
        ->check(DecimalNumber())
        ->type_name("PCT");
    run->add_option("--max-cv", options->maxCv,
                    "Points whose coefficient of variation is above PCT are called noisy, with advice (0: never).")
        ->check(DecimalNumber())
        ->type_name("PCT")
        ->capture_default_str();
    run->add_option("--max-runs", options->maxRuns,
                    "With --until-cv: measured runs per point at most (default 4 x --runs).")
        ->check(WholeNumber(1, kMostCount))
        ->type_name("N");
    run->add_option("--cache", arguments->caches,
                    "Cache states of the buffered reads: cold (evicted before each run), warm, or cold,warm: each "
                    "a dimension of the grid, its points shuffled with the others.")
        ->type_name("LIST")
        ->capture_default_str();
    run->add_option("--run-timeout", options->runTimeoutS, "Seconds after which a run is killed and counted as failed.")
        ->check(Seconds())
        ->type_name("SECONDS")
        ->capture_default_str();
    run->add_option("--program", options->programs,
                    "The zuzuzavev executable (default: the one next to this one). Repeated: each a dimension of "
                    "the grid, measured side by side (compare --by program).")
        ->type_name("FILE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    AddRunOutputs(run, options);
    AddYScale(run, &options->yScale);
    run->footer(
        "Examples:\n"
        "  zuzuzavev-sweep run t.dat --workload read,write --pagesize 4k..1m --svg r.svg\n"
        "  zuzuzavev-sweep run t.dat --workload scatter --numpages 1..64 --until-cv 5\n"
        "  zuzuzavev-sweep run t.dat --csv r.csv --resume\n"
        "  zuzuzavev-sweep run t.dat --workload random-read --latency --trace-dir traces --csv r.csv");
}

// chart: the runs of a CSV drawn.
CLI::App* AddChart(CLI::App& app, ChartOptions* options) {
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
    chart->add_option("-o,--output", options->svgPath, "The SVG file to write.")
        ->type_name("FILE")->required();
    AddYScale(chart, &options->yScale);
    chart->footer(
        "Examples:\n"
        "  zuzuzavev-sweep chart r.csv -o r.svg\n"
        "  zuzuzavev-sweep chart r.csv -o r.svg --linear-y\n"
        "  zuzuzavev-sweep chart --over-time write.trace.json -o write.svg\n"
        "  zuzuzavev-sweep chart --latency a.trace.json b.trace.json -o latency.svg");
    return chart;
}

// compare: two sweeps' CSV files, point by point.
CLI::App* AddCompare(CLI::App& app, CompareOptions* options) {
    CLI::App* compare = app.add_subcommand(
        "compare", "Compare two sweeps point by point, or the points of one sweep that differ in one setting (--by): "
                   "the ratio of the medians B/A, its CI and a verdict adjusted for the number of points.");
    compare->add_option("A", options->a, "The --csv file of the first sweep (with --by, of the one sweep).")
        ->type_name("FILE")->required();
    compare->add_option("B", options->b, "The --csv file of the second sweep (not with --by).")->type_name("FILE");
    compare->add_option("--by", options->by,
                        "Compare the points of one sweep that differ only in this setting: file, program, workload, "
                        "cache, page_size, pages_per_request or file_size; the runs of a round are paired.")
        ->type_name("SETTING")
        ->check(CLI::IsMember(CompareDimensions()).description(""));
    compare->add_option("--baseline", options->baseline, "With --by: the value side A has (default: the first).")
        ->type_name("VALUE");
    compare->add_option("--confidence", options->confidencePercent,
                        "Confidence of each interval, and of the verdicts over all points together.")
        ->type_name("PCT")
        ->check(DecimalNumber() & CLI::Range(50.0, 99.99))
        ->capture_default_str();
    compare->add_option("--metric", options->metric,
                        "What is compared: mbps (MB/s, higher is better), or a latency of the runs of sweeps made "
                        "with --latency: p50, p99 or max (us, lower is better; the verdicts say higher or lower "
                        "latency).")
        ->type_name("METRIC")
        ->check(CLI::IsMember(CompareMetrics()).description(""))
        ->capture_default_str();
    compare->add_option("--csv", options->csvPath, "Write the table of the comparison to this file.")
        ->type_name("FILE");
    compare->add_option("--seed", options->seed,
                        "Accepted for scripts of earlier versions, whose intervals resampled; changes nothing.")
        ->check(WholeNumber(0, std::numeric_limits<uint64_t>::max()))
        ->type_name("N")->capture_default_str();
    compare->footer(
        "Examples:\n"
        "  zuzuzavev-sweep compare before.csv after.csv\n"
        "  zuzuzavev-sweep compare ext4.csv xfs.csv --csv ratios.csv\n"
        "  zuzuzavev-sweep compare r.csv --by page_size --baseline 8k\n"
        "  zuzuzavev-sweep compare before.csv after.csv --metric p99");
    return compare;
}

// The sweep's own command line, kept in the JSON.
std::vector<std::string> ArgumentsOf(int argc, const char* const* argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    CLI::App app{"Measures zuzuzavev over a grid of settings, several times each, with statistics, CSV and JSON.",
                 kName};
    app.set_version_flag("--version", std::string(kName) + " " + ZUZUZAVEV_VERSION);
    app.formatter(std::make_shared<WrappingFormatter>(OutputColumns()));
    app.footer(
        "Examples:\n"
        "  zuzuzavev-sweep run t.dat --workload read,write --pagesize 4k..1m --svg r.svg\n"
        "  zuzuzavev-sweep best t.dat --workload scatter\n"
        "  zuzuzavev-sweep run --help");
    app.require_subcommand(1);
    RunArguments runArguments;
    AddRun(app, &result.options, &runArguments);
    BestArguments bestArguments;
    AddBest(app, &result.bestOptions, &bestArguments);
    CLI::App* chart = AddChart(app, &result.chartOptions);
    CLI::App* compare = AddCompare(app, &result.compareOptions);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            app.exit(error);
            result.exitStatus = 0;
        } else {
            const CLI::App* failed = &app;
            for (const CLI::App* subcommand : {runArguments.app, chart, compare, bestArguments.app}) {
                if (subcommand->parsed()) failed = subcommand;
            }
            result.exitStatus = UsageError(*failed, error.what());
        }
        return result;
    }
    result.chart = chart->parsed();
    result.compare = compare->parsed();
    if (result.compare) {
        const CompareOptions& c = result.compareOptions;
        const std::string error = !c.by.empty() && !c.b.empty() ? "--by compares the points of one sweep: give one CSV"
                                  : c.by.empty() && c.b.empty()  ? "compare needs two CSVs, or one with --by"
                                  : c.by.empty() && compare->count("--baseline") > 0 ? "--baseline goes with --by"
                                                                                     : "";
        if (!error.empty()) {
            result.compare = false;
            result.exitStatus = UsageError(*compare, error);
        }
        return result;
    }
    if (result.chart) {
        ChartOptions& c = result.chartOptions;
        for (auto* traces : {&c.traces, &c.latencyTraces}) {
            traces->erase(std::remove(traces->begin(), traces->end(), std::string()), traces->end());
        }
        for (const char* option : {"--over-time", "--latency"}) {
            const bool none = (option[2] == 'o' ? c.traces : c.latencyTraces).empty();
            if (chart->count(option) == 0 || !none) continue;
            result.chart = false;
            result.exitStatus = UsageError(*chart, std::string(option) + " names no trace: give the traces to draw, as in "
                                                   "chart " + option + " a.trace.json -o chart.svg");
            return result;
        }
        const int sources = (c.csvPath.empty() ? 0 : 1) + (c.traces.empty() ? 0 : 1) + (c.latencyTraces.empty() ? 0 : 1);
        if (sources != 1) {
            result.chart = false;
            result.exitStatus = UsageError(*chart, "chart draws one of a CSV file, --over-time or --latency with traces");
        }
        return result;
    }
    const bool best = bestArguments.app->parsed();
    CLI::App& parsed = best ? *bestArguments.app : *runArguments.app;
    RunOptions& options = best ? result.bestOptions.common : result.options;
    options.haveSeed = parsed.count("--seed") > 0;
    const std::string error =
        best ? ReadBest(bestArguments, &result.bestOptions)
             : ReadValues(runArguments.workloads, runArguments.pageSizes, runArguments.pages, runArguments.fileSizes,
                          runArguments.caches, &options);
    if (!error.empty()) {
        result.exitStatus = UsageError(parsed, error);
        return result;
    }
    options.arguments = ArgumentsOf(argc, argv);
    if (!options.traceDir.empty() || (best && result.bestOptions.metric != "mbps")) options.latency = true;
    (best ? result.best : result.run) = true;
    return result;
}

int SweepMain(int argc, const char* const* argv) {
    // Under mpirun or srun every rank reads the same command line; rank 0
    // alone says what is wrong with it, or prints the help.
    std::string refusal;
    const std::unique_ptr<World> world = JoinWorld(&refusal);
    if (world == nullptr) {
        if (!refusal.empty()) std::cerr << kName << ": " << refusal << "\n";
        return kExitUsage;
    }
    std::streambuf* out = std::cout.rdbuf();
    std::streambuf* err = std::cerr.rdbuf();
    if (world->Rank() != 0) {
        std::cout.rdbuf(nullptr);
        std::cerr.rdbuf(nullptr);
    }
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    // best searches for one client: under mpirun its ranks would race on
    // one file, so it is refused there.
    if (commandLine.best) {
        if (world->Size() == 1) return RunBest(commandLine.bestOptions);
        if (world->Rank() == 0) {
            std::cerr << kName << ": best measures one client; start it without mpirun or srun\n";
        }
        return kExitUsage;
    }
    // The subcommands that read and write files alone are rank 0's.
    if (commandLine.chart) return world->Rank() == 0 ? RunChart(commandLine.chartOptions) : 0;
    if (commandLine.compare) return world->Rank() == 0 ? RunCompare(commandLine.compareOptions) : 0;
    if (!commandLine.run) return commandLine.exitStatus;
    return RunSweep(commandLine.options, *world);
}

}  // namespace sweep
