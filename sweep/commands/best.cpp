#include "commands/best.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "output/chart.h"
#include "output/json.h"
#include "plan/plan.h"
#include "measure/process.h"
#include "output/progress.h"
#include "stats/race.h"
#include "output/results.h"
#include "commands/session.h"
#include "measure/system_info.h"
#include "output/table.h"
#include "plan/workloads.h"

namespace sweep {

namespace {

// Without --max-runs the search may spend this many runs per candidate:
// more than a grid of three runs a point never pays.
constexpr int64_t kDefaultRunsPerCandidate = 3;
constexpr int64_t kLargestDefaultPage = 256 * 1024;
constexpr int64_t kLargestDefaultPages = 512;
// The undecided the console lists, best median first; the JSON has all.
constexpr size_t kUndecidedShown = 10;

int64_t Memory(const Point& point) { return point.pageSize * std::max<int64_t>(1, point.pagesPerRequest); }

std::string CandidateLine(const Point& point) {
    return PointLabel(point) + " (" + ByteText(static_cast<double>(Memory(point))) + " a request)";
}

// "812.4 MB/s, 96.8% CI 790.1-830.2, 6 runs": the interval's own level,
// never rounded up, as the JSON's ci_level gives it. With a latency metric
// "p99 12.3 us (median of 6 runs), 812.4 MB/s".
std::string MedianText(const PointResult& result, const std::string& metric) {
    const Summary& s = result.summary;
    if (metric != "mbps") {
        const std::vector<double> values = MeasuredLatencies(result, LatencyOfMetric(metric));
        if (values.empty()) return metric + " -, " + Format("%.1f MB/s", s.median);
        return metric + Format(" %.1f us", Median(values)) + " (median of " + std::to_string(values.size()) +
               (values.size() == 1 ? " run), " : " runs), ") + Format("%.1f MB/s", s.median);
    }
    std::string text = Format("%.1f MB/s", s.median);
    if (s.count > 1) {
        text += ", " + Format("%.1f%%", std::floor(s.ciLevel * 1000) / 10) + " CI " + Format("%.1f", s.ciLow) + "-" +
                Format("%.1f", s.ciHigh);
    }
    return text + ", " + std::to_string(s.count) + (s.count == 1 ? " run" : " runs");
}

// The race's value of a run: its MB/s, or for a latency metric its
// requests per second at that latency (1e6 / µs), so that the highest is
// the lowest latency and ratios keep their meaning inverted.
double RaceValue(double latencyUs) { return 1e6 / latencyUs; }

std::string ProgressText(const RaceProgress& p, const std::vector<PointResult>& results, double elapsedS,
                         const std::string& metric) {
    std::string line = "round " + std::to_string(p.round) + ", run " + std::to_string(p.point) + "/" +
                       std::to_string(p.roundPoints) + ": " + std::to_string(p.left) + " left";
    if (p.haveLeader) {
        line += ", leader " + PointLabel(results[p.leader].point) +
                (metric == "mbps" ? Format(" %.1f MB/s", p.leaderMedian)
                                  : " " + metric + Format(" %.1f us", 1e6 / p.leaderMedian));
    }
    return line + ", " + std::to_string(p.runs) + " runs, " + ClockText(elapsedS) + " elapsed";
}

nlohmann::json PointSummaryJson(const PointResult& result, const std::string& metric) {
    const Summary& s = result.summary;
    nlohmann::json json = {{"workload", result.point.workload},
            {"page_size", result.point.pageSize},
            {"pages_per_request", result.point.pagesPerRequest},
            {"file_size", result.point.fileSize},
            {"cache", result.point.cache},
            {"memory_per_request", Memory(result.point)},
            {"median_mb_per_s", s.median},
            {"ci_low", s.ciLow},
            {"ci_high", s.ciHigh},
            {"ci_level", s.ciLevel},
            {"runs", s.count}};
    if (metric != "mbps") {
        const std::vector<double> values = MeasuredLatencies(result, LatencyOfMetric(metric));
        json["median_" + metric + "_us"] = values.empty() ? nlohmann::json(nullptr) : nlohmann::json(Median(values));
    }
    return json;
}

// "undecided among 3 within 4.2%:" and the candidates, best median first.
std::string UndecidedText(const RaceOutcome& race, const std::vector<PointResult>& results, const std::string& metric) {
    const double best = race.candidates[race.undecided.front()].median;
    const double last = race.candidates[race.undecided.back()].median;
    std::string text = "undecided among " + std::to_string(race.undecided.size()) + " within " +
                       Format("%.1f%%", (best / last - 1) * 100) + ":";
    for (size_t k = 0; k < race.undecided.size() && k < kUndecidedShown; ++k) {
        text += "\n  " + CandidateLine(results[race.undecided[k]].point) + ": " +
                MedianText(results[race.undecided[k]], metric);
    }
    if (race.undecided.size() > kUndecidedShown) {
        text += "\n  and " + std::to_string(race.undecided.size() - kUndecidedShown) + " more (all in the JSON)";
    }
    size_t notRun = 0;
    for (const CandidateRecord& c : race.candidates) notRun += !c.failed && !c.dropped && c.samples.empty() ? 1 : 0;
    if (notRun > 0) text += "\n  and " + std::to_string(notRun) + " not run";
    return text + "\nthe runs cannot tell these apart: give the search more runs (--max-runs) or time\n";
}

// "winner: ..." and its equals, or the undecided.
std::string WinnerText(const RaceOutcome& race, const std::vector<PointResult>& results, double tolerance,
                       const std::string& metric) {
    if (!race.decided) return UndecidedText(race, results, metric);
    const PointResult& winner = results[race.winner];
    std::string text = "winner: " + CandidateLine(winner.point) + ": " + MedianText(winner, metric) + "\n";
    if (!race.equals.empty()) {
        text += "equal within " + Format("%g", tolerance * 100) + "%, using as much memory or more:";
        for (size_t i : race.equals) {
            text += "\n  " + CandidateLine(results[i].point) + ": " + MedianText(results[i], metric);
        }
        text += "\n";
    }
    if (race.runnerUp != RaceOutcome::kNone) {
        text += "runner-up: " + PointLabel(results[race.runnerUp].point) + ": " + MedianText(results[race.runnerUp], metric) +
                (metric == "mbps" ? "; winner/runner-up " : "; runner-up/winner " + metric + " ") +
                Format("%.3f", race.ratio) + "\n";
    }
    return text;
}

// The answer in words, for standard output.
std::string AnswerText(const RaceOutcome& race, const std::vector<PointResult>& results, const RaceOptions& options,
                       double elapsedS, const std::string& metric) {
    std::string text = "stopped: " + StopReasonText(race.reason) + ", after " + std::to_string(race.runs) + " runs in " +
                       std::to_string(race.rounds) + " rounds, " + ClockText(elapsedS) + "\n";
    if (race.winner == RaceOutcome::kNone) return text + "no answer: no candidate has a run that succeeded\n";
    text += WinnerText(race, results, options.tolerance, metric);
    text += "spent: " + std::to_string(race.runs) + " runs, " + ClockText(race.seconds) + " of runs; the full grid of " +
            std::to_string(results.size()) + " points with " + std::to_string(options.gridRunsPerPoint) +
            " runs each (run's default): " + std::to_string(race.gridRuns) + " runs, about " +
            ClockText(race.gridSeconds);
    if (race.gridSeconds > 0) text += Format(" (the search took %.0f%% of its time)", race.seconds / race.gridSeconds * 100);
    text += "\n";
    if (race.noiseDegrees > 0) {
        text += "noise of one run: " + Format("%.1f%%", std::expm1(race.noise) * 100) + " (from " +
                std::to_string(race.noiseDegrees) + " repeated runs)\n";
    }
    return text;
}

nlohmann::json AnswerJson(const RaceOutcome& race, const std::vector<PointResult>& results, const BestOptions& o,
                          int64_t maxRuns) {
    nlohmann::json search = {{"initial_runs", o.initialRuns},
                             {"confidence", o.confidencePercent / 100},
                             {"tolerance", o.tolerancePercent / 100},
                             {"max_runs", maxRuns},
                             {"stop_reason", StopReasonKey(race.reason)},
                             {"stop_reason_text", StopReasonText(race.reason)},
                             {"rounds", race.rounds},
                             {"runs_spent", race.runs},
                             {"seconds_spent", race.seconds},
                             {"grid_runs", race.gridRuns},
                             {"grid_seconds", race.gridSeconds},
                             {"noise_log_sd", race.noiseDegrees > 0 ? nlohmann::json(race.noise) : nlohmann::json(nullptr)},
                             {"noise_degrees_of_freedom", race.noiseDegrees},
                             {"metric", o.metric}};
    search["max_time_s"] = o.maxTimeS > 0 ? nlohmann::json(o.maxTimeS) : nlohmann::json(nullptr);
    nlohmann::json winner = nullptr;
    if (race.winner != RaceOutcome::kNone) {
        winner = PointSummaryJson(results[race.winner], o.metric);
        winner["stop_reason"] = StopReasonKey(race.reason);
        winner["runs_spent"] = race.runs;
        winner["seconds_spent"] = race.seconds;
        winner["runner_up"] = nullptr;
        if (race.runnerUp != RaceOutcome::kNone) {
            winner["runner_up"] = PointSummaryJson(results[race.runnerUp], o.metric);
            winner["ratio_to_runner_up"] = race.ratio;
        }
        nlohmann::json equals = nlohmann::json::array();
        for (size_t i : race.equals) equals.push_back(PointSummaryJson(results[i], o.metric));
        winner["equal_within_tolerance"] = equals;
        winner["decided"] = race.decided;
        nlohmann::json undecided = nlohmann::json::array();
        for (size_t i : race.undecided) undecided.push_back(PointSummaryJson(results[i], o.metric));
        winner["undecided_among"] = undecided;
    }
    return {{"search", search}, {"winner", winner}};
}

// What became of each candidate in the race.
std::string RaceStatus(const RaceOutcome& race, size_t i) {
    const CandidateRecord& c = race.candidates[i];
    if (i == race.winner && race.decided) return "winner";
    if (c.failed) return "failed";
    if (c.dropped) return "dropped";
    for (size_t e : race.equals) {
        if (e == i && race.decided) return "equal";
    }
    if (std::find(race.undecided.begin(), race.undecided.end(), i) != race.undecided.end()) return "undecided";
    return c.runs == 0 ? "not run" : "left";
}

// The runs in all that the search may make.
int64_t RunBudget(const BestOptions& options, size_t candidates) {
    return options.maxRuns > 0 ? options.maxRuns : kDefaultRunsPerCandidate * static_cast<int64_t>(candidates);
}

// "best: 70 candidates, 1 run each first, at most 210 runs", the left-out
// points and, for a dry run, the candidates.
void PrintSearchPlan(const BestOptions& options, const Plan& plan, int64_t maxRuns) {
    const size_t candidates = plan.points.size();
    std::cout << "best: " << candidates << (candidates == 1 ? " candidate" : " candidates") << ", "
              << options.initialRuns << (options.initialRuns == 1 ? " run" : " runs") << " each first, at most "
              << maxRuns << " runs";
    if (options.maxTimeS > 0) std::cout << " or " << ClockText(options.maxTimeS);
    if (options.metric != "mbps") std::cout << ", won by the lowest " << options.metric << " latency";
    if (!plan.leftOut.empty()) std::cout << "; " << plan.leftOut.size() << " left out";
    std::cout << "\n" << LeftOutLines(plan);
    if (options.common.dryRun) {
        for (const Point& point : plan.points) std::cout << "candidate: " << CandidateLine(point) << "\n";
    }
    std::cout << std::flush;
}

RaceOptions RaceOptionsOf(const BestOptions& options, int64_t maxRuns, uint64_t seed) {
    RaceOptions race;
    race.initialRuns = options.initialRuns;
    race.confidence = options.confidencePercent / 100;
    race.tolerance = options.tolerancePercent / 100;
    race.maxRuns = maxRuns;
    race.maxTimeS = options.maxTimeS;
    race.seed = seed;
    race.gridRunsPerPoint = RunOptions().runs;
    return race;
}

double SecondsSince(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The race with real runs of the program, each recorded in its point's
// result and the CSV, the progress kept up on the console.
RaceOutcome RaceWithRuns(const std::vector<int64_t>& memory, const RaceOptions& race, RunRecorder* recorder,
                         std::vector<PointResult>* results, Console* console,
                         std::chrono::steady_clock::time_point start, const std::string& metric) {
    WatchForInterruption();
    const RaceOutcome outcome = Race(
        memory, race,
        [&](size_t i, int64_t round) {
            RaceSample sample;
            if (Interruption() != 0) {
                sample.interrupted = true;
                return sample;
            }
            const auto began = std::chrono::steady_clock::now();
            const RunResult run = recorder->Make(&(*results)[i], i, round, false);
            sample.interrupted = run.interrupted;
            sample.ok = run.ok;
            sample.value = run.mbPerS;
            if (metric != "mbps" && !run.interrupted) {
                // A run without latency gives the race nothing to weigh: it
                // counts as failed there (its row keeps its MB/s).
                const RunLatency& latency = (*results)[i].runs.back().latency;
                const double us = latency.*LatencyOfMetric(metric);
                sample.ok = run.ok && latency.measured && us > 0;
                sample.value = sample.ok ? RaceValue(us) : 0;
            }
            sample.seconds = SecondsSince(began);
            return sample;
        },
        [&](const RaceProgress& progress) {
            console->Progress(ProgressText(progress, *results, SecondsSince(start), metric), progress.roundEnded);
        });
    console->EndProgress();
    return outcome;
}

// The JSON of run with best's answer: each point's part in the race, the
// search and the winner.
nlohmann::json BestJson(const SweepContext& context, const std::vector<PointResult>& results,
                        const RaceOutcome& outcome, const BestOptions& options, int64_t maxRuns) {
    nlohmann::json json = SweepToJson(context, results);
    json["plan"]["subcommand"] = "best";
    for (size_t i = 0; i < results.size(); ++i) {
        const CandidateRecord& c = outcome.candidates[i];
        nlohmann::json entry = {{"status", RaceStatus(outcome, i)}};
        entry["dropped_in_round"] = c.dropped ? nlohmann::json(c.droppedInRound) : nlohmann::json(nullptr);
        entry["dropped_by"] = c.dropped ? nlohmann::json(c.droppedBy) : nlohmann::json(nullptr);
        json["points"][i]["race"] = entry;
    }
    const nlohmann::json answer = AnswerJson(outcome, results, options, maxRuns);
    json["search"] = answer["search"];
    json["winner"] = answer["winner"];
    return json;
}

// The race's outcome for the chart: the winner, those left equal or
// undecided, the dropped and the round they left in.
ChartStyle ChartOfRace(const RaceOutcome& race, const std::vector<PointResult>& results) {
    ChartStyle style;
    for (size_t i = 0; i < results.size() && i < race.candidates.size(); ++i) {
        const CandidateRecord& candidate = race.candidates[i];
        RaceMark mark{results[i].point, RaceRole::Undecided, candidate.droppedInRound, candidate.droppedBy};
        if (candidate.failed) mark.role = RaceRole::Failed;
        if (candidate.dropped) mark.role = RaceRole::Dropped;
        if (race.decided && std::find(race.equals.begin(), race.equals.end(), i) != race.equals.end()) {
            mark.role = RaceRole::Equal;
        }
        if (i == race.winner && race.decided) mark.role = RaceRole::Winner;
        style.race.push_back(mark);
    }
    return style;
}

}  // namespace

std::string CompleteBestOptions(BestOptions* options, int64_t systemPage) {
    RunOptions& c = options->common;
    if (c.workloads.size() != 1) return "--workload: best searches one workload at a time";
    const WorkloadInfo* workload = FindWorkload(c.workloads.front());
    if (workload == nullptr) return "--workload: unknown workload '" + c.workloads.front() + "'";
    if (options->pagesGiven && !workload->scatterGather) {
        return "--numpages: only scatter and gather make requests of several pages";
    }
    if (c.fileSizes.size() != 1) return "--filesize: best searches for one file size at a time";
    if (!options->pageSizesGiven) {
        c.pageSizes.clear();
        for (int64_t page = systemPage; page <= kLargestDefaultPage || c.pageSizes.empty(); page *= 2) {
            c.pageSizes.push_back(page);
        }
    }
    if (!options->pagesGiven) {
        c.pagesPerRequest.clear();
        for (int64_t pages = 1; pages <= kLargestDefaultPages; pages *= 2) c.pagesPerRequest.push_back(pages);
    }
    if (options->initialRuns < 1) return "--initial-runs: every candidate needs at least one run";
    if (!(options->confidencePercent > 50 && options->confidencePercent < 100)) {
        return "--confidence: a percentage above 50 and below 100";
    }
    if (!(options->tolerancePercent >= 0 && options->tolerancePercent < 100)) {
        return "--tolerance: a percentage from 0 to below 100";
    }
    if (options->maxRuns < 0) return "--max-runs: cannot be negative";
    if (options->maxTimeS < 0) return "--max-time: cannot be negative";
    if (!(c.runTimeoutS > 0)) return "--run-timeout: must be more than 0 seconds";
    return std::string();
}

int RunBest(const BestOptions& options) {
    const RunOptions& common = options.common;
    Console console(common.quiet);
    if (!common.dryRun && !CheckOutputs(common, &console)) return kExitUsage;
    SweepContext context = StartContext(common);
    context.options.runs = options.initialRuns;
    context.options.warmup = 0;
    context.plan = PlanGrid(GridOf(common));
    const std::vector<Point>& points = context.plan.points;
    const int64_t maxRuns = RunBudget(options, points.size());
    PrintSearchPlan(options, context.plan, maxRuns);
    if (common.dryRun) return kExitMeasured;
    if (points.empty()) {
        console.Say("every point of the grid is left out: nothing to run");
        return kExitUsage;
    }

    std::vector<PointResult> results;
    std::vector<int64_t> memory;
    for (const Point& point : points) {
        results.push_back(PointResult{point, {}, {}, false, {}, false});
        memory.push_back(Memory(point));
    }
    const PreparedFile prepared = PrepareTestFile(context, points, &console);
    if (prepared.status >= 0) return prepared.status;
    RunRecorder recorder(context, &console, points.size());
    std::string error;
    if (!common.csvPath.empty() && !recorder.OpenCsv(common.csvPath, &error)) {
        console.Say(error);
        CleanUpTestFile(context, prepared, &console);
        return kExitSomeFailed;
    }

    TraceFolder traces;
    if (common.latency && !OpenTraceFolder(std::string(), &traces, &error)) {
        console.Say(error);
        CleanUpTestFile(context, prepared, &console);
        return kExitSomeFailed;
    }
    if (common.latency) recorder.TraceInto(&traces);
    const RaceOptions race = RaceOptionsOf(options, maxRuns, context.seed);
    const auto start = std::chrono::steady_clock::now();
    const RaceOutcome outcome = RaceWithRuns(memory, race, &recorder, &results, &console, start, options.metric);
    CloseTraceFolder(traces);
    if (outcome.reason == StopReason::Interrupted || Interruption() != 0) {
        const int signal = Interruption();
        console.Say(InterruptedText(common, ""));
        CleanUpTestFile(context, prepared, &console);
        return kExitInterrupted + signal;
    }

    std::cout << AnswerText(outcome, results, race, SecondsSince(start), options.metric) << std::flush;
    int status = outcome.winner == RaceOutcome::kNone ? kExitSomeFailed : kExitMeasured;
    for (const PointResult& result : results) status = result.failed ? kExitSomeFailed : status;
    if (recorder.Unrecorded() > 0) {
        console.Say(UnrecordedText(common.csvPath, recorder.Unrecorded()));
        status = kExitSomeFailed;
    }
    if (!WriteJsonAndChart(common, BestJson(context, results, outcome, options, maxRuns), results,
                           ChartOfRace(outcome, results), &console)) {
        status = kExitSomeFailed;
    }
    CleanUpTestFile(context, prepared, &console);
    return status;
}

}  // namespace sweep
