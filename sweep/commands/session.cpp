#include "commands/session.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <system_error>
#include <utility>

#include "measure/cache.h"
#include "measure/own_folder.h"
#include "measure/process.h"
#include "measure/report_parser.h"
#include "output/chart.h"
#include "output/ranks.h"
#include "output/comparison.h"
#include "output/csv.h"
#include "output/html_report.h"
#include "output/new_file.h"
#include "output/report_page.h"
#include "output/output_check.h"
#include "output/printable.h"
#include "measure/system_info.h"
#include "measure/test_file.h"
#include "output/trace_series.h"

namespace sweep {

int64_t RunsOfKind(const PointResult& result, bool warmup) {
    int64_t count = 0;
    for (const RunRecord& run : result.runs) count += run.warmup == warmup ? 1 : 0;
    return count;
}

void FillRecord(const SweepContext& context, const std::string& file, const Point& point, const RunResult& run,
                RunRecord* record) {
    record->host = context.host;
    record->os = context.os;
    record->filesystem = context.filesystem;
    record->file = file;
    record->point = point;
    record->seed = std::to_string(context.seed);
    record->cacheResidentFraction = run.residentFraction;
    static_cast<RunOutcome&>(*record) = run;
    record->command = run.command;
    record->note = run.note;
    record->diskReadBytes = run.storageReadBytes;
    record->diskWriteBytes = run.storageWriteBytes;
}

std::string InterruptedText(const OutputOptions& options, const std::string& resumeAdvice) {
    return std::string("interrupted") +
           (options.csvPath.empty() ? "" : ": the finished runs are in " + options.csvPath + resumeAdvice) +
           (options.jsonPath.empty() ? "" : "; " + options.jsonPath + " is not written") +
           (options.svgPath.empty() ? "" : "; " + options.svgPath + " is not drawn") +
           (options.htmlPath.empty() ? "" : "; " + options.htmlPath + " is not written");
}

namespace {

// The chart of the results' runs, of metric: takes --log-y or --linear-y
// from options and draws unsettled and noisy points hollow; style brings
// the rest.
std::string ChartOfResults(const OutputOptions& options, const std::vector<PointResult>& results, ChartStyle style,
                           const std::string& metric) {
    std::vector<RunRecord> runs;
    style.yScale = options.yScale;
    for (const PointResult& result : results) {
        runs.insert(runs.end(), result.runs.begin(), result.runs.end());
        if (result.unsettled) style.unsettled.push_back(result.point);
        if (result.noisy) style.noisy.push_back(result.point);
    }
    std::vector<RunRecord> drawn = RowsOfPoints(std::move(runs));
    std::vector<RunRecord> ofMetric;
    std::string error;
    if (metric != "mbps" && RunsOfMetric(drawn, metric, options.csvPath, &ofMetric, &error)) {
        drawn = std::move(ofMetric);
        style.unit = MetricUnit(metric);
    }
    return ChartSvg(std::move(drawn), style);
}

// The report page of the sweep: its JSON, every row of its runs and its
// kept traces.
std::string PageOfSweep(const SweepOptions& options, nlohmann::json json, std::vector<RunRecord> rows,
                        Console* console) {
    ReportSources sources;
    sources.name = options.outputs.csvPath;
    sources.runs = std::move(rows);
    sources.json = std::move(json);
    if (!options.traceDir.empty()) {
        std::vector<std::string> problems;
        sources.traces = TracesToDraw(sources.runs, options.traceDir, &problems);
        for (const std::string& problem : problems) console->Warn(problem + ": left out of the page's charts");
    }
    sources.sweepVersion = ZUZUZAVEV_VERSION;
    sources.writtenUtc = UtcNow();
    return HtmlReport(ReportOf(std::move(sources)));
}

}  // namespace

bool MakeDocuments(const SweepOptions& options, SweepDocuments sweep, Console* console,
                   std::vector<DocumentFile>* documents) {
    const OutputOptions& outputs = options.outputs;
    documents->clear();
    if (!outputs.jsonPath.empty() && Interruption() == 0) {
        documents->push_back({outputs.jsonPath, JsonText(sweep.json)});
    }
    if (!outputs.svgPath.empty() && Interruption() == 0) {
        documents->push_back({outputs.svgPath, ChartOfResults(outputs, *sweep.results, sweep.style, sweep.metric)});
    }
    if (!outputs.htmlPath.empty() && Interruption() == 0) {
        documents->push_back(
            {outputs.htmlPath, PageOfSweep(options, std::move(sweep.json), std::move(sweep.rows), console)});
    }
    if (Interruption() == 0) return true;
    documents->clear();
    return false;
}

bool WriteDocuments(const std::vector<DocumentFile>& documents, Console* console) {
    bool written = true;
    for (const DocumentFile& document : documents) {
        std::string error;
        if (!WriteWholeFile(document.path, document.text, &error)) {
            console->Error(error);
            written = false;
        }
    }
    return written;
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &now);
#else
    gmtime_r(&now, &parts);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

uint64_t FreshSeed() {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
}

std::string FileArgument(const std::string& file) { return !file.empty() && file[0] == '-' ? "./" + file : file; }

Console::Console(bool quiet) : quiet_(quiet), terminal_(ErrorIsTerminal()) {}

void Console::Say(const std::string& line) { Write("", line); }

void Console::Warn(const std::string& line) { Write("warning: ", line); }

void Console::Error(const std::string& line) { Write("error: ", line); }

// Each line goes out in one write: the standard error stream is unbuffered,
// and under mpirun the ranks share it, so a line written in pieces could be
// cut by another rank's.
void Console::Write(const char* weight, const std::string& line) {
    std::string text;
    if (shown_) {
        text = "\r" + std::string(width_, ' ') + "\r";
        shown_ = false;
    }
    text += "zuzuzavev-sweep: " + std::string(weight) + PrintableLine(line) + "\n";
    std::cerr << text;
}

bool TakesStandardOutput(const OutputOptions& outputs) {
    for (const std::string* path : {&outputs.csvPath, &outputs.jsonPath, &outputs.svgPath, &outputs.htmlPath}) {
        if (IsStandardOutput(*path)) return true;
    }
    return false;
}

void PrintText(const std::string& text, bool toError) {
    (toError ? std::cerr : std::cout) << PrintableText(text) << std::flush;
}

void Console::Progress(const std::string& line, bool roundEnded) {
    if (quiet_) return;
    if (terminal_) {
        // Spaces, not a terminal's control sequence, wipe what is left of a
        // longer line before: every console shows them alike.
        const std::string shown = PrintableLine(line);
        std::cerr << "\r" + shown + std::string(width_ > shown.size() ? width_ - shown.size() : 0, ' ') << std::flush;
        width_ = std::max(width_, shown.size());
        shown_ = true;
    } else if (roundEnded) {
        std::cerr << PrintableLine(line) + "\n";
    }
}

void Console::EndProgress() {
    if (shown_) std::cerr << "\n";
    shown_ = false;
}

namespace {

// Why an existing --csv may not take this sweep's rows, empty when it may:
// its runs are the user's, kept unless --resume continues them or
// --overwrite-results lets them go.
std::string ExistingResultsProblem(const OutputOptions& options, bool resume) {
    const std::string& path = options.csvPath;
    std::error_code failure;
    if (!std::filesystem::exists(path, failure)) return std::string();
    // A sweep that is writing it still keeps it, whatever this one would do.
    RowsFile held;
    std::string error;
    if (!held.Open(path, &error) && held.HeldElsewhere()) {
        return "--csv: " + error + ": choose another file, or --resume it once that sweep has ended";
    }
    held.Close();
    if (resume || options.overwriteResults || std::filesystem::file_size(path, failure) == 0) return std::string();
    RunsCsv csv;
    const std::string what = ReadRunsCsvFile(path, &csv, &error)
                                 ? path + " holds " + std::to_string(csv.runs.size()) +
                                       (csv.runs.size() == 1 ? " run" : " runs") +
                                       "; add --resume to continue it, or choose another file"
                                 : path + " exists and is not a CSV of the sweep's runs; choose another file";
    return "--csv: " + what + " (--overwrite-results replaces it)";
}

// Why the program at path (what --program gave, or the one next to the
// sweep) cannot be run, empty when it can: found out before anything runs
// rather than by every run failing.
std::string ProgramProblem(const std::string& given, const std::string& path) {
    const std::string name = given.empty() ? "the program next to the sweep, " + path + "," : "--program " + path;
    const std::string advice =
        given.empty() ? "; give the zuzuzavev executable with --program" : "; give the path of the zuzuzavev executable";
    std::error_code failure;
    const std::filesystem::file_status state = std::filesystem::status(path, failure);
    if (!std::filesystem::exists(state)) return name + " does not exist" + advice;
    if (std::filesystem::is_directory(state)) return name + " is a folder" + advice;
    if (!std::filesystem::is_regular_file(state)) return name + " is not a regular file" + advice;
    if (!MayRun(path)) return name + " is not a program you may run (chmod +x)" + advice;
    return std::string();
}

// Why the programs and test files cannot be measured as given, empty when
// they can: each program must be one that can run, no two programs and no
// two FILEs may be one file under two names (a link, another spelling:
// they would be measured as two variants of one), and no FILE may be a
// program, which a write workload would overwrite.
std::string InputsProblem(const GridOptions& options, int64_t ranks) {
    const std::vector<std::string> given = ProgramsOf(options);
    std::vector<std::string> programs;
    for (const std::string& program : given) {
        programs.push_back(program.empty() ? DefaultProgramPath() : program);
        const std::string problem = ProgramProblem(program, programs.back());
        if (!problem.empty()) return problem;
    }
    const std::vector<std::string>& files = options.files;
    for (const auto& [what, paths] : {std::make_pair("--program", programs), std::make_pair("FILE", files)}) {
        for (size_t i = 0; i < paths.size(); ++i) {
            for (size_t k = 0; k < i; ++k) {
                if (SameFile(paths[i], paths[k])) {
                    return std::string(what) + ": " + paths[i] + " is the same file as " + paths[k] +
                           ": one file would be measured as two variants; give it once";
                }
            }
        }
    }
    for (const std::string& file : files) {
        for (int64_t rank = 0; rank < ranks; ++rank) {
            const std::string path = ranks > 1 ? RankFile(file, rank) : file;
            for (const std::string& program : programs) {
                if (SameFile(path, program)) {
                    return (ranks > 1 ? "rank " + std::to_string(rank) + "'s FILE " : std::string("FILE ")) + path +
                           " is the same file as --program " + program +
                           ": the sweep does not measure on the program it runs; choose another file";
                }
            }
        }
    }
    return std::string();
}

}  // namespace

std::string OutputProblem(const SweepOptions& options, bool resume, int64_t ranks) {
    const OutputOptions& outputs = options.outputs;
    if (IsStandardOutput(outputs.csvPath)) return "--csv: the runs are written to a file as they end; give its name";
    std::vector<NamedPath> inputs;
    for (const std::string& program : ProgramsOf(options.grid)) {
        inputs.push_back({"--program", program.empty() ? DefaultProgramPath() : program});
    }
    for (const std::string& file : options.grid.files) {
        for (int64_t rank = 0; rank < ranks; ++rank) {
            inputs.push_back({ranks > 1 ? "rank " + std::to_string(rank) + "'s FILE" : "FILE",
                              ranks > 1 ? RankFile(file, rank) : file});
        }
    }
    const std::string problem = OutputsProblem(
        {{"--csv", outputs.csvPath}, {"--json", outputs.jsonPath}, {"--svg", outputs.svgPath},
         {"--html", outputs.htmlPath}, {"--trace-dir", options.traceDir, true}},
        inputs);
    if (!problem.empty()) return problem;
    const std::string unusable = InputsProblem(options.grid, ranks);
    return unusable.empty() ? ExistingResultsProblem(outputs, resume) : unusable;
}

std::vector<std::string> ProgramsOf(const GridOptions& options) {
    return options.programs.empty() ? std::vector<std::string>{std::string()} : options.programs;
}

std::string ProgramPath(const Point& point) {
    return point.program.empty() ? DefaultProgramPath() : point.program;
}

Grid GridOf(const GridOptions& options) {
    Grid grid;
    grid.files.clear();
    for (const std::string& file : options.files) grid.files.push_back(FileArgument(file));
    grid.programs = ProgramsOf(options);
    grid.workloads = options.workloads;
    grid.pageSizes = options.pageSizes;
    grid.pagesPerRequest = options.pagesPerRequest;
    grid.fileSizes = options.fileSizes;
    grid.caches.clear();
    for (CacheState state : options.caches) grid.caches.push_back(NameOf(state));
    grid.unbufferedUnit = UnbufferedUnit();
    return grid;
}

PlanSettings SettingsOf(const SweepOptions& options) {
    PlanSettings settings;
    settings.arguments = options.arguments;
    settings.file = options.grid.files.front();
    settings.workloads = options.grid.workloads;
    settings.pageSizes = options.grid.pageSizes;
    settings.pagesPerRequest = options.grid.pagesPerRequest;
    settings.fileSizes = options.grid.fileSizes;
    for (CacheState state : options.grid.caches) settings.caches.push_back(NameOf(state));
    settings.runTimeoutS = options.testFile.runTimeoutS;
    settings.latency = options.latency;
    settings.traceDir = options.traceDir;
    return settings;
}

void SayCacheRemarks(const std::vector<Point>& points, Console* console) {
    bool anyWarm = false;
    bool anyCold = false;
    for (const Point& point : points) {
        anyWarm = anyWarm || point.cache == "warm";
        anyCold = anyCold || point.cache == "cold";
    }
    if (anyWarm) {
        console->Warn("--cache warm: the buffered reads measure the page cache, that is memory, not the disk");
    }
    if (anyCold && !ColdCacheRemark().empty()) console->Say(ColdCacheRemark());
}

namespace {

// The columns of this version that header lacks.
std::vector<std::string> MissingColumns(const std::vector<std::string>& header) {
    std::vector<std::string> missing;
    for (const std::string& column : RunColumns()) {
        if (std::find(header.begin(), header.end(), column) == header.end()) missing.push_back(column);
    }
    return missing;
}

// A CSV of an older version as it is written anew: this version's columns
// after those it has (extra ones a user added kept, every field as it was
// but the format version).
std::string WithMissingColumns(const RunsCsv& existing, std::vector<std::string>* header) {
    *header = existing.header;
    for (const std::string& column : MissingColumns(existing.header)) header->push_back(column);
    const size_t version = static_cast<size_t>(std::find(header->begin(), header->end(), "format_version") - header->begin());
    std::string text = CsvRow(*header);
    for (size_t i = 0; i < existing.rows.size(); ++i) {
        RunRecord run = existing.runs[i];
        run.formatVersion = kFormatVersion;
        const std::vector<std::string> fields = FieldsInHeader(run, *header);
        std::vector<std::string> row = existing.rows[i];
        row[version] = fields[version];
        row.insert(row.end(), fields.begin() + static_cast<std::ptrdiff_t>(row.size()), fields.end());
        text += CsvRow(row);
    }
    return text;
}

// The CSV at path held for this sweep's rows (RowsFile::Open), of the size
// it is known to have: a sweep that holds it, or that added rows since,
// is another's, in the way (*taken).
bool HoldCsv(const std::string& path, std::uintmax_t bytes, RowsFile* csv, bool* taken, std::string* error) {
    if (!csv->Open(path, error)) {
        *taken = csv->HeldElsewhere();
        if (*taken) *error = "--csv: " + *error + ": choose another file, or --resume it once that sweep has ended";
        return false;
    }
    if (csv->Bytes() == bytes) return true;
    csv->Close();
    *taken = true;
    *error = "--csv: " + path + " changed while this sweep got ready (another sweep is writing it): choose another "
             "file, or --resume it once that sweep has ended";
    return false;
}

// text in a new file, held (*csv) before it takes the place of the file at
// path: by replace (std::filesystem::rename, the file a link at path
// points to; old, its hold, let go just before where the platform asks),
// or where no file is (MoveToNewName, false with errno EEXIST when one
// is). Whichever sweep opens the name meanwhile finds a file held, or
// keeps the rename from replacing it; never one that is let go.
bool PutHeldInPlace(const std::string& path, const std::string& text, RowsFile* old, RowsFile* csv,
                    std::string* error) {
    const bool replace = old != nullptr;
    const std::string target = replace ? ReplaceablePath(path) : path;
    const std::string temporary = WriteTemporaryBeside(target, text, error);
    if (temporary.empty()) return false;
    std::error_code failure;
    if (!csv->Open(temporary, error)) {
        std::filesystem::remove(temporary, failure);
        return false;
    }
    bool placed = true;
    int reason = 0;
    if (replace) {
        if (!kOpenFilesCanBeReplaced) old->Close();
        std::filesystem::rename(temporary, target, failure);
        placed = !failure;
        if (failure) *error = "cannot write " + path + ": " + failure.message() + "; it is as it was";
    } else if (!MoveToNewName(temporary, path)) {
        reason = errno;
        placed = false;
        *error = "cannot make " + path + ": " + std::strerror(reason);
    }
    if (placed) {
        csv->Renamed(path);
        return true;
    }
    csv->Close();
    std::filesystem::remove(temporary, failure);
    errno = reason;
    return false;
}

// A CSV of this sweep's own: made under its name only where no file is
// (never replacing one another sweep made meanwhile), or an empty file
// there taking the header.
bool MakeRunsCsv(const std::string& path, const std::string& header, RowsFile* csv, bool* taken, std::string* error) {
    std::error_code failure;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, failure))) {
        if (PutHeldInPlace(path, header, nullptr, csv, error)) return true;
        if (errno != EEXIST) return false;
    }
    // A file is there: empty when checked, it takes the header only while
    // it still is.
    if (!HoldCsv(path, 0, csv, taken, error)) {
        if (*taken) {
            *error = "--csv: another sweep made " + path + " while this one got ready: choose another file, or "
                     "--resume it once that sweep has ended";
        }
        return false;
    }
    return csv->Append(header, error);
}

}  // namespace

