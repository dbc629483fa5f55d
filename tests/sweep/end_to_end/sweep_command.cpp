#include "sweep_command.h"

#include <algorithm>
#include <regex>

#include <gtest/gtest.h>

#include "measure/process.h"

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
