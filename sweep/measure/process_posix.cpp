#include "measure/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sweep {

namespace {

volatile std::sig_atomic_t interruption = 0;

void NoteInterruption(int signal) { interruption = signal; }

}  // namespace

void WatchForInterruption() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = NoteInterruption;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // The children are in groups of their own, which a closing terminal
    // does not reach: its hang-up ends them through the sweep.
    sigaction(SIGHUP, &action, nullptr);
}

int Interruption() { return interruption; }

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

ProcessOutcome RunProcess(const std::vector<std::string>& arguments, double timeoutS) {
    ProcessOutcome outcome;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        outcome.startError = std::string("no pipe for the program's output: ") + std::strerror(errno);
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    // The child starts with the default handling of the signals the sweep
    // catches, and none of them blocked, in a process group of its own (its
    // group's number is its process id): whatever it starts, a script's
    // program or a forked helper, is ended with it, so that nothing of a run
    // outlives it or holds the output pipe open.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        outcome.startError = "cannot run " + arguments[0] + ": " + std::strerror(spawned);
        return outcome;
    }
    outcome.started = true;

    const auto deadline = DeadlineAfter(timeoutS);
    bool killed = false;     // by the sweep, for the time limit or an interruption
    std::chrono::steady_clock::time_point killedAt;
    bool childEnded = false;  // by itself, with something of its group still holding the pipe
    char chunk[4096];
    while (true) {
        // Short waits, so that a signal that lands between the check and
        // the wait is seen soon all the same.
        struct pollfd wait = {pipeEnds[0], POLLIN, 0};
        const int ready = poll(&wait, 1, 100);
        if (ready > 0) {
            const ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
            if (got > 0) {
                outcome.output.append(chunk, static_cast<size_t>(got));
                continue;
            }
            if (got == 0 || errno != EINTR) break;  // the end of the output
        }
        if (killed) {
            // Drain until the group is gone; what left the group is given
            // a second after the child's end, no more.
            if (HasEnded(pid) && std::chrono::steady_clock::now() - killedAt > std::chrono::seconds(1)) break;
            continue;
        }
        if (childEnded) {
            // Only a process that left the group can still hold the pipe:
            // it is not waited for past the limits, and the run is judged
            // by what the child printed and its status.
            ProcessOutcome ignored;
            if (MustEndChild(&ignored, deadline)) break;
            continue;
        }
        if (HasEnded(pid)) {
            KillGroup(pid);  // what it left running, holding its output
            childEnded = true;
            continue;
        }
        if (!MustEndChild(&outcome, deadline)) continue;
        KillGroup(pid);
        killed = true;
        killedAt = std::chrono::steady_clock::now();
    }
    close(pipeEnds[0]);
    // A child that closed its output may still be running: the same limits
    // hold until it ends. Once it has, what it left in its group is ended
    // before it is reaped.
    int status = 0;
    useconds_t pause = 20;  // a child that closed its output is mostly gone within microseconds
    while (true) {
        if (killed || HasEnded(pid)) {
            KillGroup(pid);
            const pid_t ended = waitpid(pid, &status, 0);
            if (ended == pid || errno != EINTR) break;
            continue;
        }
        if (MustEndChild(&outcome, deadline)) {
            KillGroup(pid);
            killed = true;
        } else {
            usleep(pause);
            pause = pause < 10000 ? pause * 2 : pause;
        }
    }
    if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
    // An interruption that came in while the child was ending by itself
    // leaves its run whole.
    if (!killed && Interruption() != 0 && WIFEXITED(status)) outcome.interrupted = false;
    return outcome;
}

}  // namespace sweep
