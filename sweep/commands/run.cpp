#include "commands/run.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>

#include "commands/engine.h"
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
    Progress progress;
    size_t lastPoint = kNoPoint;
};

bool NeedsPlannedRun(const Session& s, size_t i) {
    const PointResult& r = s.results[i];
    return !r.failed && (WarmupRuns(r) < s.options->warmup || MeasuredRuns(r) < s.options->runs);
}

bool NeedsMoreRuns(const Session& s, size_t i) {
    const PointResult& r = s.results[i];
    return s.options->untilCv > 0 && !r.failed && MeasuredRuns(r) < s.options->maxRuns &&
           (!HasCv(r.summary) || r.summary.cvPercent > s.options->untilCv);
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
        const bool warmup = planned && WarmupRuns(s.results[i]) < s.options->warmup;
        if (!MakeRoundRun(s, r, i, warmup)) return false;
        r->lastPoint = i;
        r->progress.point = k + 1;
        r->progress.label = PointLabel(s.results[i].point);
        r->progress.runsLeft = planned ? PlannedRunsLeft(s) : 0;
        s.console.Progress(ProgressLine(r->progress), k + 1 == order.size());
    }
    ++s.round;
    return true;
}

// The rounds: the planned runs, then more for the points still above
// --until-cv, until done or interrupted.
void RunRounds(Session& s) {
    Rounds rounds;
    for (bool planned : {true, false}) {
        while (true) {
            std::vector<size_t> members;
            for (size_t i = 0; i < s.results.size(); ++i) {
                if (planned ? NeedsPlannedRun(s, i) : NeedsMoreRuns(s, i)) members.push_back(i);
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
bool ResumeFrom(Session& s, bool* exists, std::string* error) {
    *exists = StateOfFile(s.options->csvPath).exists;
    if (!*exists) return true;
    if (!ReadRunsCsvFile(s.options->csvPath, &s.resumed, error)) {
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
    for (auto& [result, runs] : runsOf) AddRuns(result, runs);
    // Every round this sweep may add must be one the file can be read
    // back with.
    const int64_t most = s.options->warmup + std::max(s.options->runs, s.options->maxRuns);
    if (s.round > kMostRoundNumber - most + 1) {
        *error = s.options->csvPath + " holds rounds up to " + std::to_string(s.round - 1) + ": the " +
                 std::to_string(most) + " this sweep may add would pass the most a CSV holds, " +
                 std::to_string(kMostRoundNumber) + "; continue in a new file";
        return false;
    }
    return true;
}

// The plan line, the left-out points and, in a world of many, the ranks'
// files.
void PrintPlan(const Session& s) {
    if (!s.lead) return;
    const RunOptions& options = *s.options;
    std::cout << PlanLine(s.context.plan, options.runs, options.warmup, s.context.seed) << LeftOutLines(s.context.plan);
    if (s.parallel) {
        std::cout << "ranks: " << s.world->Size() << ", each running the plan on its own file: "
                  << RankFile(options.file, 0) << " to " << RankFile(options.file, s.world->Size() - 1)
                  << (s.files.size() > 1 ? ", and so for each FILE" : "") << "\n";
    }
    std::cout << std::flush;
}

// On rank 0: the table of the results; the exit status they give.
int PrintResults(Session& s) {
    const double untilCv = s.options->untilCv;
    const double maxCv = s.options->maxCv;
    for (PointResult& result : s.results) JudgeSpread(&result, untilCv, maxCv);
    std::cout << (s.parallel ? RanksTable(s.results, s.ofRanks, untilCv, maxCv)
                             : ResultsTable(s.results, untilCv, maxCv))
              << std::flush;
    int status = kExitMeasured;
    for (const PointResult& result : s.results) status = result.failed ? kExitSomeFailed : status;
    return status;
}

// What a dry run would leave to do: the planned runs that --resume does not
// find in the CSV, the most --until-cv may add, and the time those runs
// take by the program's own seconds for the same points in the CSV. False
// after saying why the CSV cannot be read.
bool PrintDryRunCounts(Session* s) {
    const RunOptions& options = *s->options;
    bool csvExists = false;
    std::string error;
    if (options.resume && !ResumeFrom(*s, &csvExists, &error)) {
        Say(*s, "--resume: " + error);
        return false;
    }
    const size_t left = PlannedRunsLeft(*s);
    int64_t mostMore = 0;
    double seconds = 0;
    size_t unknown = 0;  // points with runs to make and none in the CSV to time them by
    for (const PointResult& r : s->results) {
        if (options.untilCv > 0) mostMore += std::max<int64_t>(0, options.maxRuns - std::max(options.runs, MeasuredRuns(r)));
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
    if (csvExists) line += " (--resume found " + std::to_string(s->resumed.runs.size()) + " rows in " + options.csvPath + ")";
    if (options.untilCv > 0) line += ", at most " + std::to_string(mostMore) + " more for --until-cv";
    if (csvExists && unknown < s->results.size()) {
        line += "; about " + ClockText(seconds) + " of the program's time by the runs " + options.csvPath +
                " holds of these points";
        if (unknown > 0) line += ", not counting " + std::to_string(unknown) + " points it has no runs of";
    }
    std::cout << line << "\n" << std::flush;
    return true;
}

}  // namespace

int RunSweep(const RunOptions& options) { return RunSweep(options, *WorldOfOne()); }

int RunSweep(const RunOptions& options, World& world) {
    if (OutputsRefused(options, world)) return kExitUsage;
    Session s;
    StartSession(options, world, &s);
    PrintPlan(s);
    if (s.context.plan.points.empty()) {
        if (s.lead && !options.dryRun) Say(s, "every point of the grid is left out: nothing to run");
        return options.dryRun ? kExitMeasured : kExitUsage;
    }
    if (options.dryRun) {
        if (!s.lead) return kExitMeasured;
        return PrintDryRunCounts(&s) ? kExitMeasured : kExitUsage;
    }

    bool csvExists = false;
    std::string resumeProblem;
    if (s.lead && options.resume && !ResumeFrom(s, &csvExists, &resumeProblem)) {
        resumeProblem = "--resume: " + resumeProblem;
    }
    int status = CheckFiles(&s, resumeProblem);
    if (status < 0) status = PrepareFiles(&s, options.resume && csvExists);
    if (status >= 0) return status;

    MakeAllRuns(&s, [&s] { RunRounds(s); });
    if (s.signal != 0) {
        if (s.lead) Say(s, InterruptedText(options, "; --resume with it makes the rest"));
        if (s.lead && s.unrecorded > 0) Say(s, UnrecordedText(options.csvPath, s.unrecorded));
        CleanUp(&s);
        return kExitInterrupted + s.signal;
    }
    status = kExitMeasured;
    if (s.lead) {
        status = PrintResults(s);
        if (s.unrecorded > 0) {
            Say(s, UnrecordedText(options.csvPath, s.unrecorded));
            status = kExitSomeFailed;
        }
        nlohmann::json json = SweepToJson(s.context, s.results);
        for (size_t i = 0; s.parallel && i < s.ofRanks.size(); ++i) json["points"][i]["ranks"] = RanksJson(s.ofRanks[i]);
        if (!WriteJsonAndChart(options, json, s.results, ChartStyle(), &s.console)) status = kExitSomeFailed;
    }
    CleanUp(&s);
    return SharedStatus(s, status);
}

}  // namespace sweep
