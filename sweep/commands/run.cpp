#include "commands/run.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <iostream>
#include <map>
#include <memory>
#include <utility>

#include <CLI/CLI.hpp>

#include "commands/engine.h"
#include "commands/option_groups.h"
#include "commands/subcommand.h"
#include "measure/process.h"
#include "measure/test_file.h"
#include "measure/world.h"
#include "output/chart.h"
#include "output/progress.h"
#include "output/ranks.h"
#include "output/table.h"
#include "plan/plan.h"
#include "stats/order.h"
#include "stats/statistics.h"

namespace sweep {

namespace {

// The leading rank's place in its rounds: the progress shown and the
// point last run, which the next round's shuffle does not start with.
struct Rounds {
    const RunOptions& o;
    Progress progress;
    size_t lastPoint = kNoPoint;
};

bool NeedsPlannedRun(const RunOptions& o, const Session& s, size_t i) {
    const PointResult& r = s.results[i];
    return !r.failed && (WarmupRuns(r) < o.warmup || MeasuredRuns(r) < o.runs);
}

bool NeedsMoreRuns(const RunOptions& o, const Session& s, size_t i) {
    const PointResult& r = s.results[i];
    return o.untilCi > 0 && !r.failed && MeasuredRuns(r) < o.maxRuns && !MedianWithin(r.summary, o.untilCi);
}

size_t PlannedRunsLeft(const RunOptions& o, const Session& s) {
    size_t left = 0;
    for (const PointResult& r : s.results) {
        if (r.failed) continue;
        left += static_cast<size_t>(std::max<int64_t>(0, o.warmup - WarmupRuns(r)) +
                                    std::max<int64_t>(0, o.runs - MeasuredRuns(r)));
    }
    return left;
}

// On the leading rank: makes one run of point i in this round and shows
// the progress; false when the sweep was interrupted.
bool MakeRoundRun(Session& s, Rounds* r, size_t i, bool warmup) {
    const MadeRun made = MakeRun(s, i, s.round, warmup);
    if (made.record == nullptr) return false;
    r->progress.runsDone += 1;
    r->progress.haveLast = made.record->ok;
    r->progress.lastMbPerS = made.record->mbPerS;
    r->progress.elapsedS = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
    return !made.stop;
}

// One round over members, shuffled; false when interrupted.
bool RunRound(Session& s, Rounds* r, const std::vector<size_t>& members, bool planned) {
    const std::vector<size_t> order = ShuffledRound(members, s.context.seed, s.round, r->lastPoint);
    r->progress.round = s.round;
    r->progress.roundPoints = order.size();
    for (size_t k = 0; k < order.size(); ++k) {
        const size_t i = order[k];
        if (s.results[i].failed) continue;
        const bool warmup = planned && WarmupRuns(s.results[i]) < r->o.warmup;
        if (!MakeRoundRun(s, r, i, warmup)) return false;
        r->lastPoint = i;
        r->progress.point = k + 1;
        r->progress.label = PointLabel(s.results[i].point);
        r->progress.runsLeft = planned ? PlannedRunsLeft(r->o, s) : 0;
        s.console.Progress(ProgressLine(r->progress), k + 1 == order.size());
    }
    ++s.round;
    return true;
}

// The rounds: the planned runs, then more for the points still above
// --until-ci, until done or interrupted.
void RunRounds(const RunOptions& o, Session& s) {
    Rounds rounds{o, Progress(), kNoPoint};
    for (bool planned : {true, false}) {
        while (true) {
            std::vector<size_t> members;
            for (size_t i = 0; i < s.results.size(); ++i) {
                if (planned ? NeedsPlannedRun(o, s, i) : NeedsMoreRuns(o, s, i)) members.push_back(i);
            }
            if (members.empty()) break;
            if (!RunRound(s, &rounds, members, planned)) return;
        }
    }
}

// Reads the runs that --resume counts into the session; false with a
// message when the file cannot be read. Only rows of a world of the same
// size count: in a world of many, those of all ranks for the points, and
// each rank's own for its statistics.
bool ResumeFrom(const RunOptions& o, Session& s, bool* exists, std::string* error) {
    *exists = StateOfFile(o.sweep.outputs.csvPath).exists;
    if (!*exists) return true;
    // Its size before the read: rows another sweep adds from here on are
    // found once the file is held (OpenRunsCsv).
    std::error_code failure;
    s.resumedBytes = std::filesystem::file_size(o.sweep.outputs.csvPath, failure);
    if (!ReadRunsCsvFile(o.sweep.outputs.csvPath, &s.resumed, error)) {
        *error += "; the file is left as it is: mend that line or choose another file";
        return false;
    }
    const int64_t size = s.world->Size();
    // Each result's runs gathered first and summed up once: a long CSV is
    // read in time linear in its rows.
    std::map<PointResult*, std::vector<RunRecord>> runsOf;
    for (const RunRecord& run : s.resumed.runs) {
        if (run.round >= s.round) s.round = run.round + 1;
        if (run.ranks != size) continue;
        Point point = PointOfRun(run);
        for (size_t i = 0; i < s.results.size(); ++i) {
            // A rank's row names its own file: the point's is the base.
            point.file = s.results[i].point.file;
            if (!(s.results[i].point == point)) continue;
            const std::string& base = s.results[i].point.file;
            if (!s.parallel && run.file == base) {
                runsOf[&s.results[i]].push_back(run);
            } else if (s.parallel && run.rank == kAllRanks && run.file == base) {
                runsOf[&s.results[i]].push_back(run);
            } else if (s.parallel && run.rank >= 0 && run.file == RankFile(base, run.rank)) {
                runsOf[&s.ofRanks[i][static_cast<size_t>(run.rank)]].push_back(run);
            }
        }
    }
    for (auto& [result, runs] : runsOf) AddRuns(result, std::move(runs));
    // Every round this sweep may add must be one the file can be read
    // back with.
    const int64_t most = o.warmup + std::max(o.runs, o.maxRuns);
    if (s.round > kMostRoundNumber - most + 1) {
        *error = o.sweep.outputs.csvPath + " holds rounds up to " + std::to_string(s.round - 1) + ": the " +
                 std::to_string(most) + " this sweep may add would pass the most a CSV holds, " +
                 std::to_string(kMostRoundNumber) + "; continue in a new file";
        return false;
    }
    return true;
}

// The plan line, the left-out points and, in a world of many, the ranks'
// files.
void PrintPlan(const RunOptions& options, const Session& s) {
    if (!s.lead) return;
    std::string text = PlanLine(s.context.plan, options.runs, options.warmup, s.context.seed) + LeftOutLines(s.context.plan);
    if (s.parallel) {
        text += "ranks: " + std::to_string(s.world->Size()) + ", each running the plan on its own file: " +
                RankFile(options.sweep.grid.files.front(), 0) + " to " +
                RankFile(options.sweep.grid.files.front(), s.world->Size() - 1) +
                (s.files.size() > 1 ? ", and so for each FILE" : "") + "\n";
    }
    PrintText(text, TakesStandardOutput(options.sweep.outputs));
}

// On rank 0: the table of the results; the exit status they give.
int PrintResults(const RunOptions& o, Session& s) {
    const double untilCi = o.untilCi;
    const double maxCv = o.maxCv;
    for (PointResult& result : s.results) JudgeSpread(&result, untilCi, maxCv);
    PrintText(s.parallel ? RanksTable(s.results, s.ofRanks, untilCi, maxCv) : ResultsTable(s.results, untilCi, maxCv),
              TakesStandardOutput(o.sweep.outputs));
    int status = kExitMeasured;
    for (const PointResult& result : s.results) status = result.failed ? kExitSomeFailed : status;
    return status;
}

// What a dry run would leave to do: the planned runs that --resume does not
// find in the CSV, the most --until-ci may add, and the time those runs
// take by the program's own seconds for the same points in the CSV. False
// after saying why the CSV cannot be read.
bool PrintDryRunCounts(const RunOptions& options, Session* s) {
    bool csvExists = false;
    std::string error;
    if (options.resume && !ResumeFrom(options, *s, &csvExists, &error)) {
        SayError(*s, "--resume: " + error);
        return false;
    }
    const size_t left = PlannedRunsLeft(options, *s);
    int64_t mostMore = 0;
    double seconds = 0;
    size_t unknown = 0;  // points with runs to make and none in the CSV to time them by
    for (const PointResult& r : s->results) {
        if (options.untilCi > 0) mostMore += std::max<int64_t>(0, options.maxRuns - std::max(options.runs, MeasuredRuns(r)));
        const int64_t toMake = std::max<int64_t>(0, options.warmup - WarmupRuns(r)) +
                               std::max<int64_t>(0, options.runs - MeasuredRuns(r));
        std::vector<double> times;
        for (const RunRecord& run : r.runs) {
            if (run.ok) times.push_back(run.elapsedS);
        }
        if (toMake > 0 && times.empty()) ++unknown;
        if (!times.empty()) seconds += Median(times) * static_cast<double>(toMake);
    }
    std::string line = "dry run: " + std::to_string(left) + (left == 1 ? " run" : " runs") + " to make";
    if (csvExists) line += " (--resume found " + std::to_string(s->resumed.runs.size()) + " rows in " + options.sweep.outputs.csvPath + ")";
    if (options.untilCi > 0) line += ", at most " + std::to_string(mostMore) + " more for --until-ci";
    if (csvExists && unknown < s->results.size()) {
        line += "; about " + ClockText(seconds) + " of the program's time by the runs " + options.sweep.outputs.csvPath +
                " holds of these points";
        if (unknown > 0) line += ", not counting " + std::to_string(unknown) + " points it has no runs of";
    }
    PrintText(line + "\n", TakesStandardOutput(options.sweep.outputs));
    return true;
}

// On rank 0, after the runs of a whole sweep: the table, then the JSON,
// chart and page made and written. An interruption noted meanwhile
// leaves every document unwritten and says so. The exit status.
int FinishSweep(const RunOptions& options, Session& s) {
    int status = PrintResults(options, s);
    if (s.unrecorded > 0) {
        SayError(s, UnrecordedText(options.sweep.outputs.csvPath, s.unrecorded));
        status = kExitSomeFailed;
    }
    nlohmann::json json;
    std::vector<RunRecord> rows;
    if (Interruption() == 0) {
        json = SweepToJson(s.context, s.results);
        for (size_t i = 0; s.parallel && i < s.ofRanks.size(); ++i) json["points"][i]["ranks"] = RanksJson(s.ofRanks[i]);
        for (const PointResult& result : s.results) rows.insert(rows.end(), result.runs.begin(), result.runs.end());
        for (const std::vector<PointResult>& ranks : s.ofRanks) {
            for (const PointResult& rank : ranks) rows.insert(rows.end(), rank.runs.begin(), rank.runs.end());
        }
    }
    std::vector<DocumentFile> documents;
    if (Interruption() != 0 || !MakeDocuments(options.sweep, {std::move(json), &s.results, std::move(rows), ChartStyle(), "mbps"},
                                              &s.console, &documents)) {
        Say(s, InterruptedText(options.sweep.outputs, ", every one of them: --resume with it writes the rest"));
        return kExitInterrupted + Interruption();
    }
    WatchForInterruption();
    return WriteDocuments(documents, &s.console) ? status : kExitSomeFailed;
}

}  // namespace

int RunSweep(const RunOptions& options) { return RunSweep(options, *WorldOfOne()); }

int RunSweep(const RunOptions& options, World& world) {
    if (OutputsRefused(options.sweep, options.resume, world)) return kExitUsage;
    Session s;
    StartSession(options.sweep, world, &s);
    s.context.settings.runs = options.runs;
    s.context.settings.warmup = options.warmup;
    s.context.settings.untilCi = options.untilCi;
    s.context.settings.maxRuns = options.maxRuns;
    s.context.settings.maxCv = options.maxCv;
    if (s.lead && options.untilCv > 0) {
        const std::string pct = Format("%g", options.untilCv);
        s.console.Warn("--until-cv " + pct + " now gives a point more rounds until its median's 95% interval is "
                       "within +-" + pct + "% of the median, as --until-ci " + pct + " does: the runs' CV does not "
                       "fall with more runs, so a noisy point never met it; use --until-ci");
    }
    PrintPlan(options, s);
    if (s.context.plan.points.empty()) {
        if (s.lead && !options.sweep.dryRun) SayError(s, "every point of the grid is left out: nothing to run");
        return options.sweep.dryRun ? kExitMeasured : kExitUsage;
    }
    if (options.sweep.dryRun) {
        if (!s.lead) return kExitMeasured;
        return PrintDryRunCounts(options, &s) ? kExitMeasured : kExitUsage;
    }

    bool csvExists = false;
    std::string resumeProblem;
    if (s.lead && options.resume && !ResumeFrom(options, s, &csvExists, &resumeProblem)) {
        resumeProblem = "--resume: " + resumeProblem;
    }
    int status = CheckFiles(&s, resumeProblem);
    if (status < 0) status = PrepareFiles(&s, options.resume && csvExists);
    if (status >= 0) return status;

    MakeAllRuns(&s, [&] { RunRounds(options, s); });
    if (s.signal != 0) {
        if (s.lead) Say(s, InterruptedText(options.sweep.outputs, "; --resume with it makes the rest"));
        if (s.lead && s.unrecorded > 0) SayError(s, UnrecordedText(options.sweep.outputs.csvPath, s.unrecorded));
        CleanUp(&s);
        return kExitInterrupted + s.signal;
    }
    CleanUp(&s);
    // Nothing is left to clean up but the documents' temporary files: in a
    // world of one an interruption now ends the sweep at once (the ranks of
    // many end together: the steps stop between them).
    if (!s.parallel) EndOnInterruption();
    status = s.lead ? FinishSweep(options, s) : kExitMeasured;
    return SharedStatus(s, status);
}

}  // namespace sweep

