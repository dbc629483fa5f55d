// What the sweep decides while it reads a running child's output, the same
// on every platform: when the time limit, an interruption or the output
// cap ends the child, and how long the output is read after that. The
// platform's file (process_posix.cpp, process_windows.cpp) does the
// reading and the killing; this knows nothing of either, and runs a child
// by the steps they define (RunProcess).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "measure/process.h"

namespace sweep {

// The time seconds from now; a limit beyond a year is taken as a year.
std::chrono::steady_clock::time_point DeadlineAfter(double seconds);

// Whether a running child is to be ended now, because the sweep was
// interrupted or the deadline has passed; notes which in outcome.
bool MustEndChild(ProcessOutcome* outcome, std::chrono::steady_clock::time_point deadline);

// Keeps what a child printed, up to the cap; beyond it the output is too
// long.
void KeepOutput(const char* data, size_t size, size_t cap, ProcessOutcome* outcome);

// Notes now as the child's end (endNs), unless an end was noted already:
// called whenever the child is seen to have ended, so that its lifetime
// ends when it did, not when the reading of what it left holding its
// output stops.
void NoteChildEnded(ProcessOutcome* outcome);

// What to do after each read of the output, or each short wait for it.
enum class ReadingStep {
    GoOn,
    EndLeftovers,  // the child ended by itself: end what it left running, which may hold the output
    EndChild,      // the time limit, an interruption or the cap: end the child and all it started
    Stop,          // stop reading, though the output has not ended
};

// How the reading of a child's output stands.
class ChildWatch {
public:
    ChildWatch(std::chrono::steady_clock::time_point deadline, ProcessOutcome* outcome)
        : deadline_(deadline), outcome_(outcome) {}

    // The next step, given whether the child has ended by now; the first
    // time it has, notes its end (NoteChildEnded). After the sweep ends
    // the child, its output is drained until it has ended and a second has
    // passed (what left its group or job, and holds the output, is given
    // no longer); after the child ended by itself, until the limits or the
    // cap, and the run is judged by what the child printed and its status,
    // or until kOutputGraceS has passed since it ended (noted as
    // outputHeldOpen).
    ReadingStep Next(bool childHasEnded);

    // Whether the sweep ended the child.
    bool Killed() const { return killed_; }

private:
    std::chrono::steady_clock::time_point deadline_;
    ProcessOutcome* outcome_;
    bool killed_ = false;
    std::chrono::steady_clock::time_point killedAt_;
    bool childEnded_ = false;
    std::chrono::steady_clock::time_point endedAt_;
};

// A started child as its platform holds it, and the steps of a run that
// differ by platform, which RunProcess takes in order: the platform's file
// defines them.
struct Child;
struct ChildRelease {
    void operator()(Child* child) const;
};
using StartedChild = std::unique_ptr<Child, ChildRelease>;

// Starts the child with its output on a pipe; null with the reason when it
// cannot be started.
StartedChild StartChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                        std::string* error);

// Reads the child's output until it ends or reading must stop; whether the
// sweep killed the child.
bool ReadOutput(const Child& child, std::chrono::steady_clock::time_point deadline, size_t cap,
                ProcessOutcome* outcome);

// Closes the output, waits for the child within the same limits and ends
// what it left running; notes its end (endNs) when the reading did not see
// it, its exit code and whether an interruption cut its run short.
void EndChild(Child* child, std::chrono::steady_clock::time_point deadline, bool killed, ProcessOutcome* outcome);

}  // namespace sweep