bool OpenRunsCsv(const std::string& path, const CsvStart& start, RowsFile* csv, std::vector<std::string>* header,
                 bool* taken, std::string* error) {
    *taken = false;
    const RunsCsv* existing = start.existing;
    const bool resumed = existing != nullptr && !existing->header.empty();
    *header = resumed ? existing->header : RunColumns();
    std::error_code failure;
    if (!resumed && start.overwrite && std::filesystem::exists(path, failure)) {
        // --overwrite-results: the file is replaced, unless a sweep is
        // writing it still; held until its successor is.
        RowsFile old;
        return HoldCsv(path, std::filesystem::file_size(path, failure), &old, taken, error) &&
               PutHeldInPlace(path, CsvRow(*header), &old, csv, error);
    }
    if (!resumed) return MakeRunsCsv(path, CsvRow(*header), csv, taken, error);
    // --resume: the rows read are all the file holds, once held.
    if (!HoldCsv(path, start.existingBytes, csv, taken, error)) return false;
    if (!MissingColumns(existing->header).empty()) {
        // Written anew, and held before it takes the old one's place.
        RowsFile fresh;
        if (!PutHeldInPlace(path, WithMissingColumns(*existing, header), csv, &fresh, error)) {
            *error = "cannot write " + path + " anew in this version's columns: " + *error;
            return false;
        }
        *csv = std::move(fresh);
        return true;
    }
    // A last row that lacks only its line break is whole: the rows go after it.
    return existing->endsInLineBreak || csv->Append("\n", error);
}

