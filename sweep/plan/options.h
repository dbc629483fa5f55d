// What each subcommand is asked to do, as the command line reads it: the
// options of run, best, chart and compare, and the exit statuses they end
// with. Plain values: the modules that act on them include this, never a
// subcommand's own header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sweep {

// The bounds of every count and time the sweep is given or reads back,
// past which a value is refused rather than let wrap or overflow.
// Runs: a billion runs of a millisecond take eleven days, past any sweep,
// and no sum or product of counts the sweep forms (the runs left of every
// point, a round after those of a resumed CSV) can overflow from there.
constexpr int64_t kMostRuns = 1000000000;
// A round or run number read back from a CSV: resumed sweeps add their
// rounds to those already in it, so more than kMostRuns, yet far from
// what a 64-bit count or a JSON number holds exactly (2^53).
constexpr int64_t kMostRoundNumber = 1000000000000000;
// Seconds (a run's timeout, a search's time, a run's elapsed time read
// back): about 31 years, which the clocks hold to the nanosecond.
constexpr double kMostSeconds = 1e9;

// The y axis of a chart's throughput: logarithmic when the values span more
// than ten times (Auto), or as asked.
enum class YScale { Auto, Log, Linear };

struct RunOptions {
    std::string file;     // the first of files
    std::string program;  // the first of programs; empty: the program next to the sweep
    // The test files and programs measured side by side, each a dimension
    // of the grid (run); best takes one of each. Empty programs: the one
    // next to the sweep.
    std::vector<std::string> files;
    std::vector<std::string> programs;
    std::vector<std::string> workloads = {"read"};
    std::vector<int64_t> pageSizes = {8192};
    std::vector<int64_t> pagesPerRequest = {64};
    std::vector<int64_t> fileSizes = {int64_t{256} << 20};
    std::vector<std::string> caches = {"cold"};  // of the buffered reads: each a dimension of the grid
    // Six runs are the fewest whose extremes bound the median with 95 %
    // confidence (1 - 2 x 0.5^6 = 96.9 %); with five no two runs can.
    int64_t runs = 6;
    int64_t warmup = 1;
    bool haveSeed = false;
    uint64_t seed = 0;
    double untilCv = 0;  // 0: off
    double maxCv = 10;   // a point whose CV is above it is called noisy
    int64_t maxRuns = 0;
    double runTimeoutS = 600;
    bool overwrite = false;
    bool keepFile = false;
    bool dryRun = false;
    bool resume = false;
    bool overwriteResults = false;  // an existing --csv may be replaced
    bool blockDevice = false;       // FILE may be a block device: the user means it
    bool quiet = false;
    std::string csvPath;
    std::string jsonPath;
    std::string svgPath;
    YScale yScale = YScale::Auto;
    std::vector<std::string> arguments;  // the sweep's own command line
    bool latency = false;  // every run writes its trace, read for the latency of its requests
    std::string traceDir;  // where the traces are kept; empty: removed once read
};

struct BestOptions {
    // The settings best shares with run: file, program, workload (one),
    // page sizes, pages per request, file size (one), cache, seed, run
    // timeout, test-file rules, CSV, JSON, SVG, dry run, quiet.
    RunOptions common;
    bool pageSizesGiven = false;  // else from the system page to 256k
    bool pagesGiven = false;      // else 1..512
    int64_t initialRuns = 1;
    double confidencePercent = 95;
    double tolerancePercent = 3;
    int64_t maxRuns = 0;  // 0: three runs per candidate
    double maxTimeS = 0;  // 0: no limit
    // What the race is won by: "mbps" (the highest MB/s), or the lowest
    // latency of the runs' requests: "p50", "p99", "max".
    std::string metric = "mbps";
};

struct ChartOptions {
    std::string csvPath;              // empty with traces
    std::vector<std::string> traces;  // --over-time: the program's traces to draw instead of a CSV
    std::vector<std::string> latencyTraces;  // --latency: the same, drawn as latency percentiles
    std::string svgPath;
    YScale yScale = YScale::Auto;
};

struct CompareOptions {
    std::string a;
    std::string b;         // empty when comparing by a setting
    std::string by;        // the setting the points of one sweep differ in; empty: two sweeps
    std::string baseline;  // its value on side A; empty: the first shown
    std::string csvPath;
    uint64_t seed = 1;  // accepted for scripts of earlier versions; no interval resamples
    double confidencePercent = 95;
    std::string metric = "mbps";  // or a latency: p50, p99, max
};

// Exit status of a sweep.
constexpr int kExitMeasured = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 128;  // plus the signal's number

}  // namespace sweep
