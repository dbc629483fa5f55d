// What each subcommand is asked to do, as the command line reads it: the
// options of run, best, chart, compare and report, and the exit statuses they end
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

// The cache state of the buffered reads: evicted before each run, or read
// into memory.
enum class CacheState { Cold, Warm };

// What a search is won by, or a comparison or a chart shows: the highest
// MB/s or requests per second, or the lowest latency of the runs' requests.
enum class Metric { MbPerS, Iops, P50, P99, Max };

// The setting in which the points of one sweep compared by it differ.
enum class Setting { File, Program, Workload, Cache, PageSize, PagesPerRequest, FileSize };

// Their names as the command line, the points and the CSV write them.
inline const char* NameOf(CacheState state) { return state == CacheState::Warm ? "warm" : "cold"; }
inline const char* NameOf(Metric metric) {
    switch (metric) {
        case Metric::P50: return "p50";
        case Metric::P99: return "p99";
        case Metric::Max: return "max";
        case Metric::Iops: return "iops";
        case Metric::MbPerS: break;
    }
    return "mbps";
}
inline const char* NameOf(Setting setting) {
    switch (setting) {
        case Setting::Program: return "program";
        case Setting::Workload: return "workload";
        case Setting::Cache: return "cache";
        case Setting::PageSize: return "page_size";
        case Setting::PagesPerRequest: return "pages_per_request";
        case Setting::FileSize: return "file_size";
        case Setting::File: break;
    }
    return "file";
}

// The grid: the test files and programs measured side by side, and the
// settings of the points, each list a dimension.
struct GridOptions {
    std::vector<std::string> files;     // at least one after parsing
    std::vector<std::string> programs;  // empty: the program next to the sweep
    std::vector<std::string> workloads = {"read"};
    std::vector<int64_t> pageSizes = {8192};
    std::vector<int64_t> pagesPerRequest = {64};
    std::vector<int64_t> fileSizes = {int64_t{256} << 20};
    std::vector<CacheState> caches = {CacheState::Cold};
};

// What the sweep may do to the test file, and how long a run on it may take.
struct TestFileOptions {
    bool overwrite = false;
    bool keepFile = false;
    bool blockDevice = false;  // FILE may be a block device: the user means it
    double runTimeoutS = 600;
};

// The files the results are written to.
struct OutputOptions {
    std::string csvPath;
    std::string jsonPath;
    std::string svgPath;
    std::string htmlPath;  // the report's page, written at the end
    YScale yScale = YScale::Auto;
    bool overwriteResults = false;  // an existing --csv may be replaced
};

// What run and best share: the grid, the test file, the outputs, the seed
// of the shuffled order and how much is said.
struct SweepOptions {
    GridOptions grid;
    TestFileOptions testFile;
    OutputOptions outputs;
    bool haveSeed = false;
    uint64_t seed = 0;
    bool dryRun = false;
    bool quiet = false;
    bool latency = false;  // every run writes its trace, read for the latency of its requests
    std::string traceDir;  // where the traces are kept; empty: removed once read
    std::vector<std::string> arguments;  // the sweep's own command line
};

struct RunOptions {
    SweepOptions sweep;
    // Six runs are the fewest whose extremes bound the median with 95 %
    // confidence (1 - 2 x 0.5^6 = 96.9 %); with five no two runs can.
    int64_t runs = 6;
    int64_t warmup = 1;
    // A point gets more rounds until its median's 95 % interval is within
    // ±untilCi % of the median (0: off).
    double untilCi = 0;
    double untilCv = 0;  // as given to the earlier --until-cv, which now means --until-ci (0: not given)
    double maxCv = 10;   // a point whose CV is above it is called noisy
    int64_t maxRuns = 0;
    bool resume = false;
};

struct BestOptions {
    SweepOptions sweep;  // one workload and one file size
    int64_t initialRuns = 1;
    double confidencePercent = 95;
    double tolerancePercent = 3;
    int64_t maxRuns = 0;  // 0: three runs per candidate
    double maxTimeS = 0;  // 0: no limit
    Metric metric = Metric::MbPerS;
};

struct ChartOptions {
    std::string csvPath;              // empty with traces
    std::vector<std::string> traces;  // --over-time: the program's traces to draw instead of a CSV
    std::vector<std::string> latencyTraces;  // --latency: the same, drawn as latency percentiles
    std::string svgPath;
    YScale yScale = YScale::Auto;
    Metric metric = Metric::MbPerS;  // of a CSV's runs: MB/s or requests per second
};

struct CompareOptions {
    std::string a;
    std::string b;  // empty when comparing by a setting
    bool bySetting = false;
    Setting by = Setting::File;  // with bySetting: the setting the points of one sweep differ in
    std::string baseline;        // its value on side A; empty: the first shown
    std::string csvPath;
    uint64_t seed = 1;  // accepted for scripts of earlier versions; no interval resamples
    double confidencePercent = 95;
    Metric metric = Metric::MbPerS;
};

struct ReportOptions {
    std::vector<std::string> csvPaths;  // the sweep's, then those compared with it
    std::string jsonPath;               // empty: the one beside the first CSV, where there is one
    std::string traceDir;               // empty: the folder the JSON names, where there is one
    std::string htmlPath;
};

// Exit status of a sweep.
constexpr int kExitMeasured = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 128;  // plus the signal's number

}  // namespace sweep
