#include "measure/process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include "measure/child_watch.h"

extern char** environ;

namespace sweep {

namespace {

volatile std::sig_atomic_t interruption = 0;

void NoteInterruption(int signal) { interruption = signal; }

void EndAtOnce(int signal) { _exit(128 + signal); }

void HandleInterruption(void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The children are in groups of their own, which a closing terminal
    // does not reach: its hang-up ends them through the sweep.
    sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

void WatchForInterruption() { HandleInterruption(NoteInterruption); }

void EndOnInterruption() { HandleInterruption(EndAtOnce); }

int Interruption() { return interruption; }

int64_t MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool GuardStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower descriptors are open by now, so the lowest free one,
        // which open takes, is this one.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0) close(opened);
            return false;
        }
    }
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    return true;
}

std::string CommandLineText(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty()) text += ' ';
        const bool plain = !argument.empty() &&
                           argument.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                      "0123456789-_./:=+,@%") == std::string::npos;
        if (plain) {
            text += argument;
            continue;
        }
        text += '\'';
        for (char c : argument) {
            if (c == '\'') {
                text += "'\\''";
            } else {
                text += c;
            }
        }
        text += '\'';
    }
    return text;
}

namespace {

// Whether the child has ended, without reaping it: while it is not reaped
// its process id, and so its group's, cannot be given to another process.
bool HasEnded(pid_t pid) {
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Ends the child, even one that left its group, and everything it started
// that stayed in the group.
void KillGroup(pid_t pid) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
}

}  // namespace

// A started child: the program, leading a process group of its own (its
// group's number is its process id), so that whatever it starts, a
// script's program or a forked helper, is ended with it and nothing of a
// run outlives it or holds the output pipe open.
struct Child {
    pid_t pid = -1;
    int output = -1;     // the read end of its standard output and error
    pid_t watcher = -1;  // ends the group should the sweep die first; -1 when none could be started
    int lifeline = -1;   // the sweep's end of the watcher's pipe
    int end = -1;        // readable once the child has ended; -1 where the system gives none
};

void ChildRelease::operator()(Child* child) const { delete child; }

namespace {

// In the child, between fork and exec, where only async-signal-safe calls
// are made (the sweep may have threads, under MPI). The child asks to be
// killed when the sweep dies, and checks that the sweep did not die before
// it asked; it starts with the default handling of the signals the sweep
// catches or ignores, and none of them blocked. A failed exec sends its
// errno down startErrors.
[[noreturn]] void BecomeProgram(char* const* argv, char* const* envp, int outputEnd, int startErrors, pid_t sweep) {
    setpgid(0, 0);
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    if (getppid() != sweep) _exit(127);
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int caught : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(caught, &fallback, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int input = open("/dev/null", O_RDONLY);
    if (input >= 0 && dup2(input, STDIN_FILENO) >= 0 && dup2(outputEnd, STDOUT_FILENO) >= 0 &&
        dup2(outputEnd, STDERR_FILENO) >= 0) {
        execve(argv[0], argv, envp);
    }
    const int error = errno;
    ssize_t written = write(startErrors, &error, sizeof error);
    (void)written;
    _exit(127);
}

// In the watcher, a fork of the sweep that never execs: it waits on a pipe
// whose only writing end the sweep holds. The pipe ends (the read sees its
// end) only when the sweep is gone without ending the run, killed by
// SIGKILL say: then the watcher ends the child's group. The sweep kills
// the watcher itself when the run is over. The signals that end the sweep
// from a terminal (its group) do not end the watcher before it has done
// its work.
[[noreturn]] void WatchOverGroup(pid_t group, int lifeline) {
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int caught : {SIGINT, SIGTERM, SIGHUP}) sigaction(caught, &ignore, nullptr);
    char byte;
    while (read(lifeline, &byte, 1) < 0 && errno == EINTR) {
    }
    kill(-group, SIGKILL);
    _exit(0);
}

// Starts the watcher of the child's group; without one (no pipe or no
// fork) the child still dies with the sweep, but not what it started.
void StartWatcher(Child* child) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    const pid_t watcher = fork();
    if (watcher == 0) {
        close(ends[1]);
        close(child->output);
        WatchOverGroup(child->pid, ends[0]);
    }
    close(ends[0]);
    if (watcher < 0) {
        close(ends[1]);
        return;
    }
    child->watcher = watcher;
    child->lifeline = ends[1];
}

// A descriptor that becomes readable when the child ends (a pidfd, Linux
// 5.3 on), so that the reading of its output learns of its end at once,
// not at the end of its next wait; -1 where there is none.
int EndOf(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));  // close-on-exec
#else
    (void)pid;
    return -1;
#endif
}

