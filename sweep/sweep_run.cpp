/*
 * Runs a whole sweep of real runs of the program. It checks the outputs, plans the grid, prepares
 * the test file and the CSV (reading back earlier runs on resume), then makes rounds of shuffled
 * runs and writes the table, JSON and chart. A Session carries the shared state through every
 * step: one PointResult per planned point, the CSV stream, the round counter, the point last run
 * and the progress line. Each run goes through MakeRun, which records it in its point's result and
 * appends its CSV row before the progress is updated. Rounds first give every point its planned
 * warmup and measured runs, then, with --until-cv, more runs to the points still too noisy. An
 * interruption stops the rounds and leaves only the CSV.
 */
#include "sweep_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <system_error>
#include <utility>

#include "cache.h"
#include "chart.h"
#include "csv.h"
#include "json_output.h"
#include "order.h"
#include "output_check.h"
#include "plan.h"
#include "process.h"
#include "progress.h"
#include "results.h"
#include "runner.h"
#include "system_info.h"
#include "table.h"
#include "test_file.h"

namespace sweep {

namespace {

// More than this share of the file's pages left in memory after an
// eviction is worth a warning.
constexpr double kResidentWarning = 0.10;

// ISO 8601 UTC to the second; the 20 characters fit the 32-byte buffer.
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

// The first draw is shifted into the high 32 bits and the second is XORed into the low ones.
uint64_t FreshSeed() {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
}

// The program takes a first argument that begins with "-" for an option.
std::string FileArgument(const std::string& file) { return !file.empty() && file[0] == '-' ? "./" + file : file; }

// round starts at 1, and ResumeFrom raises it past every round already in the CSV. lastPoint is
// kNoPoint until the first run, and residentWarned holds one flag per planned point. progressWidth
// is the longest progress line written so far, so a shorter one can be padded over it.
struct Session {
    const RunOptions* options = nullptr;
    SweepContext context;
    std::string file;  // as the program is given it
    std::vector<PointResult> results;
    std::ofstream csv;
    bool csvFailed = false;
    int64_t round = 1;
    size_t lastPoint = kNoPoint;
    std::vector<bool> residentWarned;
    bool terminal = false;
    bool progressShown = false;
    size_t progressWidth = 0;
    Progress progress;
    std::chrono::steady_clock::time_point start;
};

// A line on standard error, clear of the progress line.
void Say(Session* session, const std::string& line) {
    // The progress line has no newline, so it is blanked with spaces before the message is written
    // in its place; the next ShowProgress draws it again.
    if (session != nullptr && session->progressShown) {
        std::cerr << "\r" << std::string(session->progressWidth, ' ') << "\r";
        session->progressShown = false;
    }
    std::cerr << "zuzuzavev-sweep: " << line << "\n";
}

void ShowProgress(Session& s, bool roundEnded) {
    // quiet suppresses every progress line, but not the messages that Say writes.
    if (s.options->quiet) return;
    if (s.terminal) {
        // Spaces, not a terminal's control sequence, wipe what is left of a
        // longer line before: every console shows them alike.
        const std::string line = ProgressLine(s.progress);
        std::cerr << "\r" << line << std::string(s.progressWidth > line.size() ? s.progressWidth - line.size() : 0, ' ')
                  << std::flush;
        // The width only grows, so the padding covers the longest line ever shown.
        s.progressWidth = std::max(s.progressWidth, line.size());
        s.progressShown = true;
    } else if (roundEnded) {
        std::cerr << ProgressLine(s.progress) << "\n";
    }
}

int64_t RunsOfKind(const PointResult& result, bool warmup) {
    int64_t count = 0;
    for (const RunRecord& run : result.runs) count += run.warmup == warmup ? 1 : 0;
    return count;
}

bool NeedsPlannedRun(const Session& s, size_t i) {
    const PointResult& r = s.results[i];
    return !r.failed && (WarmupRuns(r) < s.options->warmup || MeasuredRuns(r) < s.options->runs);
}

// Extra runs need --until-cv, a point that has not failed, fewer measured runs than maxRuns, and a
// CV still above the target.
bool NeedsMoreRuns(const Session& s, size_t i) {
    const PointResult& r = s.results[i];
    return s.options->untilCv > 0 && !r.failed && MeasuredRuns(r) < s.options->maxRuns &&
           r.summary.cvPercent > s.options->untilCv;
}

size_t PlannedRunsLeft(const Session& s) {
    size_t left = 0;
    for (const PointResult& r : s.results) {
        if (r.failed) continue;
        // Each shortfall is clamped at 0, so a point that already has more runs than planned, as
        // after a resume, does not cancel out another point's missing runs.
        left += static_cast<size_t>(std::max<int64_t>(0, s.options->warmup - WarmupRuns(r)) +
                                    std::max<int64_t>(0, s.options->runs - MeasuredRuns(r)));
    }
    return left;
}

// Makes one run of point i and records it; false when the sweep was
// interrupted (a run cut short by it is not recorded).
bool MakeRun(Session& s, size_t i, bool warmup) {
    PointResult& result = s.results[i];
    RunRequest request;
    request.program = s.context.program;
    request.file = s.file;
    request.point = result.point;
    request.timeoutS = s.options->runTimeoutS;
    RunRecord record;
    // The start time is taken before the run, so it marks when the run began.
    record.startedUtc = UtcNow();
    const RunResult run = RunOnce(request);
    // An interrupted run returns here, before anything is recorded, so neither the result nor the
    // CSV holds a run that was cut short.
    if (run.interrupted) return false;
    record.host = s.context.host;
    record.os = s.context.os;
    record.filesystem = s.context.filesystem;
    record.file = s.file;
    record.point = result.point;
    record.cacheResidentFraction = run.residentFraction;
    record.round = s.round;
    // The count is of runs of the same kind only, so warmup and measured runs are numbered
    // separately from 1.
    record.run = RunsOfKind(result, warmup) + 1;
    record.warmup = warmup;
    record.ok = run.ok;
    record.mbPerS = run.mbPerS;
    record.elapsedS = run.elapsedS;
    record.error = run.error;
    record.command = run.command;
    // The failure message is given only when this run turns the point failed, not again for later
    // rounds.
    const bool wasFailed = result.failed;
    AddRun(&result, record);
    if (s.csv.is_open() && !s.csvFailed) {
        // Flushing after every row limits the loss on an interruption to the row being written,
        // which a later --resume cuts off.
        s.csv << CsvRow(RunToFields(record)) << std::flush;
        // After the first failed write, no further rows are attempted and the message is given
        // once.
        if (!s.csv) {
            s.csvFailed = true;
            Say(&s, "cannot write " + s.options->csvPath + "; the runs from here on are not in it");
        }
    }
    if (!wasFailed && result.failed) Say(&s, "failed: " + PointLabel(result.point) + ": " + run.error);
    // The warning is given only once per point, on its first run that leaves more than 10 % of the
    // file resident.
    if (run.residentFraction > kResidentWarning && !s.residentWarned[i]) {
        s.residentWarned[i] = true;
        char share[32];
        std::snprintf(share, sizeof share, "%.0f%%", run.residentFraction * 100);
        Say(&s, "warning: " + PointLabel(result.point) + ": " + share +
                    " of the file stayed in memory after the eviction: these reads measure memory as much as the disk");
    }
    s.progress.runsDone += 1;
    s.progress.haveLast = run.ok;
    s.progress.lastMbPerS = run.mbPerS;
    s.progress.elapsedS = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
    // An interruption that arrives after the run finished still ends the sweep, but only once this
    // run has been recorded.
    return Interruption() == 0;
}

// One round over members, shuffled; false when interrupted.
bool RunRound(Session& s, const std::vector<size_t>& members, bool planned) {
    // The shuffled order is drawn from the sweep's seed, the round number and the point run last.
    const std::vector<size_t> order = ShuffledRound(members, s.context.seed, s.round, s.lastPoint);
    s.progress.round = s.round;
    s.progress.roundPoints = order.size();
    for (size_t k = 0; k < order.size(); ++k) {
        const size_t i = order[k];
        // A point can fail earlier in the same round, and then its remaining runs are skipped.
        if (s.results[i].failed) continue;
        // In planned rounds a point makes all its warmup runs before its measured ones. In
        // --until-cv rounds every run is measured.
        const bool warmup = planned && WarmupRuns(s.results[i]) < s.options->warmup;
        if (!MakeRun(s, i, warmup)) return false;
        s.lastPoint = i;
        s.progress.point = k + 1;
        // The runs still to go are known only for planned rounds; in --until-cv rounds they are
        // shown as 0.
        s.progress.runsLeft = planned ? PlannedRunsLeft(s) : 0;
        ShowProgress(s, k + 1 == order.size());
    }
    // The round number is raised only after a whole round, so an interrupted round leaves it
    // unchanged.
    ++s.round;
    return true;
}

// The rounds: the planned runs, then more for the points still above
// --until-cv. False when interrupted.
bool RunRounds(Session& s) {
    // The members are collected again before each round. The planned phase ends when every point
    // that has not failed has its warmup and measured runs. The second phase ends when each point
    // is within --until-cv, has reached maxRuns or has failed.
    for (bool planned : {true, false}) {
        while (true) {
            std::vector<size_t> members;
            for (size_t i = 0; i < s.results.size(); ++i) {
                if (planned ? NeedsPlannedRun(s, i) : NeedsMoreRuns(s, i)) members.push_back(i);
            }
            if (members.empty()) break;
            if (!RunRound(s, members, planned)) return false;
        }
    }
    return true;
}

// Reads the runs that --resume counts into the session; false with a
// message when the file cannot be read.
bool ResumeFrom(Session& s, size_t* wholeBytes, bool* exists, std::string* error) {
    *exists = StateOfFile(s.options->csvPath).exists;
    *wholeBytes = 0;
    if (!*exists) return true;
    std::vector<RunRecord> runs;
    if (!ReadRunsCsvFile(s.options->csvPath, &runs, wholeBytes, error)) return false;
    for (const RunRecord& run : runs) {
        // The round number moves past every round in the file, including rows for other files, so
        // new runs never reuse a round number already in the CSV.
        if (run.round >= s.round) s.round = run.round + 1;
        if (run.file != s.file) continue;
        for (PointResult& result : s.results) {
            // A run is credited to each planned point equal to its point; runs of points no longer
            // in the plan stay only in the file.
            if (result.point == run.point) AddRun(&result, run);
        }
    }
    return true;
}

bool OpenCsv(Session& s, bool resumeExisting, size_t wholeBytes, std::string* error) {
    const std::string& path = s.options->csvPath;
    if (resumeExisting) {
        // What an interrupted writer left of its last row goes; the rows
        // before it stay as they are.
        std::error_code failure;
        // wholeBytes is the length up to the end of the last whole row read, so cutting the file
        // to it drops only a partial last row.
        if (std::filesystem::file_size(path, failure) != wholeBytes) std::filesystem::resize_file(path, wholeBytes, failure);
        if (failure) {
            *error = "cannot cut the unfinished last row from " + path + ": " + failure.message();
            return false;
        }
        s.csv.open(path, std::ios::binary | std::ios::app);
        // An existing file with no whole rows still needs its header.
        if (s.csv && wholeBytes == 0) s.csv << CsvRow(RunColumns()) << std::flush;
    } else {
        s.csv.open(path, std::ios::binary | std::ios::trunc);
        if (s.csv) s.csv << CsvRow(RunColumns()) << std::flush;
    }
    if (!s.csv) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

// The output files can be written: checked before anything runs or is
// made; false after saying why.
bool CheckOutputs(const RunOptions& options) {
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--csv", &options.csvPath}, {"--json", &options.jsonPath}, {"--svg", &options.svgPath}};
    for (const auto& output : outputs) {
        std::string error;
        if (!output.second->empty() && !CanWriteOutput(output.first, *output.second, &error)) {
            Say(nullptr, error);
            return false;
        }
    }
    return true;
}

}  // namespace

int RunSweep(const RunOptions& options) {
    // A dry run only prints the plan, so its outputs are not checked.
    if (!options.dryRun && !CheckOutputs(options)) return kExitUsage;
    Session s;
    s.options = &options;
    s.file = FileArgument(options.file);
    s.context.options = options;
    s.context.program = options.program.empty() ? DefaultProgramPath() : options.program;
    s.context.seed = options.haveSeed ? options.seed : FreshSeed();
    s.context.startedUtc = UtcNow();
    s.context.host = HostName();
    s.context.os = OsDescription();
    // The file system is looked up by the name as given, not by the "./"-prefixed argument meant
    // for the program.
    s.context.filesystem = FileSystemOf(options.file);
    Grid grid;
    grid.workloads = options.workloads;
    grid.pageSizes = options.pageSizes;
    grid.pagesPerRequest = options.pagesPerRequest;
    grid.fileSizes = options.fileSizes;
    grid.cache = options.cache;
    grid.unbufferedUnit = UnbufferedUnit();
    s.context.plan = PlanGrid(grid);
    const Plan& plan = s.context.plan;

    // The plan and the left-out points are printed before a dry run returns, so a dry run shows
    // exactly what would run.
    std::cout << PlanLine(plan, options.runs, options.warmup) << LeftOutLines(plan) << std::flush;
    if (options.dryRun) return kExitMeasured;
    if (plan.points.empty()) {
        Say(nullptr, "every point of the grid is left out: nothing to run");
        return kExitUsage;
    }
    for (const Point& point : plan.points) s.results.push_back(PointResult{point, {}, {}, false, {}, false});
    s.residentWarned.assign(plan.points.size(), false);

    size_t wholeBytes = 0;
    bool csvExists = false;
    std::string error;
    // Earlier runs are read in before the test file is decided or made, so an unreadable CSV stops
    // the sweep before anything is created.
    if (options.resume && !ResumeFrom(s, &wholeBytes, &csvExists, &error)) {
        Say(nullptr, "--resume: " + error);
        return kExitUsage;
    }
    const TestFileDecision decision =
        DecideTestFile(options.file, plan.points, StateOfFile(options.file), options.overwrite);
    if (decision.refused) {
        Say(nullptr, decision.refusal);
        return kExitUsage;
    }
    for (const std::string& note : decision.notes) Say(nullptr, note);
    bool anyCached = false;
    for (const Point& point : plan.points) anyCached = anyCached || point.cache != kNoCache;
    if (anyCached && options.cache == "warm") {
        Say(nullptr, "warning: --cache warm: the buffered reads measure the page cache, that is memory, not the disk");
    }
    if (anyCached && options.cache == "cold" && !ColdCacheRemark().empty()) Say(nullptr, ColdCacheRemark());
    // The test file is made before the CSV is opened; if making it fails, nothing has been written
    // yet.
    if (decision.makeSize > 0 &&
        !MakeTestFile(s.context.program, s.file, decision.makeSize, options.runTimeoutS, &error)) {
        Say(nullptr, error);
        return kExitSomeFailed;
    }
    const bool removeFile = decision.sweepMakesIt && !options.keepFile;
    auto cleanUp = [&]() {
        // cleanUp removes only a file this sweep made, only when it still exists, and only without
        // --keep-file; it runs on every exit after the file is made.
        if (removeFile && StateOfFile(options.file).exists && !RemoveTestFile(s.file, &error)) Say(&s, error);
    };
    if (!options.csvPath.empty() && !OpenCsv(s, options.resume && csvExists, wholeBytes, &error)) {
        Say(nullptr, error);
        cleanUp();
        return kExitSomeFailed;
    }

    // The watch starts only now, so an interruption during planning or file creation is not caught
    // by it.
    WatchForInterruption();
    s.terminal = ErrorIsTerminal();
    s.start = std::chrono::steady_clock::now();
    const bool whole = RunRounds(s);
    if (s.progressShown) std::cerr << "\n";
    s.progressShown = false;
    // Both tests are needed: the rounds can end normally while a signal arrives after the last
    // run.
    if (!whole || Interruption() != 0) {
        const int signal = Interruption();
        // The JSON and the chart are written for whole sweeps only: none is
        // left that looks complete and is not.
        Say(nullptr, std::string("interrupted") +
                         (options.csvPath.empty() ? "" : ": the finished runs are in " + options.csvPath +
                                                             "; --resume with it makes the rest") +
                         (options.jsonPath.empty() ? "" : "; " + options.jsonPath + " is not written") +
                         (options.svgPath.empty() ? "" : "; " + options.svgPath + " is not drawn"));
        cleanUp();
        // The exit status carries the signal number above kExitInterrupted.
        return kExitInterrupted + signal;
    }
    for (PointResult& result : s.results) {
        // A point still above the --until-cv target after the rounds has reached maxRuns, and is
        // marked so the table can show it.
        result.unsettled = options.untilCv > 0 && !result.failed && result.summary.cvPercent > options.untilCv;
    }
    std::cout << ResultsTable(s.results, options.untilCv) << std::flush;
    int status = kExitMeasured;
    // Any failed point turns the exit status into kExitSomeFailed.
    for (const PointResult& result : s.results) status = result.failed ? kExitSomeFailed : status;
    if (!options.jsonPath.empty() && !WriteJsonFile(options.jsonPath, SweepToJson(s.context, s.results), &error)) {
        // No part of a document is left to pass for the whole of it.
        std::error_code ignored;
        // A partly written JSON file is removed.
        std::filesystem::remove(options.jsonPath, ignored);
        Say(nullptr, error);
        status = kExitSomeFailed;
    }
    if (!options.svgPath.empty()) {
        std::vector<RunRecord> runs;
        // The chart is drawn from all the runs of all points pooled together, warmups included.
        for (const PointResult& result : s.results) runs.insert(runs.end(), result.runs.begin(), result.runs.end());
        if (!WriteChartFile(options.svgPath, runs, &error)) {
            Say(nullptr, error);
            status = kExitSomeFailed;
        }
    }
    cleanUp();
    return status;
}

}  // namespace sweep
