// The engine of the subcommands that run the program: a session of runs of
// a plan's points, owning what every such run needs once — the plan made
// (and sent to the other ranks), the test files checked, made and removed,
// the trace folder, the CSV opened and a row written as each run ends, the
// notes and warnings said, and the interruption noted. It knows nothing of
// the order of the runs: run drives it in shuffled rounds, best by the
// race's choices. In a world of many ranks the leading rank drives and
// every other follows it (FollowRuns).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/session.h"
#include "measure/test_file.h"
#include "measure/trace_files.h"
#include "output/csv.h"
#include "output/json.h"
#include "output/results.h"

namespace sweep {

class World;

// One test file of the sweep, on this rank.
struct TestFile {
    std::string path;  // this rank's file, as given
    std::string file;  // the same as the program is given it
    std::string base;  // FILE as the program is given it: the points' file, and that of the rows of all ranks
    std::string filesystem;
    TestFileDecision decision;
};

struct Session {
    const SweepOptions* options = nullptr;
    World* world = nullptr;
    bool lead = true;       // rank 0: decides, prints and writes
    bool parallel = false;  // more ranks than one
    SweepContext context;
    std::vector<TestFile> files;  // every FILE, in the order given
    // On the leading rank: every point's runs (in a world of many, the rows
    // of all ranks), and in a world of many each rank's own, [point][rank].
    std::vector<PointResult> results;
    std::vector<std::vector<PointResult>> ofRanks;
    RunsCsv resumed;                  // what --resume read
    std::uintmax_t resumedBytes = 0;  // the size of the file it read
    RowsFile csv;
    std::vector<std::string> csvHeader;  // the CSV's columns, the rows laid out in them
    int64_t unrecorded = 0;              // runs the CSV could not take
    int64_t round = 1;                   // the first round this session makes (after those --resume read)
    std::vector<bool> residentWarned;
    int signal = 0;      // the interruption that stops the sweep
    TraceFolder traces;  // where the runs' traces go, with --latency
    Console console{true};
    std::chrono::steady_clock::time_point start;
};

// Rank 0 checks every rank's outputs, which it alone writes; true after
// saying why they cannot be written.
bool OutputsRefused(const SweepOptions& options, bool resume, World& world);

// The session of this rank: its files, its context, and on rank 0 the seed
// and the plan, which every other rank then receives; an empty result for
// every point.
void StartSession(const SweepOptions& options, World& world, Session* s);

// A line on standard error, clear of the progress line: a note, a warning
// or an error (Console). Only the leading rank speaks, but for what no
// other rank can tell it, with its rank after the message's weight.
void Say(Session& s, const std::string& line);
void SayWarning(Session& s, const std::string& line);
void SayError(Session& s, const std::string& line);

// Every rank checks its own files, each by the rules of its own points,
// opening the trace folder with --latency; a refusal on any of them, or
// the leading rank's own problem (empty for none), stops all before
// anything runs, after saying why. The notes and the cache's warnings are
// said. From here an interruption is noted. -1 to go on, else the exit
// status.
int CheckFiles(Session* s, const std::string& leadProblem);

// The test files made where the sweep must, and on rank 0 the CSV opened
// (continuing what --resume read when resumeExisting); -1 to go on, else,
// after saying why and cleaning up, the exit status.
int PrepareFiles(Session* s, bool resumeExisting);

// What a run made by MakeRun came to: its record (the row of all ranks in
// a world of many) as its point holds it, or null when the interruption
// cut it short; stop once the sweep is interrupted.
struct MadeRun {
    const RunRecord* record = nullptr;
    bool stop = false;
};

// On the leading rank: makes one run of point i on every rank, in round,
// and records it in its result and the CSV, saying a point's first failure,
// a cold eviction that left much of the file in memory and a trace that
// gave no latency.
MadeRun MakeRun(Session& s, size_t i, int64_t round, bool warmup);

// The runs the driver makes: on the leading rank drive (its own rounds or
// the race), then every other rank is told the runs have ended; every
// other rank follows the leading one. The signal that interrupted them is
// in s->signal.
void MakeAllRuns(Session* s, const std::function<void()>& drive);

// The test files this sweep made removed (unless --keep-file) and the
// trace folders closed, on every rank.
void CleanUp(Session* s);

// Every rank ends with rank 0's status.
int SharedStatus(Session& s, int status);

}  // namespace sweep