// The errno of a failed exec, or 0 when the child is running the program.
int StartError(int startErrors) {
    int error = 0;
    ssize_t got;
    while ((got = read(startErrors, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

std::string NameOf(const std::string& variable) { return variable.substr(0, variable.find('=')); }

// The sweep's environment with each "NAME=value" of added in place of a
// variable of that name, and without those named alone ("NAME"); made
// before the fork, as the child may not allocate.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& added) {
    std::vector<std::string> all;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const bool replaced = std::any_of(added.begin(), added.end(),
                                          [&](const std::string& one) { return NameOf(one) == NameOf(text); });
        if (!replaced) all.push_back(text);
    }
    for (const std::string& one : added) {
        if (one.find('=') != std::string::npos) all.push_back(one);
    }
    return all;
}

// Starts the child with its output on a pipe, and its watcher; false with
// the reason.
bool StartChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment, Child* child,
                std::string* error) {
    int outputEnds[2];
    int startErrors[2];
    if (pipe2(outputEnds, O_CLOEXEC) != 0) {
        *error = std::string("no pipe for the program's output: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(startErrors, O_CLOEXEC) != 0) {
        *error = std::string("no pipe to start the program: ") + std::strerror(errno);
        close(outputEnds[0]);
        close(outputEnds[1]);
        return false;
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> variables = ChildEnvironment(environment);
    std::vector<char*> envp;
    for (const std::string& variable : variables) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    const pid_t sweep = getpid();
    child->pid = fork();
    if (child->pid == 0) BecomeProgram(argv.data(), envp.data(), outputEnds[1], startErrors[1], sweep);
    const int forkError = errno;
    close(outputEnds[1]);
    close(startErrors[1]);
    int started = child->pid < 0 ? forkError : 0;
    if (child->pid > 0) {
        setpgid(child->pid, child->pid);  // as the child does itself, whichever of the two comes first
        started = StartError(startErrors[0]);
        if (started != 0) {
            int status;
            while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    close(startErrors[0]);
    if (started != 0) {
        close(outputEnds[0]);
        *error = "cannot run " + arguments[0] + ": " + std::strerror(started);
        return false;
    }
    child->output = outputEnds[0];
    StartWatcher(child);
    child->end = EndOf(child->pid);  // after the watcher's fork, which must not hold it
    return true;
}

// Reads the child's output until it ends or reading must stop; whether the
// sweep killed the child. Every pass, whether data came or not, checks the
// limits, so that a child that floods its output is stopped all the same.
bool ReadOutputOf(const Child& child, std::chrono::steady_clock::time_point deadline, size_t cap,
                  ProcessOutcome* outcome) {
    ChildWatch watch(deadline, outcome);
    std::vector<char> chunk(size_t{64} << 10);
    bool ended = false;
    while (true) {
        // Short waits, so that a signal that lands between the check and
        // the wait is seen soon all the same; on the child's end too while
        // it runs (poll passes over a negative descriptor).
        struct pollfd waits[2] = {{child.output, POLLIN, 0}, {ended ? -1 : child.end, POLLIN, 0}};
        if (poll(waits, 2, 100) > 0 && waits[0].revents != 0) {
            const ssize_t got = read(child.output, chunk.data(), chunk.size());
            if (got == 0 || (got < 0 && errno != EINTR)) break;  // the end of the output
            if (got > 0) KeepOutput(chunk.data(), static_cast<size_t>(got), cap, outcome);
        }
        ended = HasEnded(child.pid);
        const ReadingStep step = watch.Next(ended);
        if (step == ReadingStep::Stop) break;
        // The group holds what the child left running, holding its output.
        if (step == ReadingStep::EndLeftovers || step == ReadingStep::EndChild) KillGroup(child.pid);
    }
    return watch.Killed();
}

// Ends the watcher, now that the run is over and before the child is
// reaped, whose group it would end.
void EndWatcher(Child* child) {
    if (child->watcher < 0) return;
    kill(child->watcher, SIGKILL);
    int status;
    while (waitpid(child->watcher, &status, 0) < 0 && errno == EINTR) {
    }
    close(child->lifeline);
}

// Waits for a child that closed its output, within the same limits; once
// it has ended, what it left in its group is ended before it is reaped.
// Its wait status; *killed notes a kill for the limits. Notes the child's
// end when it is seen (EndChild, when the child is reaped, for one that was
// killed).
int Reap(Child* child, std::chrono::steady_clock::time_point deadline, bool* killed, ProcessOutcome* outcome) {
    int status = 0;
    useconds_t pause = 20;  // a child that closed its output is mostly gone within microseconds
    while (true) {
        const bool ended = HasEnded(child->pid);
        if (ended) NoteChildEnded(outcome);
        if (*killed || ended) {
            KillGroup(child->pid);
            EndWatcher(child);
            struct rusage usage;
            std::memset(&usage, 0, sizeof usage);
            pid_t reaped;
            while ((reaped = wait4(child->pid, &status, 0, &usage)) < 0 && errno == EINTR) {
            }
#ifdef __linux__
            // Linux counts blocks of 512 bytes, whatever the device's own.
            if (reaped == child->pid) {
                outcome->storageReadBytes = static_cast<int64_t>(usage.ru_inblock) * 512;
                outcome->storageWriteBytes = static_cast<int64_t>(usage.ru_oublock) * 512;
            }
#else
            (void)reaped;
#endif
            return status;
        }
        if (MustEndChild(outcome, deadline)) {
            KillGroup(child->pid);
            *killed = true;
        } else {
            usleep(pause);
            pause = pause < 10000 ? pause * 2 : pause;
        }
    }
}

}  // namespace

StartedChild StartChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                        std::string* error) {
    StartedChild child(new Child);
    if (!StartChild(arguments, environment, child.get(), error)) child.reset();
    return child;
}

bool ReadOutput(const Child& child, std::chrono::steady_clock::time_point deadline, size_t cap,
                ProcessOutcome* outcome) {
    return ReadOutputOf(child, deadline, cap, outcome);
}

void EndChild(Child* child, std::chrono::steady_clock::time_point deadline, bool killed, ProcessOutcome* outcome) {
    close(child->output);
    if (child->end >= 0) close(child->end);
    const int status = Reap(child, deadline, &killed, outcome);
    NoteChildEnded(outcome);
    if (WIFEXITED(status)) outcome->exitCode = WEXITSTATUS(status);
    // An interruption that came in while the child was ending by itself
    // leaves its run whole.
    if (!killed && Interruption() != 0 && WIFEXITED(status)) outcome->interrupted = false;
}

bool MayRun(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace sweep
