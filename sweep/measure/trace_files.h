// Where the program's traces of a sweep's runs go (run --latency): each
// sweep (each rank of one) has the program write them in a folder of its
// own that only it can write in, made under a new name in the --trace-dir
// the user names or in the system's temporary folder. A trace that is to
// be kept is moved from there into --trace-dir once its run is over and
// read, under a name that tells the run and that no file has; the own
// folder is removed with what is left in it. Knows nothing of what a
// trace holds.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace sweep {

struct TraceFolder {
    std::string path;     // the sweep's own folder, where the program writes; empty: no traces are made
    std::string keptDir;  // --trace-dir, where the traces are kept; empty: none is kept
    bool kept = false;    // keptDir is set
    bool madeKeptDir = false;  // this sweep made keptDir, and removes it again when it holds nothing
    // --resume: traces in keptDir of the runs a killed sweep made but did
    // not record, which this one's runs of the same name replace.
    std::set<std::string> replaceable;

    // Where the program writes the trace named name.
    std::string PathOf(const std::string& name) const;
};

// Whether a file (or anything else) is at path.
bool TraceExists(const std::string& path);

// The trace of one run: round3-point2-run1.trace.json, with -rank0004
// before the extension for a rank of a sweep of many ranks. point from 1,
// in the order of the plan.
std::string TraceName(int64_t round, size_t point, bool warmup, int64_t run, int64_t rank, bool parallel);

// The folder for the traces: with keptDir, keptDir made when it does not
// exist (its parent must) or used when it is a folder (not a link to one),
// and the sweep's own folder made in it; with keptDir empty, the sweep's
// own folder in the system's temporary folder. False with the reason, and
// nothing made left behind.
bool OpenTraceFolder(const std::string& keptDir, TraceFolder* folder, std::string* error);

// The first file in a kept folder that the runs from round firstRound on
// could be written over (a trace of the same name pattern from that round
// or a later one), as a refusal that says what to do; empty when none.
// resumed: the sweep continues a CSV whose last round is firstRound - 1,
// so the traces of round firstRound are those of the killed sweep's last
// run, which has no row: they are noted in folder->replaceable, not
// refused.
std::string TraceCollision(TraceFolder* folder, int64_t firstRound, bool resumed);

// Moves a trace the sweep has read from its own folder into the kept one,
// under its name, when no file has that name there (or the trace there is
// one of replaceable). False with a reason that says what to do; the trace
// then stays in the sweep's own folder, to go with it.
bool KeepTrace(TraceFolder* folder, const std::string& path, std::string* error);

// Removes a trace from the sweep's own folder.
void DoneWithTrace(const TraceFolder& folder, const std::string& path);

// Removes the sweep's own folder and what is left in it.
void CloseTraceFolder(const TraceFolder& folder);

// Removes the kept folder when this sweep made it and it holds nothing
// (under a launcher, once every rank has closed its own folder in it).
void RemoveEmptyKeptFolder(const TraceFolder& folder);

}  // namespace sweep
