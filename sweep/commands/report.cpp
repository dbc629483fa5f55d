#include "commands/report.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands/session.h"
#include "commands/subcommand.h"
#include "output/html_report.h"
#include "output/output_check.h"
#include "output/report_page.h"
#include "measure/process.h"

namespace sweep {

namespace {

// Deeper than any JSON a sweep writes.
constexpr int kDeepestSweepJson = 64;

// How deep the fields of a run lie in a sweep's JSON, as the parser counts
// (the document, "points", a point, "runs", a run): the fields of a point's
// summaries of latency lie as deep, and the page needs none of them.
constexpr int kDepthOfARunsFields = 5;

// The JSON a sweep wrote beside its CSV: r.csv's is r.json.
std::string JsonBeside(const std::string& csvPath) {
    return std::filesystem::path(csvPath).replace_extension(".json").string();
}

bool IsRegularFile(const std::string& path) {
    std::error_code failure;
    return std::filesystem::is_regular_file(path, failure);
}

// The sweep's JSON: the one given, which must be read and be that of the
// runs of the CSV at csvPath, or the one beside the CSV, used only when it
// is (a warning says when it is not: an old JSON left beside a CSV made
// anew is another sweep's). Null when there is none.
bool ReadSweepJson(const std::string& given, const std::string& beside, const std::string& csvPath,
                   const std::vector<RunRecord>& runs, nlohmann::json* json, std::string* error) {
    const std::string& path = given.empty() ? beside : given;
    if (given.empty() && !IsRegularFile(beside)) return true;
    std::string text;
    nlohmann::json read;
    std::string problem;
    if (!ReadInputFile(path, &text, &problem, kMostJsonBytes)) {
        problem = "--json: " + problem;
    } else {
        // A sweep's JSON nests a few levels; anything much deeper is cut
        // while parsing, so that no later copy of it recurses past the stack.
        // Of each run it lists, the page needs only what tells it from
        // another (OtherSweepsJson): the rest is left out as it is read,
        // so that the JSON of a long sweep takes little memory.
        bool tooDeep = false;
        const nlohmann::json::parser_callback_t shallow = [&tooDeep](int depth, nlohmann::json::parse_event_t event,
                                                                      nlohmann::json& parsed) {
            if (depth > kDeepestSweepJson) tooDeep = true;
            if (event == nlohmann::json::parse_event_t::key && depth == kDepthOfARunsFields && parsed.is_string()) {
                const std::string& key = parsed.get_ref<const std::string&>();
                return key == "round" || key == "run" || key == "kind" || key == "started_utc";
            }
            return depth <= kDeepestSweepJson;
        };
        read = nlohmann::json::parse(text, shallow, false);
        if (tooDeep) {
            problem = path + " is not the JSON of a sweep (nested deeper than a sweep's JSON is)";
        } else if (!read.is_object() || !read.contains("plan") || !read.contains("points")) {
            problem = path + " is not the JSON of a sweep (run or best --json)";
        } else {
            const std::string other = OtherSweepsJson(read, runs);
            if (!other.empty()) problem = path + " is not the JSON of the sweep of " + csvPath + ": " + other;
        }
    }
    if (problem.empty()) {
        *json = std::move(read);
        return true;
    }
    if (!given.empty()) {
        *error = problem + "; give the sweep's own --json file, or none";
        return false;
    }
    Console(true).Warn(problem + ": the page is made without it (no command line or seed in its provenance)");
    return true;
}

// The folder of the kept traces: the one given, else the one the JSON
// names (as the sweep was given it, or beside the CSV); empty when the
// rows name no trace or none is found, which a warning says.
std::string KeptTraceFolder(const ReportOptions& options, const nlohmann::json& json, const std::vector<RunRecord>& runs) {
    bool named = false;
    for (const RunRecord& run : runs) named = named || !run.trace.empty();
    if (!named) return std::string();
    if (!options.traceDir.empty()) return options.traceDir;
    std::string folder;
    const nlohmann::json plan = json.is_object() ? json.value("plan", nlohmann::json()) : nlohmann::json();
    if (plan.is_object() && plan.value("trace_dir", nlohmann::json()).is_string()) {
        folder = plan["trace_dir"].get<std::string>();
    }
    std::error_code failure;
    if (!folder.empty() && std::filesystem::is_directory(folder, failure)) return folder;
    const std::filesystem::path beside = std::filesystem::path(options.csvPaths.front()).parent_path() /
                                         std::filesystem::path(folder).filename();
    if (!folder.empty() && std::filesystem::is_directory(beside, failure)) return beside.string();
    Console(true).Warn("the rows of " + options.csvPaths.front() + " name kept traces, but " +
                       (folder.empty() ? std::string("no folder of them is known")
                                       : "their folder " + folder + " is not found") +
                       ": the page has no chart of them; give the folder with --trace-dir");
    return std::string();
}

}  // namespace

Subcommand AddReportCommand(CLI::App& app) {
    const auto options = std::make_shared<ReportOptions>();
    CLI::App* report = app.add_subcommand(
        "report", "Write the results of a sweep as one HTML page to share, which works offline: the answer, the "
                  "charts, the table of points, the verdicts, the notes and how the runs were made.");
    report->add_option("CSV", options->csvPaths,
                       "The --csv file of the sweep; more CSVs are compared with it, point by point.")
        ->type_name("FILE")
        ->required();
    report->add_option("-o,--output", options->htmlPath, "The HTML file to write.")->type_name("FILE")->required();
    report->add_option("--json", options->jsonPath,
                       "The sweep's --json file (default: the first CSV's name with .json, where it exists).")
        ->type_name("FILE");
    report->add_option("--trace-dir", options->traceDir,
                       "The folder of the sweep's kept traces (default: the one its JSON names).")
        ->type_name("DIR");
    report->footer(
        "Examples:\n"
        "  zuzuzavev-sweep report r.csv -o r.html\n"
        "  zuzuzavev-sweep report before.csv after.csv -o change.html\n"
        "  zuzuzavev-sweep report r.csv --json r.json --trace-dir traces -o r.html");
    Subcommand command;
    command.app = report;
    command.usage = "report CSV [MORE.csv ...] -o FILE.html [OPTIONS]";
    command.read = [options](CommandLine* line) {
        *line = *options;
        return std::string();
    };
    return command;
}

int RunReport(const ReportOptions& options) {
    // Until the page is written, nothing is left to clean up: Ctrl-C or a
    // TERM ends the report at once, however long the page takes to make.
    EndOnInterruption();
    std::vector<NamedPath> inputs;
    for (const std::string& path : options.csvPaths) inputs.push_back({"the CSV", path});
    const std::string besideJson = JsonBeside(options.csvPaths.front());
    // The JSON beside the CSV is an input only where there is one.
    if (!options.jsonPath.empty() || IsRegularFile(besideJson)) {
        inputs.push_back({"the JSON", options.jsonPath.empty() ? besideJson : options.jsonPath});
    }
    std::string error = OutputsProblem({{"-o", options.htmlPath}}, inputs);
    ReportSources sources;
    for (size_t k = 0; k < options.csvPaths.size() && error.empty(); ++k) {
        const std::string& path = options.csvPaths[k];
        for (size_t before = 0; before < k && error.empty(); ++before) {
            if (SameFile(path, options.csvPaths[before])) {
                error = path + " and " + options.csvPaths[before] + " are one file: a sweep compared with itself "
                        "differs in nothing; give each CSV once";
            }
        }
        RunsCsv csv;
        if (!error.empty()) continue;  // the loop ends on it
        if (!ReadRunsCsvFile(path, &csv, &error)) {
            error = UnreadableCsvText(path, error, "report takes the --csv file of a sweep");
        } else if (csv.runs.empty()) {
            error = path + " holds no runs: there is nothing to report";
        } else if (k == 0) {
            sources.name = path;
            sources.runs = std::move(csv.runs);
        } else {
            sources.others.push_back({path, std::move(csv.runs)});
        }
        sources.files.push_back(path);
    }
    if (error.empty() &&
        ReadSweepJson(options.jsonPath, besideJson, options.csvPaths.front(), sources.runs, &sources.json, &error) &&
        !sources.json.is_null()) {
        sources.files.push_back(options.jsonPath.empty() ? besideJson : options.jsonPath);
    }
    if (!error.empty()) {
        Console(true).Error(error);
        return kExitUsage;
    }
    const std::string folder = KeptTraceFolder(options, sources.json, sources.runs);
    std::vector<NamedRuns> csvs = {{sources.name, &sources.runs}};
    for (const OtherSweep& other : sources.others) csvs.push_back({other.name, &other.runs});
    error = OutputsProblem({{"-o", options.htmlPath}}, NamedByRows(csvs, folder));
    if (!error.empty()) {
        Console(true).Error(error);
        return kExitUsage;
    }
    if (!folder.empty()) {
        std::vector<std::string> problems;
        sources.traces = TracesToDraw(sources.runs, folder, &problems);
        for (const std::string& problem : problems) Console(true).Warn(problem + ": left out of the page's charts");
        if (!sources.traces.empty()) sources.files.push_back(folder);
    }
    sources.sweepVersion = ZUZUZAVEV_VERSION;
    sources.writtenUtc = UtcNow();
    const std::string page = HtmlReport(ReportOf(std::move(sources)));
    // Its temporary file is removed whatever comes: Ctrl-C or a TERM is
    // noted, not fatal, while it is written.
    WatchForInterruption();
    if (!WriteWholeFile(options.htmlPath, page, &error)) {
        Console(true).Error(error);
        return kExitSomeFailed;
    }
    if (Interruption() == 0) return kExitMeasured;
    Console(true).Say("interrupted: " + options.htmlPath + " was written whole first");
    return kExitInterrupted + Interruption();
}

}  // namespace sweep
