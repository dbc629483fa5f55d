// What every subcommand that runs the program shares: notes and the
// progress line on standard error, the test file made ready and removed,
// and the runs made, recorded with their point and written to the CSV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "output/chart.h"
#include "output/json.h"
#include "output/output_check.h"
#include "plan/options.h"
#include "plan/plan.h"
#include "output/results.h"
#include "measure/runner.h"
#include "measure/trace_files.h"

namespace sweep {

// Now, ISO 8601 in UTC.
std::string UtcNow();

// A seed from the system's random source.
uint64_t FreshSeed();

// The file as the program is given it: the program takes a first argument
// that begins with "-" for an option.
std::string FileArgument(const std::string& file);

// The programs of a sweep, an empty one for the program next to the
// sweep; the program a point is run with.
std::vector<std::string> ProgramsOf(const GridOptions& options);
std::string ProgramPath(const Point& point);

// Standard error: notes, and the progress (on a terminal one line kept up
// to date, else one line per finished round).
class Console {
public:
    explicit Console(bool quiet);
    // "zuzuzavev-sweep: line", clear of the progress line: a note, of what
    // the sweep does.
    void Say(const std::string& line);
    // "zuzuzavev-sweep: warning: line": what may mislead, or was left
    // undone, while the sweep goes on.
    void Warn(const std::string& line);
    // "zuzuzavev-sweep: error: line": what the sweep could not do; it ends
    // with a status other than 0.
    void Error(const std::string& line);
    void Progress(const std::string& line, bool roundEnded);
    // Ends a progress line left on the terminal.
    void EndProgress();

private:
    void Write(const char* weight, const std::string& line);

    bool quiet_;
    bool terminal_;
    bool shown_ = false;
    size_t width_ = 0;
};

// Whether one of the outputs is standard output ("-"), which it then has
// alone: the sweep's text goes to standard error.
bool TakesStandardOutput(const OutputOptions& outputs);

// The sweep's text (the plan, the table, the answer) written in one piece,
// made printable (PrintableText: it holds file names and fields of CSVs),
// to standard output, or to standard error when toError.
void PrintText(const std::string& text, bool toError = false);

// The first output (--csv, --json, --svg, --html, the folder --trace-dir) that
// cannot be written, said as why; empty when all can. None may be the same
// file as FILE (any of ranks' files in a world of many), the program or
// another output, nor exist as other than a regular file (a folder, not a
// link to one, for --trace-dir); an existing --csv holding runs is refused
// unless --resume or --overwrite-results says what to do with it. The
// inputs too: every program must be a file this user may run, no two
// programs nor two FILEs the same file, and no FILE the same as a program.
std::string OutputProblem(const SweepOptions& options, bool resume, int64_t ranks);

// The grid of the options, with the platform's unit of unbuffered I/O.
Grid GridOf(const GridOptions& options);

// The settings of the JSON's plan that run and best share.
PlanSettings SettingsOf(const SweepOptions& options);

// The warnings of the cache state: warm reads measure memory; where the
// platform cannot measure what a cold eviction left, it says so.
void SayCacheRemarks(const std::vector<Point>& points, Console* console);

// "interrupted: the finished runs are in r.csv<resumeAdvice>; r.json is not
// written; r.svg is not drawn": the JSON and the chart are written for
// whole sweeps only, so none is left that looks complete and is not.
std::string InterruptedText(const OutputOptions& options, const std::string& resumeAdvice);

// What the documents of a whole sweep are made of: its JSON, its results
// (in a world of many the rows of all ranks, each at its point), every row
// of its runs (each rank's too), the chart's style and the metric drawn
// (mbps, iops, p50, p99, max: what best was won by; MB/s where a run lacks
// the latency asked for). The JSON and the rows are given up to them, not
// copied: a long sweep's runs are most of its memory.
struct SweepDocuments {
    nlohmann::json json;
    const std::vector<PointResult>* results = nullptr;
    std::vector<RunRecord> rows;
    ChartStyle style;
    std::string metric = "mbps";
};

// One output file and the text it is to hold.
struct DocumentFile {
    std::string path;
    std::string text;
};

// The documents asked for (--json; --svg, the chart of the results, with
// --log-y or --linear-y, unsettled and noisy points hollow; --html, the
// report page with the kept traces), all made before any is written: none
// is left to pass for the whole of it. An interruption stops the making
// between them (the page takes longest): false, and none made.
bool MakeDocuments(const SweepOptions& options, SweepDocuments sweep, Console* console,
                   std::vector<DocumentFile>* documents);

// Writes each document whole ("-" standard output); false after saying
// why one cannot be written.
bool WriteDocuments(const std::vector<DocumentFile>& documents, Console* console);

// How many of the point's runs, failed ones too, are warm-ups (warmup) or
// measured ones.
int64_t RunsOfKind(const PointResult& result, bool warmup);

// The record of a run of point on file, made by this sweep: where it ran
// and what the program reported. The caller sets when, its round and its
// number.
void FillRecord(const SweepContext& context, const std::string& file, const Point& point, const RunResult& run,
                RunRecord* record);

// How the CSV of the runs is to be opened.
struct CsvStart {
    const RunsCsv* existing = nullptr;  // what --resume read, or null
    std::uintmax_t existingBytes = 0;   // the file's size before --resume read it
    bool overwrite = false;             // --overwrite-results
};

// Opens the CSV of the runs to append rows, laid out as *header says, held
// for this sweep alone while it runs (RowsFile). Without start.existing (or
// for an empty file), a new file: its header written whole and renamed
// into place where no file is, never over one (an empty file that is
// there takes it in one write); with start.overwrite, over the file that
// is there. With start.existing, as --resume read it: every byte of its
// rows kept, a file of an older version written anew with this one's
// columns added (through a temporary file), a line break added after a
// last row that lacks only that. False with the reason; *taken when
// another sweep is writing the file, or made or changed it after this one
// checked or read it: nothing of the other's is touched.
bool OpenRunsCsv(const std::string& path, const CsvStart& start, RowsFile* csv, std::vector<std::string>* header,
                 bool* taken, std::string* error);

// A CSV by the name the user gave it, and its runs.
using NamedRuns = std::pair<std::string, const std::vector<RunRecord>*>;

// What the rows of CSVs name, which no output may be written over: their
// test files and programs (as given, and beside their CSV when relative)
// and, in traceFolder (empty: none), their kept traces.
std::vector<NamedPath> NamedByRows(const std::vector<NamedRuns>& csvs, const std::string& traceFolder);

// The reason the CSV of runs at path could not be read (error), unless the
// file is a trace of the program, as the trace reader knows one: then that,
// with traceAdvice, what to do with a trace instead.
std::string UnreadableCsvText(const std::string& path, const std::string& error, const std::string& traceAdvice);

// "3 runs are not in r.csv, which could not take them: ...": the line a
// sweep ends with, with status 1, when its CSV could not take every run.
std::string UnrecordedText(const std::string& csvPath, int64_t runs);

// The latency of a run that succeeded from its trace at request.tracePath
// (empty: none), taken only when the trace is of this run (TraceMismatch);
// else the reason is in its problem: the program's own line when it could
// not write the trace, or why the trace is missing, cannot be read or is
// another run's. A kept folder then takes the trace under its name, named
// in the record; when it cannot, the run fails with the reason. What is
// left of the trace in the sweep's own folder is removed.
void ReadLatency(TraceFolder* folder, const RunRequest& request, const RunResult& run, RunRecord* record);

}  // namespace sweep
