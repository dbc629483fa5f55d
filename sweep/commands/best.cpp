#include "commands/best.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "commands/best_answer.h"
#include "commands/engine.h"
#include "commands/option_groups.h"
#include "commands/subcommand.h"
#include "measure/process.h"
#include "measure/system_info.h"
#include "measure/world.h"
#include "output/progress.h"
#include "output/table.h"
#include "plan/workloads.h"
#include "stats/race.h"

namespace sweep {

namespace {

// Without --max-runs the search may spend this many runs per candidate:
// more than a grid of three runs a point never pays.
constexpr int64_t kDefaultRunsPerCandidate = 3;
constexpr int64_t kLargestDefaultPage = 256 * 1024;
constexpr int64_t kLargestDefaultPages = 512;

// The race's value of a run: its MB/s, or for a latency metric its
// requests per second at that latency (1e6 / µs), so that the highest is
// the lowest latency and ratios keep their meaning inverted.
double RaceValue(double latencyUs) { return 1e6 / latencyUs; }

// The runs in all that the search may make.
int64_t RunBudget(const BestOptions& options, size_t candidates) {
    return options.maxRuns > 0 ? options.maxRuns : kDefaultRunsPerCandidate * static_cast<int64_t>(candidates);
}

// "best: 70 candidates, 1 run each first, at most 210 runs", the left-out
// points and, for a dry run, the candidates.
void PrintSearchPlan(const BestOptions& options, const Plan& plan, int64_t maxRuns) {
    const size_t candidates = plan.points.size();
    std::string text = "best: " + std::to_string(candidates) + (candidates == 1 ? " candidate" : " candidates") +
                       ", " + std::to_string(options.initialRuns) + (options.initialRuns == 1 ? " run" : " runs") +
                       " each first, at most " + std::to_string(maxRuns) + " runs";
    if (options.maxTimeS > 0) text += " or " + ClockText(options.maxTimeS);
    if (options.metric == Metric::Iops) text += ", won by the most requests per second";
    if (IsLatencyMetric(NameOf(options.metric))) text += ", won by the lowest " + std::string(NameOf(options.metric)) + " latency";
    if (!plan.leftOut.empty()) text += "; " + std::to_string(plan.leftOut.size()) + " left out";
    text += "\n" + LeftOutLines(plan);
    if (options.sweep.dryRun) {
        for (const Point& point : plan.points) text += "candidate: " + CandidateLine(point) + "\n";
    }
    PrintText(text, TakesStandardOutput(options.sweep.outputs));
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

// The race with real runs of the program made by the engine, each
// recorded in its point's result and the CSV, the progress kept up on the
// console.
RaceOutcome RaceWithRuns(Session& s, const std::vector<int64_t>& memory, const RaceOptions& race,
                         const std::string& metric) {
    return Race(
        memory, race,
        [&](size_t i, int64_t round) {
            RaceSample sample;
            if (s.signal != 0 || Interruption() != 0) {
                sample.interrupted = true;
                return sample;
            }
            const auto began = std::chrono::steady_clock::now();
            const MadeRun made = MakeRun(s, i, round, false);
            if (made.record == nullptr) {
                sample.interrupted = true;
                return sample;
            }
            const RunRecord& run = *made.record;
            sample.ok = run.ok;
            sample.value = metric == "iops" ? RequestsPerSecond(run) : run.mbPerS;
            if (IsLatencyMetric(metric)) {
                // A run without latency gives the race nothing to weigh: it
                // counts as failed there (its row keeps its MB/s).
                const double us = run.latency.*LatencyOfMetric(metric);
                sample.ok = run.ok && run.latency.measured && us > 0;
                sample.value = sample.ok ? RaceValue(us) : 0;
            }
            sample.seconds = SecondsSince(began);
            return sample;
        },
        [&](const RaceProgress& progress) {
            s.console.Progress(ProgressText(progress, s.results, SecondsSince(s.start), metric), progress.roundEnded);
        });
}

// The defaults that depend on the workload and the system filled in (page
// sizes from the system page to 256k, 1..512 pages per request), and the
// settings checked: the first error's message, or empty.
std::string CompleteBestOptions(BestOptions* options, bool pageSizesGiven, bool pagesGiven, int64_t systemPage) {
    GridOptions& grid = options->sweep.grid;
    if (grid.workloads.size() != 1) return "--workload: best searches one workload at a time";
    if (pagesGiven && !FindWorkload(grid.workloads.front())->scatterGather) {
        return "--numpages: only scatter and gather make requests of several pages";
    }
    if (grid.fileSizes.size() != 1) return "--filesize: best searches for one file size at a time";
    if (grid.caches.size() != 1) return "--cache: best searches one cache state at a time";
    if (!pageSizesGiven) {
        grid.pageSizes.clear();
        for (int64_t page = systemPage; page <= kLargestDefaultPage || grid.pageSizes.empty(); page *= 2) {
            grid.pageSizes.push_back(page);
        }
    }
    if (!pagesGiven) {
        grid.pagesPerRequest.clear();
        for (int64_t pages = 1; pages <= kLargestDefaultPages; pages *= 2) grid.pagesPerRequest.push_back(pages);
    }
    if (options->initialRuns < 1) return "--initial-runs: every candidate needs at least one run";
    if (!(options->tolerancePercent >= 0 && options->tolerancePercent < 100)) {
        return "--tolerance: a percentage from 0 to below 100";
    }
    if (options->maxRuns < 0) return "--max-runs: cannot be negative";
    if (options->maxTimeS < 0) return "--max-time: cannot be negative";
    if (!(options->sweep.testFile.runTimeoutS > 0)) return "--run-timeout: must be more than 0 seconds";
    // A latency metric has every run write its trace.
    options->sweep.latency = IsLatencyMetric(NameOf(options->metric));
    return std::string();
}

// best's own options, beside the groups it shares with run.
void AddSearchOptions(CLI::App* best, BestOptions* options) {
    best->add_option("--initial-runs", options->initialRuns, "Runs every candidate gets before any is dropped.")
        ->check(WholeNumber(1, kMostCount))
        ->type_name("N")
        ->capture_default_str();
    AddConfidence(best, &options->confidencePercent,
                  "Drop a candidate only when it is slower than the leader, by more than the tolerance, with this "
                  "confidence.");
    best->add_option("--tolerance", options->tolerancePercent,
                     "Candidates closer than this are equal: stop when all left are; the least memory wins among them.")
        ->check(DecimalNumber())
        ->type_name("PCT")
        ->capture_default_str();
    // run's --max-runs counts a point's runs; best's counts them all, and
    // its old name still works.
    best->add_option("--max-total-runs,--max-runs", options->maxRuns,
                     "Runs in all at most (default: three per candidate). --max-runs is its old name.")
        ->check(WholeNumber(0, kMostCount))
        ->type_name("N");
    AddMetric(best, &options->metric,
              "What the search is won by: mbps (the highest MB/s), iops (the most requests per second), or the "
              "lowest latency of the requests: p50, p99 or max (each run then writes its trace, as run --latency).");
    best->add_option("--max-time", options->maxTimeS, "Seconds of runs in all at most.")
        ->check(Seconds())
        ->type_name("SECONDS");
}

}  // namespace

Subcommand AddBestCommand(CLI::App& app) {
    struct Given {
        BestOptions options;
        GridArguments grid;
    };
    const auto given = std::make_shared<Given>();
    CLI::App* best = app.add_subcommand(
        "best", "Find the best page size and pages per request for one workload by racing the points of the grid: "
                "runs go where the answer is still open.");
    SweepOptions& sweep = given->options.sweep;
    AddGridOptions(best, GridShape::Search, &given->grid);
    AddSearchOptions(best, &given->options);
    AddSeed(best, &sweep.seed, "Seed of the shuffled order; a random one by default (shown in the JSON).");
    AddTestFileOptions(best, &sweep.testFile);
    AddOutputOptions(best, &sweep.outputs, "Write the candidates' runs and statistics and the answer to this file.",
                     "Draw the candidates' runs as a chart (SVG) to this file.");
    AddDryRunAndQuiet(best, &sweep, "Print the candidates and the left-out points; run and write nothing.");
    best->footer(
        "Examples:\n"
        "  zuzuzavev-sweep best t.dat --filesize 1g --svg best.svg\n"
        "  zuzuzavev-sweep best t.dat --workload read --pagesize 4k..1m --max-time 300\n"
        "  zuzuzavev-sweep best t.dat --tolerance 5 --json best.json --csv best.csv");
    Subcommand command;
    command.app = best;
    command.usage = "best FILE [OPTIONS]";
    command.read = [given, best](CommandLine* line) {
        BestOptions options = given->options;
        options.sweep.haveSeed = best->count("--seed") > 0;
        std::string error = ReadGrid(*best, GridShape::Search, given->grid, &options.sweep.grid);
        if (error.empty()) {
            error = CompleteBestOptions(&options, best->count("--pagesize") > 0, best->count("--numpages") > 0,
                                        UnbufferedUnit());
        }
        if (error.empty()) *line = options;
        return error;
    };
    return command;
}

int RunBest(const BestOptions& options) {
    const SweepOptions& sweep = options.sweep;
    // best measures one client: under mpirun its ranks would race on one file.
    const std::unique_ptr<World> world = WorldOfOne();
    if (OutputsRefused(sweep, false, *world)) return kExitUsage;
    Session s;
    StartSession(sweep, *world, &s);
    // The JSON's plan: the runs every candidate gets first, and no warm-up.
    s.context.settings.runs = options.initialRuns;
    s.context.settings.warmup = 0;
    s.context.settings.maxCv = RunOptions().maxCv;
    const std::vector<Point>& points = s.context.plan.points;
    const int64_t maxRuns = RunBudget(options, points.size());
    PrintSearchPlan(options, s.context.plan, maxRuns);
    if (sweep.dryRun) return kExitMeasured;
    if (points.empty()) {
        SayError(s, "every point of the grid is left out: nothing to run");
        return kExitUsage;
    }
    std::vector<int64_t> memory;
    for (const Point& point : points) memory.push_back(MemoryOfRequest(point));
    int status = CheckFiles(&s, std::string());
    if (status < 0) status = PrepareFiles(&s, false);
    if (status >= 0) return status;

    const RaceOptions race = RaceOptionsOf(options, maxRuns, s.context.seed);
    const std::string metric = NameOf(options.metric);
    RaceOutcome outcome;
    MakeAllRuns(&s, [&] { outcome = RaceWithRuns(s, memory, race, metric); });
    if (outcome.reason == StopReason::Interrupted || s.signal != 0) {
        Say(s, InterruptedText(sweep.outputs, ""));
        CleanUp(&s);
        return kExitInterrupted + s.signal;
    }

    // Nothing is left to clean up but the documents' temporary files: an
    // interruption now ends the search at once.
    CleanUp(&s);
    EndOnInterruption();
    PrintText(AnswerText(outcome, s.results, race, SecondsSince(s.start), metric), TakesStandardOutput(sweep.outputs));
    status = outcome.winner == RaceOutcome::kNone ? kExitSomeFailed : kExitMeasured;
    for (const PointResult& result : s.results) status = result.failed ? kExitSomeFailed : status;
    if (s.unrecorded > 0) {
        SayError(s, UnrecordedText(sweep.outputs.csvPath, s.unrecorded));
        status = kExitSomeFailed;
    }
    std::vector<DocumentFile> documents;
    nlohmann::json json = BestJson(s.context, s.results, outcome, options, maxRuns);
    std::vector<RunRecord> rows;
    for (const PointResult& result : s.results) rows.insert(rows.end(), result.runs.begin(), result.runs.end());
    MakeDocuments(sweep, {std::move(json), &s.results, std::move(rows), ChartOfRace(outcome, s.results), metric}, &s.console,
                  &documents);
    WatchForInterruption();
    return WriteDocuments(documents, &s.console) ? status : kExitSomeFailed;
}

}  // namespace sweep
