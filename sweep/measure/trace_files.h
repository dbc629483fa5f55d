// Where the program's traces of a sweep's runs go (run --latency): a
// folder the sweep makes in the system's temporary folder and removes with
// the traces it wrote there, or the --trace-dir the user names, where they
// are kept under names that tell the run. Knows nothing of what a trace
// holds.
#pragma once

#include <cstdint>
#include <string>

namespace sweep {

struct TraceFolder {
    std::string path;  // empty: no traces are made
    bool kept = false;  // --trace-dir: the traces stay; else the folder is the sweep's own

    std::string PathOf(const std::string& name) const;
};

// Whether a file (or anything else) is at path.
bool TraceExists(const std::string& path);

// The trace of one run: round3-point2-run1.trace.json, with -rank0004
// before the extension for a rank of a sweep of many ranks. point from 1,
// in the order of the plan.
std::string TraceName(int64_t round, size_t point, bool warmup, int64_t run, int64_t rank, bool parallel);

// The folder for the traces: keptDir, made when it does not exist (its
// parent must), or with keptDir empty a new one in the system's temporary
// folder. False with the reason.
bool OpenTraceFolder(const std::string& keptDir, TraceFolder* folder, std::string* error);

// The first file in a kept folder that the runs from round firstRound on
// could be written over (a trace of the same name pattern from that round
// or a later one), as a refusal that says what to do; empty when none.
std::string TraceCollision(const TraceFolder& folder, int64_t firstRound);

// Removes a trace the sweep has read, in its own folder; a kept one stays.
void DoneWithTrace(const TraceFolder& folder, const std::string& path);

// Removes the sweep's own folder and the traces in it; a kept folder
// stays as it is.
void CloseTraceFolder(const TraceFolder& folder);

}  // namespace sweep
