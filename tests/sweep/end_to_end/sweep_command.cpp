#include "sweep_command.h"

#include <algorithm>
#include <regex>

#include <gtest/gtest.h>

#include "measure/process.h"

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>

#include <fstream>

extern char** environ;
#endif

std::string BuildPath(std::string path) {
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

SweepOutcome RunCommand(const std::vector<std::string>& command, double timeoutS) {
    const sweep::ProcessOutcome process = sweep::RunProcess(command, timeoutS);
    EXPECT_TRUE(process.started) << process.startError;
    EXPECT_FALSE(process.timedOut) << command[0] << " took longer than " << timeoutS << " s";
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
    return csv.runs;
}

#ifndef _WIN32
pid_t StartCommand(const std::vector<std::string>& command, const std::string& errorPath) {
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int failure = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(failure, 0) << "cannot start " << command[0];
    return failure == 0 ? pid : -1;
}

bool ProcessGone(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t name = line.rfind(')');
    return name != std::string::npos && line.compare(name + 1, 3, " Z ") == 0;
}
#endif
