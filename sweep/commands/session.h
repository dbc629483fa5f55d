// What every subcommand that runs the program shares: notes and the
// progress line on standard error, the test file made ready and removed,
// and the runs made, recorded with their point and written to the CSV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "output/chart.h"
#include "output/json.h"
#include "output/output_check.h"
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

// The test files and the programs of a sweep (the first alone where only
// that is set); the program a point is run with.
std::vector<std::string> FilesOf(const RunOptions& options);
std::vector<std::string> ProgramsOf(const RunOptions& options);
std::string ProgramPath(const Point& point);

// Standard error: notes, and the progress (on a terminal one line kept up
// to date, else one line per finished round).
class Console {
public:
    explicit Console(bool quiet);
    // "zuzuzavev-sweep: line", clear of the progress line.
    void Say(const std::string& line);
    void Progress(const std::string& line, bool roundEnded);
    // Ends a progress line left on the terminal.
    void EndProgress();

private:
    bool quiet_;
    bool terminal_;
    bool shown_ = false;
    size_t width_ = 0;
};

// The first output (--csv, --json, --svg, the folder --trace-dir) that
// cannot be written, said as why; empty when all can. None may be the same
// file as FILE (any of ranks' files in a world of many), the program or
// another output, nor exist as other than a regular file (a folder, not a
// link to one, for --trace-dir); an existing --csv holding runs is refused
// unless --resume or --overwrite-results says what to do with it. The
// inputs too: every program must be a file this user may run, no two
// programs nor two FILEs the same file, and no FILE the same as a program.
std::string OutputProblem(const RunOptions& options, int64_t ranks);

// The output files can be written: checked before anything runs or is
// made; false after saying why.
bool CheckOutputs(const RunOptions& options, Console* console);

// The grid of the options, with the platform's unit of unbuffered I/O.
Grid GridOf(const RunOptions& options);

// The context of a sweep with what every subcommand fills in alike: the
// program, the seed, the time, the host, its OS and the file's file system.
SweepContext StartContext(const RunOptions& options);

// The test file made ready for points: the rules of test_file.h applied,
// their notes and the cache warnings said, the file made when the sweep
// must. status is -1 to go on, else the exit status to end with.
struct PreparedFile {
    int status = -1;
    bool removeAtEnd = false;  // the sweep made it and is not to keep it
};
PreparedFile PrepareTestFile(const SweepContext& context, const std::vector<Point>& points, Console* console);

// The warnings of the cache state: warm reads measure memory; where the
// platform cannot measure what a cold eviction left, it says so.
void SayCacheRemarks(const std::vector<Point>& points, Console* console);

// Removes the test file when prepared says so.
void CleanUpTestFile(const SweepContext& context, const PreparedFile& prepared, Console* console);

// "interrupted: the finished runs are in r.csv<resumeAdvice>; r.json is not
// written; r.svg is not drawn": the JSON and the chart are written for
// whole sweeps only, so none is left that looks complete and is not.
std::string InterruptedText(const RunOptions& options, const std::string& resumeAdvice);

// Writes json to --json and the chart of the results' runs (in a world of
// many the rows of all ranks, each at its point) to --svg, where asked for;
// false after saying why one cannot be written. No part of a document is
// left to pass for the whole of it. The chart takes --log-y or --linear-y
// from options and draws unsettled and noisy points hollow; style brings
// the rest.
bool WriteJsonAndChart(const RunOptions& options, const nlohmann::json& json,
                       const std::vector<PointResult>& results, ChartStyle style, Console* console);

// How many of the point's runs, failed ones too, are warm-ups (warmup) or
// measured ones.
int64_t RunsOfKind(const PointResult& result, bool warmup);

// The record of a run of point on file, made by this sweep: where it ran
// and what the program reported. The caller sets when, its round and its
// number.
void FillRecord(const SweepContext& context, const std::string& file, const Point& point, const RunResult& run,
                RunRecord* record);

// Opens the CSV of the runs to append rows, laid out as *header says.
// Without existing (or for an empty file), a new file: its header written
// whole and renamed into place. With existing, as --resume read it: every
// byte of its rows kept, a file of an older version written anew with this
// one's columns added (through a temporary file), a line break added after
// a last row that lacks only that. False with the reason.
bool OpenRunsCsv(const std::string& path, const RunsCsv* existing, RowsFile* csv, std::vector<std::string>* header,
                 std::string* error);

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

// Makes runs of points and records them: in the point's result, in the CSV
// as each ends, with a note for a point's first failure and for a cold
// eviction that left much of the file in memory.
class RunRecorder {
public:
    RunRecorder(const SweepContext& context, Console* console, size_t points);
    // Opens a new CSV with its header. False with the reason.
    bool OpenCsv(const std::string& path, std::string* error);
    // Has every run write its trace into folder, read for its latency.
    void TraceInto(TraceFolder* folder) { traces_ = folder; }
    // Makes one run of point number index in round; the run as made. A run
    // the interruption cut short is not recorded.
    RunResult Make(PointResult* result, size_t index, int64_t round, bool warmup);
    // The runs made that the CSV could not take; each was said as it ended.
    int64_t Unrecorded() const { return unrecorded_; }

private:
    const SweepContext& context_;
    Console* console_;
    std::string file_;
    RowsFile csv_;
    std::vector<std::string> header_;
    int64_t unrecorded_ = 0;
    std::vector<bool> residentWarned_;
    TraceFolder* traces_ = nullptr;
};

}  // namespace sweep
