// The run subcommand: plans the grid, prepares the test file, makes the
// runs in shuffled rounds, records them and prints what they add up to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sweep {

struct RunOptions {
    std::string file;
    std::string program;  // empty: the program next to the sweep
    std::vector<std::string> workloads = {"read"};
    std::vector<int64_t> pageSizes = {8192};
    std::vector<int64_t> pagesPerRequest = {64};
    std::vector<int64_t> fileSizes = {int64_t{256} << 20};
    std::string cache = "cold";
    int64_t runs = 5;
    int64_t warmup = 1;
    bool haveSeed = false;
    uint64_t seed = 0;
    double untilCv = 0;  // 0: off
    int64_t maxRuns = 0;
    double runTimeoutS = 600;
    bool overwrite = false;
    bool keepFile = false;
    bool dryRun = false;
    bool resume = false;
    bool quiet = false;
    std::string csvPath;
    std::string jsonPath;
    std::string svgPath;
    std::vector<std::string> arguments;  // the sweep's own command line
};

// Exit status of a sweep.
constexpr int kExitMeasured = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 128;  // plus the signal's number

class World;

// Runs the sweep with valid options; returns the exit status. In a world of
// many ranks every rank calls it with the same options: each runs the plan
// against its own file, rank 0 leads, prints and writes the results, and
// every rank returns the same status.
int RunSweep(const RunOptions& options, World& world);

// The same in a world of this process alone.
int RunSweep(const RunOptions& options);

}  // namespace sweep