namespace sweep {

namespace {

// run's own options, beside the groups it shares with best.
void AddRunOptions(CLI::App* run, RunOptions* options) {
    run->add_option("--runs", options->runs, "Measured runs per point.")
        ->check(WholeNumber(1, kMostCount))
        ->type_name("N")
        ->capture_default_str();
    run->add_option("--warmup", options->warmup,
                    "Runs per point made and recorded before the measured ones, not counted.")
        ->check(WholeNumber(0, kMostCount))
        ->type_name("N")
        ->capture_default_str();
    run->add_option("--until-ci", options->untilCi,
                    "After --runs rounds, points whose median's 95% interval reaches further than PCT % from the "
                    "median get more rounds (at least six runs give such an interval).")
        ->check(DecimalNumber())
        ->type_name("PCT");
    run->add_option("--until-cv", options->untilCv, "Kept for scripts of earlier versions: now as --until-ci.")
        ->check(DecimalNumber())
        ->type_name("PCT");
    run->add_option("--max-cv", options->maxCv,
                    "Points whose coefficient of variation is above PCT are called noisy, with advice (0: never).")
        ->check(DecimalNumber())
        ->type_name("PCT")
        ->capture_default_str();
    run->add_option("--max-runs", options->maxRuns,
                    "With --until-ci: measured runs per point at most (default 4 x --runs, and at least 6).")
        ->check(WholeNumber(1, kMostCount))
        ->type_name("N");
    run->add_flag("--latency", options->sweep.latency,
                  "Have every run (warm-ups too) write its trace of request durations, and add each run's latency "
                  "percentiles to the CSV, the medians of p50 and p99 to the table and each point's merged histogram "
                  "to the JSON.");
    run->add_option("--trace-dir", options->sweep.traceDir,
                    "Keep the runs' traces in this folder (made when missing; implies --latency); a folder that "
                    "already holds traces this sweep would write over is refused. Else they are removed once read.")
        ->type_name("DIR");
    run->add_flag("--resume", options->resume, "Make only the runs that the --csv file does not hold yet.");
}

// Fewer runs than this give no 95 % interval of a median: --until-ci could
// settle no point.
constexpr int64_t kRunsToSettle = 6;

// The narrowest reach of the median's interval --until-ci may ask for, in
// per cent: the runs of a program on a real machine wander by whole per
// cent, so that a tenth of one is reached, if ever, only after runs by the
// hundred; below it a point could only run on to --max-runs.
constexpr double kNarrowestUntilCi = 0.1;

// The counts checked, and the defaults that follow from others filled in;
// the first error's message, or empty. untilGiven: --until-ci or
// --until-cv was given.
std::string CheckRunOptions(RunOptions* options, bool untilGiven) {
    if (options->runs < 1) return "--runs: at least one measured run per point is needed";
    if (options->warmup < 0) return "--warmup: the number of warm-up runs cannot be negative";
    if (options->untilCi < 0) return "--until-ci: the interval's reach from the median cannot be negative";
    if (options->untilCv < 0) return "--until-cv: the coefficient of variation cannot be negative";
    if (options->untilCv > 0 && options->untilCi > 0) return "--until-cv is the earlier name of --until-ci: give one";
    if (options->untilCv > 0) options->untilCi = options->untilCv;
    const char* untilName = options->untilCv > 0 ? "--until-cv" : "--until-ci";
    if (untilGiven && !(options->untilCi >= kNarrowestUntilCi)) {
        return std::string(untilName) + " " + Format("%g", options->untilCi) + ": an interval within +-" +
               Format("%g", options->untilCi) + "% of the median is more than any run of a program can settle (" +
               (options->untilCi > 0 ? "every point would run to --max-runs" : "0 would settle no point") +
               "); give " + Format("%g", kNarrowestUntilCi) + " or more, or leave it out";
    }
    if (!(options->maxCv >= 0)) return "--max-cv: the coefficient of variation cannot be negative";
    if (options->maxRuns != 0 && options->untilCi == 0) return "--max-runs goes with --until-ci";
    if (options->untilCi > 0) {
        if (options->maxRuns == 0) options->maxRuns = std::max(4 * options->runs, kRunsToSettle);
        if (options->maxRuns < options->runs) return "--max-runs: less than --runs";
        if (options->maxRuns < kRunsToSettle) {
            return "--max-runs " + std::to_string(options->maxRuns) + ": fewer than " + std::to_string(kRunsToSettle) +
                   " runs give no 95% interval of the median, so --until-ci could settle no point; give " +
                   std::to_string(kRunsToSettle) + " or more";
        }
    }
    if (!(options->sweep.testFile.runTimeoutS > 0)) return "--run-timeout: must be more than 0 seconds";
    if (options->resume && options->sweep.outputs.csvPath.empty()) {
        return "--resume needs the --csv file of the sweep to resume";
    }
    if (!options->sweep.traceDir.empty()) options->sweep.latency = true;
    return std::string();
}

}  // namespace

Subcommand AddRunCommand(CLI::App& app) {
    struct Given {
        RunOptions options;
        GridArguments grid;
    };
    const auto given = std::make_shared<Given>();
    CLI::App* run = app.add_subcommand(
        "run", "Measure every point of the grid: --runs measured runs each, in rounds shuffled anew every round.");
    SweepOptions& sweep = given->options.sweep;
    AddGridOptions(run, GridShape::Lists, &given->grid);
    AddRunOptions(run, &given->options);
    AddSeed(run, &sweep.seed, "Seed of the shuffled order; a random one by default (shown in the JSON).");
    AddTestFileOptions(run, &sweep.testFile);
    AddOutputOptions(run, &sweep.outputs, "Write the plan, every point's statistics and its runs to this file.",
                     "At the end, draw the results as a chart (SVG) in this file.");
    AddDryRunAndQuiet(run, &sweep, "Print the plan and the left-out points; run and write nothing.");
    run->footer(
        "Examples:\n"
        "  zuzuzavev-sweep run t.dat --workload read,write --pagesize 4k..1m --svg r.svg\n"
        "  zuzuzavev-sweep run t.dat --workload scatter --numpages 1..64 --until-ci 5\n"
        "  zuzuzavev-sweep run t.dat --csv r.csv --resume\n"
        "  zuzuzavev-sweep run t.dat --workload random-read --latency --trace-dir traces --csv r.csv");
    Subcommand command;
    command.app = run;
    command.usage = "run FILE... [OPTIONS]";
    command.read = [given, run](CommandLine* line) {
        RunOptions options = given->options;
        options.sweep.haveSeed = run->count("--seed") > 0;
        std::string error = ReadGrid(*run, GridShape::Lists, given->grid, &options.sweep.grid);
        if (error.empty()) {
            error = CheckRunOptions(&options, run->count("--until-ci") > 0 || run->count("--until-cv") > 0);
        }
        if (error.empty()) *line = options;
        return error;
    };
    return command;
}

}  // namespace sweep
