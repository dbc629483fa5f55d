#include "sweep_run.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "chart.h"
#include "json_output.h"
#include "order.h"
#include "output_check.h"
#include "plan.h"
#include "process.h"
#include "progress.h"
#include "results.h"
#include "runner.h"
#include "session.h"
#include "system_info.h"
#include "table.h"
#include "test_file.h"

namespace sweep {

namespace {

struct Session {
    const RunOptions* options = nullptr;
    SweepContext context;
    std::vector<PointResult> results;
    Console* console = nullptr;
    RunRecorder* recorder = nullptr;
    int64_t round = 1;
    size_t lastPoint = kNoPoint;
    Progress progress;
    std::chrono::steady_clock::time_point start;
};

void ShowProgress(Session& s, bool roundEnded) { s.console->Progress(ProgressLine(s.progress), roundEnded); }

bool NeedsPlannedRun(const Session& s, size_t i) {
    const PointResult& r = s.results[i];
    return !r.failed && (WarmupRuns(r) < s.options->warmup || MeasuredRuns(r) < s.options->runs);
}

bool NeedsMoreRuns(const Session& s, size_t i) {
    const PointResult& r = s.results[i];
    return s.options->untilCv > 0 && !r.failed && MeasuredRuns(r) < s.options->maxRuns &&
           r.summary.cvPercent > s.options->untilCv;
}

size_t PlannedRunsLeft(const Session& s) {
    size_t left = 0;
    for (const PointResult& r : s.results) {
        if (r.failed) continue;
        left += static_cast<size_t>(std::max<int64_t>(0, s.options->warmup - WarmupRuns(r)) +
                                    std::max<int64_t>(0, s.options->runs - MeasuredRuns(r)));
    }
    return left;
}

// Makes one run of point i and records it; false when the sweep was
// interrupted (a run cut short by it is not recorded).
bool MakeRun(Session& s, size_t i, bool warmup) {
    const RunResult run = s.recorder->Make(&s.results[i], i, s.round, warmup);
    if (run.interrupted) return false;
    s.progress.runsDone += 1;
    s.progress.haveLast = run.ok;
    s.progress.lastMbPerS = run.mbPerS;
    s.progress.elapsedS = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
    return Interruption() == 0;
}

// One round over members, shuffled; false when interrupted.
bool RunRound(Session& s, const std::vector<size_t>& members, bool planned) {
    const std::vector<size_t> order = ShuffledRound(members, s.context.seed, s.round, s.lastPoint);
    s.progress.round = s.round;
    s.progress.roundPoints = order.size();
    for (size_t k = 0; k < order.size(); ++k) {
        const size_t i = order[k];
        if (s.results[i].failed) continue;
        const bool warmup = planned && WarmupRuns(s.results[i]) < s.options->warmup;
        if (!MakeRun(s, i, warmup)) return false;
        s.lastPoint = i;
        s.progress.point = k + 1;
        s.progress.runsLeft = planned ? PlannedRunsLeft(s) : 0;
        ShowProgress(s, k + 1 == order.size());
    }
    ++s.round;
    return true;
}

// The rounds: the planned runs, then more for the points still above
// --until-cv. False when interrupted.
bool RunRounds(Session& s) {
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
    const std::string file = FileArgument(s.options->file);
    for (const RunRecord& run : runs) {
        if (run.round >= s.round) s.round = run.round + 1;
        if (run.file != file) continue;
        for (PointResult& result : s.results) {
            if (result.point == run.point) AddRun(&result, run);
        }
    }
    return true;
}

}  // namespace

int RunSweep(const RunOptions& options) {
    if (!options.dryRun && !CheckOutputs(options, nullptr)) return kExitUsage;
    Session s;
    s.options = &options;
    s.context = StartContext(options);
    Grid grid;
    grid.workloads = options.workloads;
    grid.pageSizes = options.pageSizes;
    grid.pagesPerRequest = options.pagesPerRequest;
    grid.fileSizes = options.fileSizes;
    grid.cache = options.cache;
    grid.unbufferedUnit = UnbufferedUnit();
    s.context.plan = PlanGrid(grid);
    const Plan& plan = s.context.plan;
    Console console(options.quiet);
    s.console = &console;

    std::cout << PlanLine(plan, options.runs, options.warmup) << LeftOutLines(plan) << std::flush;
    if (options.dryRun) return kExitMeasured;
    if (plan.points.empty()) {
        console.Say("every point of the grid is left out: nothing to run");
        return kExitUsage;
    }
    for (const Point& point : plan.points) s.results.push_back(PointResult{point, {}, {}, false, {}, false});

    size_t wholeBytes = 0;
    bool csvExists = false;
    std::string error;
    if (options.resume && !ResumeFrom(s, &wholeBytes, &csvExists, &error)) {
        console.Say("--resume: " + error);
        return kExitUsage;
    }
    const PreparedFile prepared = PrepareTestFile(s.context, plan.points, &console);
    if (prepared.status >= 0) return prepared.status;
    RunRecorder recorder(s.context, &console, plan.points.size());
    s.recorder = &recorder;
    if (!options.csvPath.empty() && !recorder.OpenCsv(options.csvPath, options.resume && csvExists, wholeBytes, &error)) {
        console.Say(error);
        CleanUpTestFile(s.context, prepared, &console);
        return kExitSomeFailed;
    }

    WatchForInterruption();
    s.start = std::chrono::steady_clock::now();
    const bool whole = RunRounds(s);
    console.EndProgress();
    if (!whole || Interruption() != 0) {
        const int signal = Interruption();
        // The JSON and the chart are written for whole sweeps only: none is
        // left that looks complete and is not.
        console.Say(std::string("interrupted") +
                    (options.csvPath.empty() ? "" : ": the finished runs are in " + options.csvPath +
                                                        "; --resume with it makes the rest") +
                    (options.jsonPath.empty() ? "" : "; " + options.jsonPath + " is not written") +
                    (options.svgPath.empty() ? "" : "; " + options.svgPath + " is not drawn"));
        CleanUpTestFile(s.context, prepared, &console);
        return kExitInterrupted + signal;
    }
    for (PointResult& result : s.results) {
        result.unsettled = options.untilCv > 0 && !result.failed && result.summary.cvPercent > options.untilCv;
    }
    std::cout << ResultsTable(s.results, options.untilCv) << std::flush;
    int status = kExitMeasured;
    for (const PointResult& result : s.results) status = result.failed ? kExitSomeFailed : status;
    if (!options.jsonPath.empty() && !WriteJsonFile(options.jsonPath, SweepToJson(s.context, s.results), &error)) {
        // No part of a document is left to pass for the whole of it.
        std::error_code ignored;
        std::filesystem::remove(options.jsonPath, ignored);
        console.Say(error);
        status = kExitSomeFailed;
    }
    if (!options.svgPath.empty()) {
        std::vector<RunRecord> runs;
        for (const PointResult& result : s.results) runs.insert(runs.end(), result.runs.begin(), result.runs.end());
        if (!WriteChartFile(options.svgPath, runs, &error)) {
            console.Say(error);
            status = kExitSomeFailed;
        }
    }
    CleanUpTestFile(s.context, prepared, &console);
    return status;
}

}  // namespace sweep
