#include "commands/engine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "measure/cache.h"
#include "measure/process.h"
#include "measure/runner.h"
#include "measure/system_info.h"
#include "measure/world.h"
#include "output/ranks.h"
#include "plan/plan.h"

namespace sweep {

namespace {

// More than this share of the file's pages left in memory after an
// eviction is worth a warning.
constexpr double kResidentWarning = 0.10;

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
    request.timeoutS = s.options->testFile.runTimeoutS;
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
    if (s.unrecorded == 0) SayError(s, error + "; the runs from here on are not in it");
    s.unrecorded += 1;
}

void WarnIfResident(Session& s, size_t i, const RunRecord& run) {
    if (run.cacheResidentFraction <= kResidentWarning || s.residentWarned[i]) return;
    s.residentWarned[i] = true;
    char share[32];
    std::snprintf(share, sizeof share, "%.0f%%", run.cacheResidentFraction * 100);
    SayWarning(s, RankPrefix(s, run.rank) + PointLabel(s.results[i].point) + ": " + share +
               " of the file stayed in memory after the eviction: these reads measure memory as much as the disk");
}

// A traced run that succeeded but whose trace gave no latency: its
// throughput counts, its latency cells stay empty.
void WarnIfNoLatency(Session& s, size_t i, const RunRecord& run) {
    const std::string which = PointLabel(s.results[i].point) + ", round " + std::to_string(run.round) + ", " +
                              (run.warmup ? "warm-up " : "run ") + std::to_string(run.run) + ": ";
    if (!run.latency.problem.empty()) {
        SayWarning(s, RankPrefix(s, run.rank) + which + "no latency: " + run.latency.problem);
    }
    if (!run.note.empty()) SayWarning(s, RankPrefix(s, run.rank) + which + run.note);
}

// The reports of one run from every rank, rank 0's own first; a report
// that cannot be read is a failed run of its rank.
std::vector<RankReport> GatherReports(Session& s, const RankReport& mine) {
    std::vector<RankReport> reports = {mine};
    if (!s.parallel) return reports;
    const std::vector<std::string> texts = s.world->Gather(EncodeRun(mine));
    reports.assign(texts.size(), RankReport());
    for (size_t rank = 0; rank < texts.size(); ++rank) {
        if (rank == 0) {
            reports[0] = mine;
        } else if (!DecodeRun(texts[rank], &reports[rank])) {
            reports[rank].run.error = "the rank's report of the run cannot be read";
        }
    }
    return reports;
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
            SayError(s, "cannot read rank 0's next step: " + text);
            s.world->Abort(kExitSomeFailed);
        }
        double seconds = 0;
        const RunSlot slot{step["point"].get<size_t>(), step.value("round", int64_t{0}), step.value("warmup", false),
                           step.value("run", int64_t{0})};
        const RankReport report = RunHere(s, s.context.plan.points[slot.point], slot, &seconds);
        s.world->Gather(EncodeRun(report));
    }
}

}  // namespace

void Say(Session& s, const std::string& line) {
    s.console.Say((s.lead ? std::string() : RankPrefix(s, s.world->Rank())) + line);
}

void SayWarning(Session& s, const std::string& line) {
    s.console.Warn((s.lead ? std::string() : RankPrefix(s, s.world->Rank())) + line);
}

void SayError(Session& s, const std::string& line) {
    s.console.Error((s.lead ? std::string() : RankPrefix(s, s.world->Rank())) + line);
}

bool OutputsRefused(const SweepOptions& options, bool resume, World& world) {
    std::string problem =
        world.Rank() == 0 && !options.dryRun ? OutputProblem(options, resume, world.Size()) : std::string();
    if (world.Size() > 1) world.Broadcast(&problem);
    if (!problem.empty() && world.Rank() == 0) Console(true).Error(problem);
    return !problem.empty();
}

void StartSession(const SweepOptions& options, World& world, Session* s) {
    s->options = &options;
    s->world = &world;
    s->lead = world.Rank() == 0;
    s->console = Console(!s->lead || options.quiet);
    s->parallel = world.Size() > 1;
    for (const std::string& given : options.grid.files) {
        TestFile file;
        file.path = s->parallel ? RankFile(given, world.Rank()) : given;
        file.file = FileArgument(file.path);
        file.base = FileArgument(given);
        file.filesystem = FileSystemOf(file.path);
        s->files.push_back(file);
    }
    s->context.settings = SettingsOf(options);
    const std::string program = ProgramsOf(options.grid).front();
    s->context.program = program.empty() ? DefaultProgramPath() : program;
    s->context.startedUtc = UtcNow();
    s->context.host = HostName();
    s->context.os = OsDescription();
    s->context.filesystem = s->files.front().filesystem;
    s->context.ranks = world.Size();
    if (s->lead) {
        s->context.seed = options.haveSeed ? options.seed : FreshSeed();
        s->context.plan = PlanGrid(GridOf(options.grid));
    }
    if (s->parallel) {
        std::string text = s->lead ? PlanText(s->context) : std::string();
        world.Broadcast(&text);
        if (!s->lead && !ReadPlanText(text, &s->context)) {
            SayError(*s, "cannot read the plan rank 0 sent");
            world.Abort(kExitSomeFailed);
        }
    }
    SetUpResults(s);
}

