// The results of a sweep: one record per run of the program (one row of the
// CSV), and for every point its runs and their statistics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plan/plan.h"
#include "stats/latency.h"
#include "stats/run_outcome.h"
#include "stats/statistics.h"

namespace sweep {

// The CSV's layout. Version 2 added the columns ranks and rank at the end,
// version 3 program, seed and note after them, version 4 the latency
// columns p50_us, p90_us, p99_us, p99_9_us, max_us and trace, version 5
// iops, disk_read_bytes and disk_write_bytes; files of versions 1 (a world
// of one), 2 (the program next to the sweep, the seed not kept), 3 (no
// latency) and 4 (requests per second from the MB/s and the page, bytes
// from storage unknown) are read too.
constexpr int kFormatVersion = 5;
constexpr int kOldestFormatVersion = 1;

// The CSV's columns, in order.
const std::vector<std::string>& RunColumns();

// The numbers of an ok run the CSV reader takes: generous to any run a
// machine makes, and bounded, so that everything worked out of them later
// (requests per second, up to 2^20 times the MB/s; the medians' ratios; the
// logs, squares and exponents of the statistics; a chart's axis; a table's
// figure) stays a finite number well inside the range of a double. A row
// past them is refused, naming its line and column.
//   MB/s: from 0.000001, the least the program prints and the CSV writes
//   (six decimals), to 10^15, a billion times the fastest storage (about
//   1 TB/s). Requests per second then lie between about 2 x 10^-19 (the
//   least MB/s over a request of (2^31 - 1)^2 bytes, the largest page
//   times the most pages) and about 10^21 (the most over a request of one
//   byte), and no ratio of two of them passes 10^41.
//   Latency: from 0 to 10^15 µs, the 10^9 s the longest run may last.
constexpr double kCsvLeastMbPerS = 0.000001;
constexpr double kCsvMostMbPerS = 1e15;
constexpr double kCsvMostLatencyUs = 1e15;

// The most runs the sweep reads of one CSV: a sweep of a thousand points of
// 250 runs, or weeks of runs. Each run read takes about a kilobyte and a
// half of memory for its record and its point's copy, and a report holds a
// few of them at once: about a gigabyte at this count. (The bytes a CSV
// may hold, kMostInputBytes, bound its long rows.)
constexpr size_t kMostCsvRuns = 250000;

// The rank of the row that adds up all ranks' runs ("all" in the CSV).
constexpr int64_t kAllRanks = -1;

// The request latency of a run, from the trace the program wrote of it
// (run --latency): every request of the run, reads and writes of a
// read-write run merged into one histogram.
struct RunLatency {
    bool measured = false;  // false: not traced, or the trace could not be read
    double p50Us = 0;
    double p90Us = 0;
    double p99Us = 0;
    double p99_9Us = 0;
    double maxUs = 0;
    Latencies histogram;  // as the trace held it; empty for a run read back from a CSV
    TimedSpan span;       // the same
    std::string problem;  // why a traced run that succeeded has none: its trace is missing or unreadable
};

// The latency of histogram: its percentiles in microseconds.
RunLatency LatencyOfHistogram(const Latencies& histogram);

// The field of a run's latency that a latency metric (p50, p99, max) reads,
// in µs.
double RunLatency::*LatencyOfMetric(const std::string& metric);

// Whether a metric, by its name ("mbps", "iops", "p50", "p99", "max"), is
// a latency: lower is better. MB/s and requests per second are higher.
bool IsLatencyMetric(const std::string& metric);

// What a metric's values are in, as tables head them: "MB/s", "IOPS",
// "p99 us".
std::string MetricUnit(const std::string& metric);

// ok, MB/s, elapsed time and error: the run as it came (RunOutcome).
struct RunRecord : RunOutcome {
    int formatVersion = kFormatVersion;
    std::string startedUtc;  // when the run started, ISO 8601 in UTC
    std::string host;
    std::string os;
    std::string filesystem;
    std::string file;  // as the program was given it; point.file is the same but for a rank's row
    Point point;       // point.program: the --program that made the run, empty for the one next to the sweep
    std::string seed;  // of the sweep's order, as digits; empty where not kept
    // What the numbers alone do not say, e.g. that the row of all ranks
    // timed more than their own runs; empty for most.
    std::string note;
    double cacheResidentFraction = -1;  // after a cold eviction; -1 when not measured
    int64_t round = 0;                  // from 1, over the whole sweep
    int64_t run = 0;                    // from 1 within the point and its kind
    bool warmup = false;
    std::string command;  // the program's whole command line
    int64_t ranks = 1;    // the processes that ran it together
    int64_t rank = 0;     // from 0, or kAllRanks for the sum of all of them
    RunLatency latency;
    std::string trace;  // the name of the run's kept trace in --trace-dir; empty when not kept
    // What the system counted the run's process as reading from and
    // writing to storage: the bytes the cache did not give it, or took
    // from it. -1 where the platform does not tell.
    int64_t diskReadBytes = -1;
    int64_t diskWriteBytes = -1;
};

// The run's requests per second (IOPS): its bytes (MB/s x elapsed) over
// the bytes of a request, over its time; 0 for a run that failed. A
// read-write request is a page read and written back. The row of all
// ranks counts all their requests.
double RequestsPerSecond(const RunRecord& run);

std::vector<std::string> RunToFields(const RunRecord& run);

// The record of a row of RunColumns(); false with a message for a row that
// does not fit.
bool FieldsToRun(const std::vector<std::string>& fields, RunRecord* run, std::string* error);

// Rows of a CSV as they were, each held as its text (all in one string)
// and split into its fields only when asked for: a long file's rows cost
// their bytes, not a string and its allocation for every field.
class CsvRows {
public:
    size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    // The fields of row i, as the CSV reader reads them.
    std::vector<std::string> operator[](size_t i) const;
    // Adds a row of text, whole (its line break included, where it has
    // one), as the CSV reader read it.
    void Add(const char* row, size_t size);

private:
    std::string text_;          // every row's text, one after the other
    std::vector<size_t> ends_;  // where each ends in text_
};

// A CSV of runs as read: its header, and for every row after it the
// record, and the fields as they were (extra columns a user added too)
// where the header is not this version's own.
struct RunsCsv {
    std::vector<std::string> header;  // empty for an empty file
    std::vector<RunRecord> runs;
    // Empty for a file in exactly RunColumns(), whose rows are their
    // records': a long file is not held twice.
    CsvRows rows;
    bool endsInLineBreak = true;  // false: the last row lacks only its line break
};

// The runs of a CSV text written by the sweep (its header first), of this
// format version or an older one: the columns are found by their names in
// the header, in any order, and others are let be. False with "line N: ..."
// for a header that lacks a column, a row that cannot be read whole (an
// ok run's MB/s must be a positive number) or a run recorded twice (the
// same round, point, kind, run and rank as an earlier row): such a file is
// not used in part.
bool ParseRunsCsv(const std::string& text, RunsCsv* csv, std::string* error);

// The same for a file, which must be a regular file.
bool ReadRunsCsvFile(const std::string& path, RunsCsv* csv, std::string* error);

// The fields of run in the order of header's columns; empty for a column
// the sweep does not know.
std::vector<std::string> FieldsInHeader(const RunRecord& run, const std::vector<std::string>& header);

// A point's runs and what they add up to.
struct PointResult {
    Point point;
    std::vector<RunRecord> runs;  // warm-ups included, in the order made
    Summary summary;              // of the measured runs that succeeded
    bool failed = false;
    std::string firstError;
    bool unsettled = false;  // its median's interval still wider than --until-ci after --max-runs
    bool noisy = false;      // its CV above --max-cv: the median is less sure than it looks
};

// A point's status: "failed", "unsettled", "noisy" or "ok", the first that
// holds.
std::string PointStatusKey(const PointResult& result);

// Sets unsettled and noisy from the point's summary: unsettled while its
// median's 95 % interval reaches further than untilCi % from the median
// (fewer than six runs have none), noisy when the CV of its runs is above
// maxCv (one run has no CV, and is not). 0 for either: no limit.
void JudgeSpread(PointResult* result, double untilCi, double maxCv);

// The throughputs of the point's measured runs that succeeded.
std::vector<double> MeasuredThroughputs(const PointResult& result);

// The requests per second of the same runs.
std::vector<double> MeasuredRequestRates(const PointResult& result);

// The latencies (µs) of the point's measured runs that succeeded and have
// one, of the percentile that member names: &RunLatency::p99Us.
std::vector<double> MeasuredLatencies(const PointResult& result, double RunLatency::*percentile);

// The histograms of the point's measured runs that succeeded, merged: all
// their requests (buckets added, never percentiles averaged); its requests
// are 0 when no run has one. Runs read back from a CSV (--resume) have
// their percentiles but no histogram, and are not in it. *runs: the runs
// merged.
Latencies MergedLatency(const PointResult& result, size_t* runs);

// Counts of the point's runs: measured ones that succeeded, warm-ups.
int64_t MeasuredRuns(const PointResult& result);
int64_t WarmupRuns(const PointResult& result);

// Adds run to result: its status, its first error and the summary follow.
void AddRun(PointResult* result, const RunRecord& run);

// Adds runs to result in order, summed up once at the end.
void AddRuns(PointResult* result, std::vector<RunRecord> runs);

}  // namespace sweep