std::vector<NamedPath> NamedByRows(const std::vector<NamedRuns>& csvs, const std::string& traceFolder) {
    std::set<std::string> files;
    std::set<std::string> programs;
    std::set<std::string> traces;
    auto add = [](std::set<std::string>* names, const std::string& name, const std::string& csvPath) {
        if (name.empty()) return;
        names->insert(name);
        const std::filesystem::path path(name);
        if (path.is_relative()) names->insert((std::filesystem::path(csvPath).parent_path() / path).string());
    };
    for (const auto& [csvPath, runs] : csvs) {
        for (const RunRecord& run : *runs) {
            add(&files, run.file, csvPath);
            add(&programs, run.point.program, csvPath);
            if (!traceFolder.empty() && !run.trace.empty()) {
                traces.insert((std::filesystem::path(traceFolder) / run.trace).string());
            }
        }
    }
    std::vector<NamedPath> named;
    for (const std::string& file : files) named.push_back({"a test file the runs name", file});
    for (const std::string& program : programs) named.push_back({"a program the runs name", program});
    for (const std::string& trace : traces) named.push_back({"a kept trace", trace});
    return named;
}

std::string UnreadableCsvText(const std::string& path, const std::string& error, const std::string& traceAdvice) {
    TraceSeries trace;
    std::string notTrace;
    if (!ReadTraceFile(path, &trace, &notTrace)) return error;
    return path + " is a trace of the program, not the CSV of a sweep's runs: " + traceAdvice;
}

