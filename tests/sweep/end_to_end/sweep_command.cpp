/*
 * Helpers for the end-to-end tests that run the built sweep, or any command, as a child process
 * and give back its status and its output with CR LF turned into LF. They also read a run CSV back
 * into records. Off Windows they write shell scripts to pass as --program and read process state,
 * parents and groups from /proc. They also start children with chosen standard descriptors and
 * wait for them up to a deadline. A child started by StartCommand stays unreaped until AwaitStatus
 * or another waitpid collects it.
 */
#include "sweep_command.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "measure/process.h"

#ifndef _WIN32
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

// Only under Windows is a path changed: "/tmp/a" becomes "Z:\tmp\a"; elsewhere it comes back as
// given.
std::string BuildPath(std::string path) {
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

SweepOutcome RunCommand(const std::vector<std::string>& command, double timeoutS) {
    const sweep::ProcessOutcome process = sweep::RunProcess(command, timeoutS);
    // Start and timeout failures only mark the test failed, so the outcome is still returned and
    // the caller goes on.
    EXPECT_TRUE(process.started) << process.startError;
    EXPECT_FALSE(process.timedOut) << command[0] << " took longer than " << timeoutS << " s";
    // Output is normalized so the same expected text matches on Windows and elsewhere.
    return {process.exitCode, std::regex_replace(process.output, std::regex("\r\n"), "\n")};
}

SweepOutcome RunSweep(const std::vector<std::string>& arguments, double timeoutS) {
    std::vector<std::string> command = {BuildPath(ZUZUZAVEV_SWEEP)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunCommand(command, timeoutS);
}

std::vector<sweep::RunRecord> ReadRuns(const std::string& path) {
    sweep::RunsCsv csv;
    std::string error;
    EXPECT_TRUE(sweep::ReadRunsCsvFile(path, &csv, &error)) << error;
    // On a failed read the test is marked failed and whatever csv.runs holds is returned.
    return csv.runs;
}

#ifndef _WIN32
std::string ScriptedProgram(const std::string& path, const std::string& setMbps, const std::string& moreVariables) {
    // The script reads n from the shared count file, adds one and writes it back before awk runs,
    // so srand(n) gives each run its own repeatable seed. The value after -filesize becomes size
    // and the value after -pagesize becomes page, 4096 by default. setMbps must assign mbps. s =
    // size / 1048576 / mbps, so the printed throughput equals mbps: size 104857600 with mbps 50
    // gives s = 2 and 50 MB/Sec.
    std::ofstream(path, std::ios::trunc)
        << "#!/bin/sh\n"
           "count=\"${0%/*}/count\"; n=0\n"
           "if [ -f \"$count\" ]; then read n < \"$count\"; fi; n=$((n + 1)); echo $n > \"$count\"\n"
           "size=0; page=4096; previous=\n"
           "for a in \"$@\"; do\n"
           "  case $previous in -filesize) size=$a ;; -pagesize) page=$a ;; esac; previous=$a\n"
           "done\n"
           "exec awk -v n=$n -v size=$size -v page=$page "
        << moreVariables << " 'BEGIN { srand(n);\n"
        << setMbps
        << "\n  s = size / 1048576 / mbps;\n"
           "  printf \"Read Throughput: %.6f MB/Sec.\\nElapsed time: %.6f Secs\\n\", size / 1048576 / s, s }'\n";
    // The owner gets read, write and execute and no one else gets anything, which is enough for
    // execv.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

std::string UniformLatencyProgram(const std::string& path, const std::string& shellSetsNs) {
    // A failing program's status passes through, and without ZUZUZAVEV_TRACE the script stops
    // there. Otherwise it takes the first requests count, sets duration_ns to min = max = ns and
    // the histogram to [[ns, ns + 1, requests]]. It writes a .new file and moves it over the
    // trace, so the trace is replaced whole.
    std::ofstream(path, std::ios::trunc)
        << "#!/bin/sh\n"
        << "'" << ZUZUZAVEV_PROGRAM << "' \"$@\" || exit $?\n"
        << "[ -n \"$ZUZUZAVEV_TRACE\" ] || exit 0\n"
        << shellSetsNs << "\n"
        // The program writes a direction's requests on a line of their own,
        // its durations and its histogram on one line each.
        << "requests=$(sed -n 's/^    \"requests\": \\([0-9]*\\),$/\\1/p' \"$ZUZUZAVEV_TRACE\" | head -n 1)\n"
        << "sed -e \"s/\\\"duration_ns\\\": {.*}/\\\"duration_ns\\\": {\\\"min\\\": $ns, \\\"max\\\": $ns}/\" \\\n"
        << "    -e \"s/\\\"histogram\\\": \\[.*\\]/\\\"histogram\\\": [[$ns, $((ns + 1)), $requests]]/\" \\\n"
        << "    \"$ZUZUZAVEV_TRACE\" > \"$ZUZUZAVEV_TRACE.new\" && mv \"$ZUZUZAVEV_TRACE.new\" \"$ZUZUZAVEV_TRACE\"\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

namespace {

// The state, parent and process group in /proc/pid/stat; false when the
// process is gone.
bool ProcessStatus(const std::string& pid, char* state, int* parent, int* group) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The name in parentheses may hold spaces or ')', so fields are read after the last ')':
    // state, parent, then process group.
    const size_t name = line.rfind(')');
    return name != std::string::npos && std::sscanf(line.c_str() + name + 1, " %c %d %d", state, parent, group) == 3;
}

}  // namespace

bool ProcessGone(const std::string& pid) {
    char state = 0;
    int parent = 0;
    int group = 0;
    // State 'Z' is a process that has ended but is not yet reaped.
    return !ProcessStatus(pid, &state, &parent, &group) || state == 'Z';
}

namespace {

std::vector<std::string> RunningInGroup(pid_t group) {
    std::vector<std::string> running;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        // Only all-digit entries of /proc are processes.
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        char state = 0;
        int parent = 0;
        int itsGroup = 0;
        // A process that ends between the listing and the read is skipped, because ProcessStatus
        // then fails.
        if (ProcessStatus(pid, &state, &parent, &itsGroup) && itsGroup == group && state != 'Z') running.push_back(pid);
    }
    return running;
}

}  // namespace

std::vector<std::string> LeftInGroup(pid_t group) {
    std::vector<std::string> running = RunningInGroup(group);
    // Up to 250 checks 20 ms apart, about five seconds, stopping early once none is left.
    for (int wait = 0; wait < 250 && !running.empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        running = RunningInGroup(group);
    }
    return running;
}

std::string AwaitWord(const std::string& path, double limitS) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitS);
    std::string word;
    while (word.empty() && std::chrono::steady_clock::now() < deadline) {
        // The file is opened again on each try, so a missing or empty file leaves word empty and
        // the loop goes on.
        std::ifstream(path) >> word;
        if (word.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return word;
}

pid_t ParentOf(pid_t pid) {
    char state = 0;
    int parent = 0;
    int group = 0;
    return ProcessStatus(std::to_string(pid), &state, &parent, &group) ? parent : -1;
}

pid_t StartCommand(std::vector<std::string> command, const int (&descriptors)[3]) {
    std::vector<char*> argv;
    // argv points into command's own strings, and command is taken by value so those strings
    // outlive execv.
    for (std::string& argument : command) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        int moved[3];
        // Each descriptor is first copied to 10 or above with close-on-exec. Otherwise dup2 could
        // overwrite a source not yet moved, as with {1, 0, 2}. The copies close at execv, and a
        // negative entry closes that standard descriptor.
        for (int i = 0; i < 3; ++i) moved[i] = descriptors[i] < 0 ? -1 : fcntl(descriptors[i], F_DUPFD_CLOEXEC, 10);
        for (int i = 0; i < 3; ++i) {
            if (moved[i] < 0) {
                close(i);
            } else {
                dup2(moved[i], i);
            }
        }
        // An ignored SIGPIPE would stay ignored across execv, so the command gets the default
        // action back.
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        // Status 127 means execv failed, and _exit skips the parent's exit handlers and stdio
        // buffers.
        _exit(127);
    }
    return pid;
}

int AwaitStatus(pid_t pid, double limitS) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitS);
    int status = 0;
    // The child is polled every 20 ms. Past the deadline it is killed and reaped, so it does not
    // stay a zombie.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A signal ends as 128 plus its number: SIGTERM, 15, gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

pid_t StartCommand(const std::vector<std::string>& command, const std::string& errorPath) {
    std::vector<char*> argv;
    // posix_spawn takes char*, but it does not change the strings.
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Standard error is created or truncated with mode 0600, and the child inherits this process's
    // environment.
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int failure = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(failure, 0) << "cannot start " << command[0];
    return failure == 0 ? pid : -1;
}
#endif
