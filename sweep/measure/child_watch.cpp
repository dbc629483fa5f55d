/*
 * Runs a child through the platform's three steps (start, read, end) and keeps the decisions that
 * do not depend on the platform: the capped deadline, the interruption and time-limit check, the
 * capped keeping of output, and the first noted end. After each read or wait, ChildWatch::Next
 * moves from running to either killed or ended-by-itself, and each state has its own rule for when
 * reading stops; RunProcess hands its Killed answer on to EndChild.
 */
#include "measure/child_watch.h"

namespace sweep {

ProcessOutcome RunProcess(const std::vector<std::string>& arguments, double timeoutS, size_t outputCap,
                          const std::vector<std::string>& environment) {
    ProcessOutcome outcome;
    // startNs is taken before StartChild, so the start itself counts; on failure the outcome
    // returns with started false and startError set.
    outcome.startNs = MonotonicNs();
    const StartedChild child = StartChild(arguments, environment, &outcome.startError);
    if (!child) return outcome;
    outcome.started = true;
    const auto deadline = DeadlineAfter(timeoutS);
    const bool killed = ReadOutput(*child, deadline, outputCap, &outcome);
    EndChild(child.get(), deadline, killed, &outcome);
    return outcome;
}

std::chrono::steady_clock::time_point DeadlineAfter(double seconds) {
    // Capping at a year keeps a huge or infinite timeoutS from overflowing the clock's duration:
    // 1e30 seconds becomes about 3.15e7.
    const double year = 365.0 * 24 * 3600;
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(seconds < year ? seconds : year));
}

bool MustEndChild(ProcessOutcome* outcome, std::chrono::steady_clock::time_point deadline) {
    if (Interruption() != 0) {
        outcome->interrupted = true;
    } else if (std::chrono::steady_clock::now() >= deadline) {
        outcome->timedOut = true;
    } else {
        return false;
    }
    return true;
}

void KeepOutput(const char* data, size_t size, size_t cap, ProcessOutcome* outcome) {
    // room never goes below zero: with cap 10 and 8 kept, 5 arriving bytes keep 2 and set
    // outputTooLong.
    const size_t room = cap > outcome->output.size() ? cap - outcome->output.size() : 0;
    outcome->output.append(data, size < room ? size : room);
    if (size > room) outcome->outputTooLong = true;
}

void NoteChildEnded(ProcessOutcome* outcome) {
    if (outcome->endNs == 0) outcome->endNs = MonotonicNs();
}

ReadingStep ChildWatch::Next(bool childHasEnded) {
    const auto now = std::chrono::steady_clock::now();
    if (childHasEnded) NoteChildEnded(outcome_);
    if (killed_) {
        // A killed child's pipe is still drained, and reading stops only once the child has ended
        // and more than a second has passed since the kill.
        return childHasEnded && now - killedAt_ > std::chrono::seconds(1) ? ReadingStep::Stop : ReadingStep::GoOn;
    }
    if (childEnded_) {
        // Limits are checked on a throwaway outcome, so a child that ended by itself is never
        // marked timed out or interrupted; only the reading stops.
        ProcessOutcome ignored;  // the child's run stands as it ended
        if (now - endedAt_ >= std::chrono::duration<double>(kOutputGraceS)) {
            outcome_->outputHeldOpen = true;
            return ReadingStep::Stop;
        }
        return outcome_->outputTooLong || MustEndChild(&ignored, deadline_) ? ReadingStep::Stop : ReadingStep::GoOn;
    }
    if (childHasEnded) {
        childEnded_ = true;
        endedAt_ = now;
        return ReadingStep::EndLeftovers;
    }
    if (outcome_->outputTooLong || MustEndChild(outcome_, deadline_)) {
        killed_ = true;
        killedAt_ = now;
        return ReadingStep::EndChild;
    }
    return ReadingStep::GoOn;
}

}  // namespace sweep