std::string UnrecordedText(const std::string& csvPath, int64_t runs) {
    return std::to_string(runs) + (runs == 1 ? " run is" : " runs are") + " not in " + csvPath +
           ", which could not take them: --resume with it, once it can, makes them again";
}

void ReadLatency(TraceFolder* folder, const RunRequest& request, const RunResult& run, RunRecord* record) {
    const std::string& tracePath = request.tracePath;
    if (tracePath.empty()) return;
    TraceSeries series;
    std::string error;
    const std::string programSaid = TraceWarning(run.output);
    if (record->ok && !programSaid.empty()) {
        record->latency.problem = programSaid;  // the program's own reason, which a missing file would hide
    } else if (record->ok && ReadTraceFile(tracePath, &series, &error)) {
        const std::string mismatch =
            TraceMismatch(series, TracedRun{request.point, request.file, run.elapsedS, run.startNs, run.endNs});
        if (mismatch.empty()) {
            record->latency = LatencyOfHistogram(AllRequests(series));
            record->latency.span = series.span;
            if (!record->latency.measured) record->latency.problem = tracePath + ": no requests";
        } else {
            record->latency.problem = mismatch;
        }
    } else if (record->ok) {
        record->latency.problem = error;
    }
    if (folder->kept && TraceExists(tracePath)) {
        if (KeepTrace(folder, tracePath, &error)) {
            record->trace = std::filesystem::path(tracePath).filename().string();
        } else if (record->ok) {
            // The rows would name a trace that is not this run's.
            record->ok = false;
            record->error = error;
        }
    }
    DoneWithTrace(*folder, tracePath);
}

}  // namespace sweep
