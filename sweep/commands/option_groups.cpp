/*
 * Registers the options shared by the sweep's subcommands on a CLI11 app, binding each to a field
 * of the caller's options, and turns the grid's raw option strings into a checked GridOptions. The
 * Add functions only declare options, so ReadGrid must be called after the app has parsed. It
 * checks the names, then the workloads, sizes and cache states, and stops at the first error
 * message, leaving the grid filled only up to that point. The validators return an empty string to
 * accept or a message to refuse. Choice also rewrites the text to a number, so the option stores
 * an enum value.
 */
#include "commands/option_groups.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <utility>

#include "commands/suggest.h"
#include "output/printable.h"
#include "plan/plan.h"
#include "plan/workloads.h"

namespace sweep {

namespace {

// The first value given twice, empty when none is.
std::string Repeated(const std::vector<std::string>& values) {
    // Each value is looked for only among those before it, so the result is the first value to
    // appear a second time. In {a, b, b, a}, "b" is found at index 2 before "a" repeats at 3, so
    // "b" is returned.
    for (size_t i = 0; i < values.size(); ++i) {
        if (std::find(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(i), values[i]) !=
            values.begin() + static_cast<std::ptrdiff_t>(i)) {
            return values[i];
        }
    }
    return std::string();
}

// The items of a comma-separated list, each once, in the order given.
std::vector<std::string> DistinctItems(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream parts(text);
    // Splits on commas, so "a,,b" gives "a", "", "b", and an empty text gives no items. A later
    // duplicate is dropped and the first position kept, so "warm,cold,warm" gives warm, cold.
    for (std::string item; std::getline(parts, item, ',');) {
        if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
    }
    return items;
}

// Every name is checked against the known workloads, and the message for an unknown one ends with
// a did-you-mean suggestion drawn from all their names. An empty list is refused only after every
// given name has passed.
std::string ReadWorkloads(const std::string& text, std::vector<std::string>* workloads) {
    std::vector<std::string> known;
    for (const WorkloadInfo& workload : AllWorkloads()) known.push_back(workload.name);
    *workloads = DistinctItems(text);
    for (const std::string& name : *workloads) {
        if (FindWorkload(name) == nullptr) {
            return "--workload: unknown workload '" + name + "' (known: " + WorkloadNames() + ")" +
                   DidYouMean(name, known);
        }
    }
    return workloads->empty() ? "--workload: no workload given" : std::string();
}

std::string ReadCaches(const std::string& text, std::vector<CacheState>* caches) {
    // Cleared first, so on an error the list holds only the states before the bad one. "warm,warm"
    // gives a single Warm.
    caches->clear();
    for (const std::string& state : DistinctItems(text)) {
        if (state != "cold" && state != "warm") {
            return "--cache: '" + state + "' is neither cold nor warm" + DidYouMean(state, {"cold", "warm"});
        }
        caches->push_back(state == "warm" ? CacheState::Warm : CacheState::Cold);
    }
    return caches->empty() ? "--cache: no cache state given" : std::string();
}

// A list of sizes, with a hint where a range was written with a dash.
std::string ReadSizes(const char* option, const std::string& text, SizeKind kind, std::vector<int64_t>* values) {
    std::string error;
    if (ParseSizeList(text, kind, values, &error)) return std::string();
    std::string hint;
    const size_t dash = text.find('-');
    // A hint is offered only when the dash is not the first character and no ".." is already
    // written, so a leading minus gets none. Only the first dash is replaced: "4k-1m" suggests
    // "4k..1m".
    if (dash != std::string::npos && dash > 0 && text.find("..") == std::string::npos) {
        std::string range = text;
        range.replace(dash, 1, "..");
        hint = "; a range is written with two dots, as in " + range;
    }
    return std::string(option) + ": " + error + hint;
}

}  // namespace

void AddGridOptions(CLI::App* app, GridShape shape, GridArguments* arguments) {
    // In the Lists shape several files and programs each become a dimension of the grid; otherwise
    // exactly one FILE and at most one --program are allowed.
    const bool lists = shape == GridShape::Lists;
    app->add_option("FILE", arguments->files,
                    lists ? "The test file, made with the program's sequential write when missing. Several: each a "
                            "dimension of the grid, measured side by side (compare --by file)."
                          : "The test file. Made with the program's sequential write when missing.")
        ->type_name("FILE")
        ->expected(1, lists ? -1 : 1)
        ->required();
    CLI::Option* program = app->add_option(
        "--program", arguments->programs,
        lists ? "The zuzuzavev executable (default: the one next to this one). Repeated: each a dimension of "
                "the grid, measured side by side (compare --by program)."
              : "The zuzuzavev executable (default: the one next to this one).");
    program->type_name("FILE")->expected(1);
    // TakeAll keeps every repeated --program. Throw makes a second --program a parse error in the
    // single shape.
    program->multi_option_policy(lists ? CLI::MultiOptionPolicy::TakeAll : CLI::MultiOptionPolicy::Throw);
    // Set before add_option so that capture_default_str records "scatter" as the shown default.
    if (!lists) arguments->workloads = "scatter";
    app->add_option("--workload", arguments->workloads,
                    lists ? "Workloads, comma-separated: " + WorkloadNames() + "."
                          : "The one workload to search: " + WorkloadNames() + ".")
        ->type_name(lists ? "LIST" : "NAME")
        ->capture_default_str();
    CLI::Option* pages = app->add_option(
        "--pagesize", arguments->pageSizes,
        lists ? "Page sizes: values and doubling ranges with the scale letters k and m (4k,8k or 4k..1m)."
              : "Page sizes: values and doubling ranges (default: from the system page to 256k).");
    pages->type_name("LIST");
    CLI::Option* count = app->add_option(
        "--numpages", arguments->pages,
        lists ? "Pages per request of scatter and gather: values and ranges (16..256)."
              : "Pages per request, scatter and gather only: values and ranges (default 1..512).");
    count->type_name("LIST");
    // Only the Lists shape shows these defaults in help. In the other shape the help text names
    // the defaults, and ReadGrid reads these options only when they are given.
    if (lists) {
        pages->capture_default_str();
        count->capture_default_str();
    }
    app->add_option("--filesize", arguments->fileSizes,
                    lists ? "File sizes: values and ranges, scale letters k, m and g."
                          : "The file size, scale letters k, m and g.")
        ->type_name(lists ? "LIST" : "SIZE")
        ->capture_default_str();
    app->add_option("--cache", arguments->caches,
                    lists ? "Cache states of the buffered reads: cold (evicted before each run), warm, or cold,warm: "
                            "each a dimension of the grid, its points shuffled with the others."
                          : "Cache state of the buffered reads: cold (evicted before each run) or warm.")
        ->type_name(lists ? "LIST" : "STATE")
        ->capture_default_str();
}

std::string ReadGrid(const CLI::App& app, GridShape shape, const GridArguments& arguments, GridOptions* grid) {
    for (const std::string& file : arguments.files) {
        // Names are checked before any duplicate, workload or size is looked at, so a bad name is
        // reported first.
        if (file.empty()) return "FILE: an empty name names no file";
    }
    // A line break, a tab or an escape in a name would break the lines of
    // the CSV, the table and the messages that name it.
    for (const auto& [what, names] : {std::make_pair("FILE", &arguments.files),
                                      std::make_pair("--program", &arguments.programs)}) {
        for (const std::string& name : *names) {
            if (HasControlCharacter(name)) {
                return std::string(what) + ": '" + PrintableLine(name) + "' holds a control character (a line break, "
                       "a tab, an escape), which would break the lines of the CSV, the table and the messages; "
                       "rename it";
            }
        }
    }
    // Files are compared as written, so two spellings of one path are not caught here.
    std::string twice = Repeated(arguments.files);
    if (!twice.empty()) return "FILE: " + twice + " is given twice";
    twice = Repeated(arguments.programs);
    if (!twice.empty()) return "--program: " + twice + " is given twice";
    // The grid's files and programs are set only once every name has passed.
    grid->files = arguments.files;
    grid->programs = arguments.programs;
    std::string error = ReadWorkloads(arguments.workloads, &grid->workloads);
    const bool lists = shape == GridShape::Lists;
    // In the single shape an absent --pagesize or --numpages leaves grid->pageSizes or
    // grid->pagesPerRequest as the caller set them. In the Lists shape the captured defaults are
    // always parsed.
    if (error.empty() && (lists || app.count("--pagesize") > 0)) {
        error = ReadSizes("--pagesize", arguments.pageSizes, SizeKind::PageSize, &grid->pageSizes);
    }
    if (error.empty() && (lists || app.count("--numpages") > 0)) {
        error = ReadSizes("--numpages", arguments.pages, SizeKind::Count, &grid->pagesPerRequest);
    }
    // File sizes and cache states are always parsed, from their defaults when not given. Each step
    // runs only while no earlier one has failed.
    if (error.empty()) error = ReadSizes("--filesize", arguments.fileSizes, SizeKind::FileSize, &grid->fileSizes);
    if (error.empty()) error = ReadCaches(arguments.caches, &grid->caches);
    return error;
}

void AddTestFileOptions(CLI::App* app, TestFileOptions* options) {
    app->add_option("--run-timeout", options->runTimeoutS, "Seconds after which a run is killed and counted as failed.")
        ->check(Seconds())
        ->type_name("SECONDS")
        ->capture_default_str();
    app->add_flag("--block-device", options->blockDevice, "Allow FILE to be a block device (read workloads only).");
    app->add_flag("--overwrite", options->overwrite,
                  "Allow write workloads, or the making of FILE, to replace an existing FILE.");
    app->add_flag("--keep-file", options->keepFile, "Keep FILE when the sweep made it.");
}

void AddOutputOptions(CLI::App* app, OutputOptions* options, const std::string& json, const std::string& svg) {
    app->add_option("--csv", options->csvPath, "Write one row per run to this file, each as the run ends.")
        ->type_name("FILE");
    app->add_option("--json", options->jsonPath, json)->type_name("FILE");
    app->add_option("--svg", options->svgPath, svg)->type_name("FILE");
    app->add_option("--html", options->htmlPath,
                    "At the end, write the results as one HTML page to share (as the report subcommand makes): the "
                    "answer, the charts, the table, the verdicts, the notes and how the runs were made.")
        ->type_name("FILE");
    app->add_flag("--overwrite-results", options->overwriteResults,
                  "Allow --csv to replace an existing file of results (else refused).");
    AddYScale(app, &options->yScale);
}

void AddDryRunAndQuiet(CLI::App* app, SweepOptions* options, const std::string& dryRun) {
    app->add_flag("--dry-run", options->dryRun, dryRun);
    app->add_flag("--quiet", options->quiet, "No progress on standard error.");
}

void AddYScale(CLI::App* app, YScale* scale) {
    // The scale is written only when a flag appears, so with neither flag *scale keeps the
    // caller's value. excludes makes giving both a parse error.
    CLI::Option* log = app->add_flag_callback(
        "--log-y", [scale] { *scale = YScale::Log; }, "Draw the chart's MB/s on a log axis.");
    CLI::Option* linear = app->add_flag_callback(
        "--linear-y", [scale] { *scale = YScale::Linear; },
        "Draw the chart's MB/s on a linear axis (default: log when they span more than 10x).");
    log->excludes(linear);
}

void AddSeed(CLI::App* app, uint64_t* seed, const std::string& description) {
    // Spans the whole uint64_t range, so the only upper refusal comes from strtoull's overflow.
    app->add_option("--seed", *seed, description)
        ->check(WholeNumber(0, std::numeric_limits<uint64_t>::max()))
        ->type_name("N");
}

void AddConfidence(CLI::App* app, double* percent, const std::string& description) {
    // Joined after DecimalNumber with &, so strtod here sees text that already parsed as a
    // decimal. Both ends are open: 50 and 100 are refused, 50.5 and 99.9 pass.
    const CLI::Validator aboveHalf(
        [](std::string& text) -> std::string {
            const double value = std::strtod(text.c_str(), nullptr);
            if (value > 50 && value < 100) return std::string();
            return "'" + text + "': a percentage above 50 and below 100";
        },
        "");
    app->add_option("--confidence", *percent, description)
        ->check(DecimalNumber() & aboveHalf)
        ->type_name("PCT")
        ->capture_default_str();
}

void AddMetric(CLI::App* app, Metric* metric, const std::string& description) {
    std::vector<std::pair<std::string, int>> names;
    // The values are passed as ints, because Choice replaces the text with the number and CLI11
    // then converts it into the Metric.
    for (Metric m : {Metric::MbPerS, Metric::Iops, Metric::P50, Metric::P99, Metric::Max}) {
        names.emplace_back(NameOf(m), static_cast<int>(m));
    }
    // default_str shows the metric's name in help rather than the number it is stored as.
    app->add_option("--metric", *metric, description)
        ->type_name("METRIC")
        ->transform(Choice(names))
        ->default_str(NameOf(*metric));
}

CLI::Validator Choice(const std::vector<std::pair<std::string, int>>& names) {
    return CLI::Validator(
        [names](std::string& text) -> std::string {
            std::vector<std::string> known;
            std::string list;  // each value by its first name
            std::vector<int> listed;
            for (const auto& [name, value] : names) {
                if (name == text) {
                    text = std::to_string(value);
                    return std::string();
                }
                known.push_back(name);
                // Several names may share one value. The refusal lists only the first name of each
                // value, while every name is offered to DidYouMean. With names max→4 and maximum→4
                // the list shows only "max".
                if (std::find(listed.begin(), listed.end(), value) != listed.end()) continue;
                listed.push_back(value);
                list += (list.empty() ? "" : ", ") + name;
            }
            return "'" + text + "' is not one of " + list + DidYouMean(text, known);
        },
        "");
}


CLI::Validator WholeNumber(uint64_t least, uint64_t most) {
    return CLI::Validator(
        [least, most](std::string& text) -> std::string {
            // Only digits pass, so "+5", "-1", " 5" and "0x10" are refused here; strtoull alone
            // would accept a sign, which wraps a negative, and leading spaces.
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
                return "'" + text + "' is not a whole number written in digits";
            }
            // Cleared because strtoull sets errno only on overflow, when it returns its maximum. A
            // stale ERANGE would otherwise refuse a valid number.
            errno = 0;
            const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
            if (errno == ERANGE || value < least || value > most) {
                return "'" + text + "' is out of range: " + std::to_string(least) + " to " + std::to_string(most);
            }
            return std::string();
        },
        "");
}

CLI::Validator DecimalNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double value = 0;
            if (ParseDecimal(text, &value)) return std::string();
            // "10%": the option's name already says it is a percentage.
            if (!text.empty() && text.back() == '%' && ParseDecimal(text.substr(0, text.size() - 1), &value)) {
                return "'" + text + "' is not a finite decimal number; give it without the %, as in " +
                       text.substr(0, text.size() - 1);
            }
            return "'" + text + "' is not a finite decimal number";
        },
        "");
}

CLI::Validator Seconds() {
    // The range check follows DecimalNumber through &, so strtod reads text already known to be a
    // finite decimal. Zero is accepted, and kMostSeconds is shown truncated to whole seconds.
    return DecimalNumber() & CLI::Validator(
                                 [](std::string& text) -> std::string {
                                     const double value = std::strtod(text.c_str(), nullptr);
                                     if (value >= 0 && value <= kMostSeconds) return std::string();
                                     return "'" + text + "' is out of range: 0 to " +
                                            std::to_string(static_cast<int64_t>(kMostSeconds)) + " seconds";
                                 },
                                 "");
}

}  // namespace sweep