int CheckFiles(Session* s, const std::string& leadProblem) {
    // From here an interruption is noted, so that the folders the checks
    // make, the file being made and the child making it end with the
    // sweep (mpirun passes a Ctrl-C on as SIGTERM, and kills a second
    // later).
    WatchForInterruption();
    std::string problem = leadProblem;
    const std::string traceProblem = OpenTraces(s);  // on every rank, which meet in it
    if (problem.empty()) problem = traceProblem;
    std::vector<std::string> notes;
    for (TestFile& file : s->files) {
        std::vector<Point> points;
        for (const Point& point : s->context.plan.points) {
            if (point.file == file.base) points.push_back(point);
        }
        file.decision = DecideTestFile(file.path, points, StateOfFile(file.path),
                                       TestFileRules{s->options->testFile.overwrite, s->options->testFile.blockDevice});
        if (problem.empty() && file.decision.refused) problem = file.decision.refusal;
        notes.insert(notes.end(), file.decision.notes.begin(), file.decision.notes.end());
    }
    problem = Consult(*s, problem, notes);
    if (!problem.empty()) {
        if (s->lead) SayError(*s, problem);
        CloseTraces(s);
        return kExitUsage;
    }
    if (s->lead) SayCacheRemarks(s->context.plan.points, &s->console);
    return -1;
}

int PrepareFiles(Session* s, bool resumeExisting) {
    std::string error;
    std::string problem;
    for (const TestFile& file : s->files) {
        if (problem.empty() && file.decision.makeSize > 0 &&
            !MakeTestFile(s->context.program, file.file, file.decision.makeSize, s->options->testFile.runTimeoutS, &error)) {
            problem = error;
        }
    }
    problem = Consult(*s, problem, {});
    bool taken = false;  // by another sweep: this one is refused, as before any run
    const CsvStart start{resumeExisting ? &s->resumed : nullptr, s->resumedBytes,
                         s->options->outputs.overwriteResults};
    if (problem.empty() && s->lead && !s->options->outputs.csvPath.empty() &&
        !OpenRunsCsv(s->options->outputs.csvPath, start, &s->csv, &s->csvHeader, &taken, &error)) {
        problem = error;
    }
    if (s->parallel) s->world->Broadcast(&problem);
    if (problem.empty()) return -1;
    if (s->lead) SayError(*s, problem);
    CleanUp(s);
    if (Interruption() != 0) return kExitInterrupted + Interruption();
    return SharedStatus(*s, taken ? kExitUsage : kExitSomeFailed);
}

MadeRun MakeRun(Session& s, size_t i, int64_t round, bool warmup) {
    PointResult& result = s.results[i];
    const RunSlot slot{i, round, warmup, RunsOfKind(result, warmup) + 1};
    if (s.parallel) {
        std::string step = nlohmann::json{{"point", i}, {"round", slot.round}, {"warmup", warmup}, {"run", slot.run}}.dump();
        s.world->Broadcast(&step);
    }
    double seconds = 0;
    const std::vector<RankReport> reports = GatherReports(s, RunHere(s, result.point, slot, &seconds));
    for (const RankReport& report : reports) {
        if (report.cutShort) s.signal = std::max(s.signal, report.signal);
    }
    if (s.signal != 0) return MadeRun{nullptr, true};
    const bool wasFailed = result.failed;
    std::vector<RunRecord> rows;
    for (size_t rank = 0; rank < reports.size(); ++rank) {
        RunRecord row = reports[rank].run;
        row.point = result.point;
        row.round = round;
        row.run = slot.run;
        row.warmup = warmup;
        row.ranks = static_cast<int64_t>(reports.size());
        row.rank = static_cast<int64_t>(rank);
        row.seed = std::to_string(s.context.seed);  // the rank's report does not carry it
        rows.push_back(row);
    }
    RunRecord record = rows[0];
    if (s.parallel) {
        for (size_t rank = 0; rank < rows.size(); ++rank) AddRun(&s.ofRanks[i][rank], rows[rank]);
        record = AggregateRun(rows, seconds);
        record.file = FileOf(s, result.point).base;  // on rank 0's host, whose clock timed it
    }
    AddRun(&result, record);
    std::vector<RunRecord> written = rows;
    if (s.parallel) written.push_back(record);
    WriteRows(s, written);
    if (!wasFailed && result.failed) SayError(s, "failed: " + PointLabel(result.point) + ": " + record.error);
    for (const RunRecord& row : rows) {
        WarnIfResident(s, i, row);
        WarnIfNoLatency(s, i, row);
    }
    for (const RankReport& report : reports) s.signal = std::max(s.signal, report.signal);
    s.signal = std::max(s.signal, Interruption());
    return MadeRun{&result.runs.back(), s.signal != 0};
}

void MakeAllRuns(Session* s, const std::function<void()>& drive) {
    WatchForInterruption();
    s->start = std::chrono::steady_clock::now();
    if (s->lead) {
        drive();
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

void CleanUp(Session* s) {
    for (const TestFile& file : s->files) {
        std::string error;
        const bool removeFile = file.decision.sweepMakesIt && !s->options->testFile.keepFile;
        if (removeFile && StateOfFile(file.path).exists && !RemoveTestFile(file.file, &error)) SayWarning(*s, error);
    }
    CloseTraces(s);
}

int SharedStatus(Session& s, int status) {
    if (!s.parallel) return status;
    std::string text = std::to_string(status);
    s.world->Broadcast(&text);
    return std::atoi(text.c_str());
}

}  // namespace sweep
