#include "commands/run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <system_error>
#include <utility>

#include "measure/cache.h"
#include "output/chart.h"
#include "output/csv.h"
#include "output/json.h"
#include "stats/order.h"
#include "output/output_check.h"
#include "plan/plan.h"
#include "measure/process.h"
#include "output/progress.h"
#include "stats/statistics.h"
#include "output/ranks.h"
#include "output/results.h"
#include "measure/runner.h"
#include "commands/session.h"
#include "measure/system_info.h"
#include "output/table.h"
#include "measure/test_file.h"
#include "measure/trace_files.h"
#include "measure/world.h"

namespace sweep {

namespace {

// More than this share of the file's pages left in memory after an
// eviction is worth a warning.
constexpr double kResidentWarning = 0.10;

// One test file of the sweep, on this rank.
struct TestFile {
    std::string path;  // this rank's file, as given
    std::string file;  // the same as the program is given it
    std::string base;  // FILE as the program is given it: the points' file, and that of the rows of all ranks
    std::string filesystem;
    TestFileDecision decision;
};

struct Session {
    const RunOptions* options = nullptr;
    World* world = nullptr;
    bool lead = true;       // rank 0: decides, prints and writes
    bool parallel = false;  // more ranks than one
    SweepContext context;
    std::vector<TestFile> files;  // every FILE, in the order given
    // On the leading rank: every point's runs (in a world of many, the rows
    // of all ranks), and in a world of many each rank's own, [point][rank].
    std::vector<PointResult> results;
    std::vector<std::vector<PointResult>> ofRanks;
    RunsCsv resumed;  // what --resume read
    RowsFile csv;
    std::vector<std::string> csvHeader;  // the CSV's columns, the rows laid out in them
    int64_t unrecorded = 0;              // runs the CSV could not take
    int64_t round = 1;
    size_t lastPoint = kNoPoint;
    std::vector<bool> residentWarned;
    int signal = 0;  // the interruption that stops the sweep
    TraceFolder traces;  // --latency: where the runs' traces go
    Console console{true};
    Progress progress;
    std::chrono::steady_clock::time_point start;
};

// The test file a point is measured on.
const TestFile& FileOf(const Session& s, const Point& point) {
    for (const TestFile& file : s.files) {
        if (file.base == point.file) return file;
    }
    return s.files.front();
}

std::string RankPrefix(const Session& s, int64_t rank) {
    return s.parallel ? "rank " + std::to_string(rank) + ": " : std::string();
}

// A line on standard error, clear of the progress line. Only the leading
// rank speaks, but for what no other rank can tell it.
void Say(Session& s, const std::string& line) {
    s.console.Say((s.lead ? std::string() : RankPrefix(s, s.world->Rank())) + line);
}

void ShowProgress(Session& s, bool roundEnded) { s.console.Progress(ProgressLine(s.progress), roundEnded); }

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

// Every rank's problem (one line, empty for none) goes to the leading rank,
// and every rank learns the first one, with its rank in front, so that all
// of them stop together. Without a problem the leading rank says each
// rank's notes.
std::string Consult(Session& s, const std::string& problem, const std::vector<std::string>& notes) {
    if (!s.parallel) {
        if (problem.empty()) {
            for (const std::string& note : notes) Say(s, note);
        }
        return problem;
    }
    const nlohmann::json mine = {{"problem", problem}, {"notes", notes}};
    const std::vector<std::string> texts =
        s.world->Gather(mine.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    std::string first;
    std::vector<std::string> said;
    for (size_t rank = 0; rank < texts.size(); ++rank) {
        const nlohmann::json theirs = nlohmann::json::parse(texts[rank], nullptr, false);
        std::string theirProblem = "sent what the leading rank cannot read";
        if (theirs.is_object() && theirs.contains("problem") && theirs["problem"].is_string()) {
            theirProblem = theirs["problem"].get<std::string>();
            if (theirs.contains("notes") && theirs["notes"].is_array()) {
                for (const nlohmann::json& note : theirs["notes"]) {
                    if (note.is_string()) said.push_back(RankPrefix(s, static_cast<int64_t>(rank)) + note.get<std::string>());
                }
            }
        }
        if (first.empty() && !theirProblem.empty()) first = RankPrefix(s, static_cast<int64_t>(rank)) + theirProblem;
    }
    s.world->Broadcast(&first);
    if (s.lead && first.empty()) {
        for (const std::string& note : said) Say(s, note);
    }
    return first;
}

// Which run of the sweep a rank is to make: its point (an index into the
// plan), round, kind and number.
struct RunSlot {
    size_t point = 0;
    int64_t round = 0;
    bool warmup = false;
    int64_t run = 0;
};

// Makes this rank's part of one run of point: its cache made ready, then
// the program run between two barriers that every rank meets. *seconds is
// the time between the barriers, on this rank's clock.
RankReport RunHere(Session& s, const Point& point, const RunSlot& slot, double* seconds) {
    RunRequest request;
    request.program = ProgramPath(point);
    request.file = FileOf(s, point).file;
    request.point = point;
    request.timeoutS = s.options->runTimeoutS;
    request.tracePath =
        s.traces.PathOf(TraceName(slot.round, slot.point + 1, slot.warmup, slot.run, s.world->Rank(), s.parallel));
    RankReport report;
    RunRecord& record = report.run;
    record.startedUtc = UtcNow();
    RunResult run;
    const bool ready = PrepareCache(request, &run);
    s.world->Barrier();
    const auto start = std::chrono::steady_clock::now();
    if (ready) RunProgram(request, &run);
    s.world->Barrier();
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    FillRecord(s.context, request.file, point, run, &record);
    // A run cut short is not recorded: its trace is not kept.
    if (!run.interrupted) ReadLatency(&s.traces, request, run, &record);
    record.filesystem = FileOf(s, point).filesystem;
    record.ranks = s.world->Size();
    record.rank = s.world->Rank();
    report.cutShort = run.interrupted;
    report.signal = Interruption();
    return report;
}

// The rows of one run (in a world of many, each rank's and the row of all
// of them) appended with one write: a run is in the CSV whole or not at all.
void WriteRows(Session& s, const std::vector<RunRecord>& records) {
    if (!s.csv.IsOpen() && s.unrecorded == 0) return;
    std::string rows;
    for (const RunRecord& record : records) rows += CsvRow(FieldsInHeader(record, s.csvHeader));
    std::string error;
    if (s.unrecorded == 0 && s.csv.Append(rows, &error)) return;
    if (s.unrecorded == 0) Say(s, error + "; the runs from here on are not in it");
    s.unrecorded += 1;
}

void WarnIfResident(Session& s, size_t i, const RunRecord& run) {
    if (run.cacheResidentFraction <= kResidentWarning || s.residentWarned[i]) return;
    s.residentWarned[i] = true;
    char share[32];
    std::snprintf(share, sizeof share, "%.0f%%", run.cacheResidentFraction * 100);
    Say(s, RankPrefix(s, run.rank) + "warning: " + PointLabel(s.results[i].point) + ": " + share +
               " of the file stayed in memory after the eviction: these reads measure memory as much as the disk");
}

// A traced run that succeeded but whose trace gave no latency: its
// throughput counts, its latency cells stay empty.
void WarnIfNoLatency(Session& s, size_t i, const RunRecord& run) {
    const std::string which = PointLabel(s.results[i].point) + ", round " + std::to_string(run.round) + ", " +
                              (run.warmup ? "warm-up " : "run ") + std::to_string(run.run) + ": ";
    if (!run.latency.problem.empty()) {
        Say(s, RankPrefix(s, run.rank) + "warning: " + which + "no latency: " + run.latency.problem);
    }
    if (!run.note.empty()) Say(s, RankPrefix(s, run.rank) + "warning: " + which + run.note);
}

// On the leading rank: makes one run of point i on every rank and records
// it; false when the sweep was interrupted (a run cut short by it is not
// recorded).
bool MakeRun(Session& s, size_t i, bool warmup) {
    PointResult& result = s.results[i];
    const RunSlot slot{i, s.round, warmup, RunsOfKind(result, warmup) + 1};
    if (s.parallel) {
        std::string step = nlohmann::json{{"point", i}, {"round", slot.round}, {"warmup", warmup}, {"run", slot.run}}.dump();
        s.world->Broadcast(&step);
    }
    double seconds = 0;
    const RankReport mine = RunHere(s, result.point, slot, &seconds);
    std::vector<RankReport> reports = {mine};
    if (s.parallel) {
        const std::vector<std::string> texts = s.world->Gather(EncodeRun(mine));
        reports.assign(texts.size(), RankReport());
        for (size_t rank = 0; rank < texts.size(); ++rank) {
            if (rank == 0) {
                reports[0] = mine;
            } else if (!DecodeRun(texts[rank], &reports[rank])) {
                reports[rank].run.error = "the rank's report of the run cannot be read";
            }
        }
    }
    for (const RankReport& report : reports) {
        if (report.cutShort) s.signal = std::max(s.signal, report.signal);
    }
    if (s.signal != 0) return false;
    const bool wasFailed = result.failed;
    RunRecord record;
    std::vector<RunRecord> rows;
    for (size_t rank = 0; rank < reports.size(); ++rank) {
        RunRecord row = reports[rank].run;
        row.point = result.point;
        row.round = s.round;
        row.run = RunsOfKind(result, warmup) + 1;
        row.warmup = warmup;
        row.ranks = static_cast<int64_t>(reports.size());
        row.rank = static_cast<int64_t>(rank);
        row.seed = std::to_string(s.context.seed);  // the rank's report does not carry it
        rows.push_back(row);
    }
    if (s.parallel) {
        for (size_t rank = 0; rank < rows.size(); ++rank) AddRun(&s.ofRanks[i][rank], rows[rank]);
        record = AggregateRun(rows, seconds);
        record.file = FileOf(s, result.point).base;  // on rank 0's host, whose clock timed it
    } else {
        record = rows[0];
    }
    AddRun(&result, record);
    std::vector<RunRecord> written = rows;
    if (s.parallel) written.push_back(record);
    WriteRows(s, written);
    if (!wasFailed && result.failed) Say(s, "failed: " + PointLabel(result.point) + ": " + record.error);
    for (const RunRecord& row : rows) {
        WarnIfResident(s, i, row);
        WarnIfNoLatency(s, i, row);
    }
    s.progress.runsDone += 1;
    s.progress.haveLast = record.ok;
    s.progress.lastMbPerS = record.mbPerS;
    s.progress.elapsedS = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
    for (const RankReport& report : reports) s.signal = std::max(s.signal, report.signal);
    s.signal = std::max(s.signal, Interruption());
    return s.signal == 0;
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
        s.progress.label = PointLabel(s.results[i].point);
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

// On every other rank: the runs the leading rank asks for, until it says
// the sweep has ended; the signal that interrupted it, 0 for none.
int FollowRuns(Session& s) {
    while (true) {
        std::string text;
        s.world->Broadcast(&text);
        const nlohmann::json step = nlohmann::json::parse(text, nullptr, false);
        if (step.is_object() && step.contains("signal") && step["signal"].is_number_integer()) {
            return step["signal"].get<int>();
        }
        if (!step.is_object() || !step.contains("point") || !step["point"].is_number_unsigned() ||
            step["point"].get<size_t>() >= s.context.plan.points.size()) {
            Say(s, "cannot read rank 0's next step: " + text);
            s.world->Abort(kExitSomeFailed);
        }
        double seconds = 0;
        const RunSlot slot{step["point"].get<size_t>(), step.value("round", int64_t{0}), step.value("warmup", false),
                           step.value("run", int64_t{0})};
        const RankReport report = RunHere(s, s.context.plan.points[slot.point], slot, &seconds);
        s.world->Gather(EncodeRun(report));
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

// Rank 0's decisions, for the other ranks: the seed and the points.
std::string PlanText(const SweepContext& context) {
    nlohmann::json points = nlohmann::json::array();
    for (const Point& p : context.plan.points) {
        points.push_back({p.workload, p.pageSize, p.pagesPerRequest, p.fileSize, p.cache, p.file, p.program, p.variant});
    }
    return nlohmann::json{{"seed", context.seed}, {"points", points}}.dump();
}

// False for a text that is not rank 0's plan.
bool ReadPlanText(const std::string& text, SweepContext* context) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    try {
        context->seed = json.at("seed").get<uint64_t>();
        context->plan.points.clear();
        for (const nlohmann::json& p : json.at("points")) {
            context->plan.points.push_back({p.at(0).get<std::string>(), p.at(1).get<int64_t>(),
                                            p.at(2).get<int64_t>(), p.at(3).get<int64_t>(), p.at(4).get<std::string>(),
                                            p.at(5).get<std::string>(), p.at(6).get<std::string>(),
                                            p.at(7).get<std::string>()});
        }
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    return true;
}

// Rank 0 checks every rank's outputs, which it alone writes; true after
// saying why they cannot be written.
bool OutputsRefused(const RunOptions& options, World& world) {
    std::string problem = world.Rank() == 0 && !options.dryRun ? OutputProblem(options, world.Size()) : std::string();
    if (world.Size() > 1) world.Broadcast(&problem);
    if (!problem.empty() && world.Rank() == 0) Console(true).Say(problem);
    return !problem.empty();
}

// The session of this rank: its file, its context, and on rank 0 the seed
// and the plan, which every other rank then receives.
void StartSession(const RunOptions& options, World& world, Session* s) {
    s->options = &options;
    s->world = &world;
    s->lead = world.Rank() == 0;
    s->console = Console(!s->lead || options.quiet);
    s->parallel = world.Size() > 1;
    for (const std::string& given : FilesOf(options)) {
        TestFile file;
        file.path = s->parallel ? RankFile(given, world.Rank()) : given;
        file.file = FileArgument(file.path);
        file.base = FileArgument(given);
        file.filesystem = FileSystemOf(file.path);
        s->files.push_back(file);
    }
    s->context.options = options;
    s->context.program = options.program.empty() ? DefaultProgramPath() : options.program;
    s->context.startedUtc = UtcNow();
    s->context.host = HostName();
    s->context.os = OsDescription();
    s->context.filesystem = s->files.front().filesystem;
    s->context.ranks = world.Size();
    if (s->lead) {
        s->context.seed = options.haveSeed ? options.seed : FreshSeed();
        s->context.plan = PlanGrid(GridOf(options));
    }
    if (s->parallel) {
        std::string text = s->lead ? PlanText(s->context) : std::string();
        world.Broadcast(&text);
        if (!s->lead && !ReadPlanText(text, &s->context)) {
            Say(*s, "cannot read the plan rank 0 sent");
            world.Abort(kExitSomeFailed);
        }
    }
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

// An empty result for every point, and in a world of many for every rank.
void SetUpResults(Session* s) {
    const std::vector<Point>& points = s->context.plan.points;
    for (const Point& point : points) s->results.push_back(PointResult{point, {}, {}, false, {}, false});
    if (s->parallel) {
        s->ofRanks.assign(points.size(), std::vector<PointResult>(static_cast<size_t>(s->world->Size())));
        for (size_t i = 0; i < points.size(); ++i) {
            for (PointResult& ofRank : s->ofRanks[i]) ofRank.point = points[i];
        }
    }
    s->residentWarned.assign(points.size(), false);
}

// With --latency, this rank's folder for the traces opened, and a kept one
// checked for traces the runs would write over: those of the rounds from
// the first this sweep makes (which --resume sets on rank 0, and every
// rank learns). The reason it cannot be used; empty when it can.
std::string OpenTraces(Session* s) {
    if (!s->options->latency) return std::string();
    std::string round = std::to_string(s->round);
    if (s->parallel) s->world->Broadcast(&round);
    s->round = std::atoll(round.c_str());
    std::string error;
    if (!OpenTraceFolder(s->options->traceDir, &s->traces, &error)) return error;
    // A round after the first continues the runs of a CSV: the traces of
    // that round are its killed run's, this sweep's own.
    return TraceCollision(&s->traces, s->round, s->round > 1);
}

// The sweep's own trace folder removed on every rank, then the kept one
// when this sweep made it and it holds nothing.
void CloseTraces(Session* s) {
    CloseTraceFolder(s->traces);
    if (s->parallel) s->world->Barrier();  // no rank's own folder is left in it
    RemoveEmptyKeptFolder(s->traces);
}

// Every rank checks its own files, each by the rules of its own points,
// rank 0 its CSV too (reading the runs --resume counts); a refusal on any
// of them stops all before anything runs. The exit status in *status.
void CheckFiles(Session* s, bool* csvExists, int* status) {
    std::string error;
    std::string problem;
    if (s->lead && s->options->resume && !ResumeFrom(*s, csvExists, &error)) {
        problem = "--resume: " + error;
    }
    const std::string traceProblem = OpenTraces(s);  // on every rank, which meet in it
    if (problem.empty()) problem = traceProblem;
    std::vector<std::string> notes;
    for (TestFile& file : s->files) {
        std::vector<Point> points;
        for (const Point& point : s->context.plan.points) {
            if (point.file == file.base) points.push_back(point);
        }
        file.decision = DecideTestFile(file.path, points, StateOfFile(file.path),
                                       TestFileRules{s->options->overwrite, s->options->blockDevice});
        if (problem.empty() && file.decision.refused) problem = file.decision.refusal;
        notes.insert(notes.end(), file.decision.notes.begin(), file.decision.notes.end());
    }
    problem = Consult(*s, problem, notes);
    if (!problem.empty() && s->lead) Say(*s, problem);
    if (!problem.empty()) CloseTraces(s);
    *status = problem.empty() ? -1 : kExitUsage;
}

// The test files made where the sweep must, and on rank 0 the CSV
// opened; false, after saying why, when any cannot be.
bool PrepareFiles(Session* s, bool resumeExisting) {
    std::string error;
    std::string problem;
    for (const TestFile& file : s->files) {
        if (problem.empty() && file.decision.makeSize > 0 &&
            !MakeTestFile(s->context.program, file.file, file.decision.makeSize, s->options->runTimeoutS, &error)) {
            problem = error;
        }
    }
    problem = Consult(*s, problem, {});
    if (problem.empty() && s->lead && !s->options->csvPath.empty() &&
        !OpenRunsCsv(s->options->csvPath, resumeExisting ? &s->resumed : nullptr, &s->csv, &s->csvHeader, &error)) {
        problem = error;
    }
    if (s->parallel) s->world->Broadcast(&problem);
    if (!problem.empty() && s->lead) Say(*s, problem);
    return problem.empty();
}

// The rounds: rank 0 leads them, every other rank follows; the signal that
// interrupted them is in s->signal.
void MakeAllRuns(Session* s) {
    WatchForInterruption();
    s->start = std::chrono::steady_clock::now();
    if (s->lead) {
        RunRounds(*s);
        s->signal = std::max(s->signal, Interruption());
        if (s->parallel) {
            std::string end = nlohmann::json{{"signal", s->signal}}.dump();
            s->world->Broadcast(&end);
        }
    } else {
        s->signal = FollowRuns(*s);
    }
    s->console.EndProgress();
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

// Every rank ends with rank 0's status.
int SharedStatus(Session& s, int status) {
    if (!s.parallel) return status;
    std::string text = std::to_string(status);
    s.world->Broadcast(&text);
    return std::atoi(text.c_str());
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
    SetUpResults(&s);
    if (options.dryRun) {
        if (!s.lead) return kExitMeasured;
        return PrintDryRunCounts(&s) ? kExitMeasured : kExitUsage;
    }

    bool csvExists = false;
    int status = -1;
    // From here an interruption is noted, so that the folders the checks
    // make, the file being made and the child making it end with the
    // sweep (mpirun passes a Ctrl-C on as SIGTERM, and kills a second
    // later).
    WatchForInterruption();
    CheckFiles(&s, &csvExists, &status);
    if (status >= 0) return status;
    if (s.lead) SayCacheRemarks(s.context.plan.points, &s.console);
    auto cleanUp = [&]() {
        for (const TestFile& file : s.files) {
            std::string error;
            const bool removeFile = file.decision.sweepMakesIt && !options.keepFile;
            if (removeFile && StateOfFile(file.path).exists && !RemoveTestFile(file.file, &error)) Say(s, error);
        }
        CloseTraces(&s);
    };
    if (!PrepareFiles(&s, options.resume && csvExists)) {
        cleanUp();
        return Interruption() != 0 ? kExitInterrupted + Interruption() : kExitSomeFailed;
    }

    MakeAllRuns(&s);
    if (s.signal != 0) {
        if (s.lead) Say(s, InterruptedText(options, "; --resume with it makes the rest"));
        if (s.lead && s.unrecorded > 0) Say(s, UnrecordedText(options.csvPath, s.unrecorded));
        cleanUp();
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
    cleanUp();
    return SharedStatus(s, status);
}

}  // namespace sweep
