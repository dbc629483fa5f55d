// The trace beside the report, on real files: with ZUZUZAVEV_TRACE set the
// program prints what it prints without it, and the JSON trace it writes
// counts every request the workload makes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_reader.h"
#include "program_run.h"
#include "scoped_variable.h"
#include "temp_dir.h"

namespace {

constexpr uint64_t kMiB = 1048576;
constexpr char kTraceFile[] = "trace.json";

// ZUZUZAVEV_TRACE for the runs of one scope.
struct TraceVariable : ScopedVariable {
    explicit TraceVariable(const std::string& value) : ScopedVariable("ZUZUZAVEV_TRACE", value) {}
};

class TraceTest : public EndToEndTest {
protected:
    // The trace the last run wrote; an empty object, with a failure, when
    // there is none or it is not JSON.
    Json ReadTrace() {
        Json trace;
        std::string error;
        const std::string text = ReadWholeFile(PathOf(kTraceFile));
        EXPECT_TRUE(ParseJson(text, &trace, &error)) << error << "\n" << text.substr(0, 2000);
        return trace;
    }

    // The run's standard output with the trace on, after checking that it
    // is the run's output without the trace, numbers apart.
    std::string RunTracedAndPlain(const std::vector<std::string>& arguments,
                                  const std::string& prefix = "") {
        const std::string plain = Normalized(Run(arguments));
        std::filesystem::remove(PathOf(kTraceFile));
        TraceVariable variable(kTraceFile);
        const std::string traced = Normalized(Run(arguments, prefix));
        EXPECT_EQ(traced, plain);
        return traced;
    }
};

// The checks every direction of every trace must pass: its counts, its
// durations in order and within the span, its histogram and its series.
void ExpectConsistentDirection(const Json& stream, uint64_t requests, uint64_t bytes,
                               uint64_t elapsedNs, uint64_t intervals) {
    EXPECT_EQ(stream["requests"].Unsigned(), requests);
    EXPECT_EQ(stream["bytes"].Unsigned(), bytes);
    const Json& duration = stream["duration_ns"];
    const char* const ordered[] = {"min", "p50", "p90", "p99", "p99.9", "p99.99", "max"};
    for (size_t i = 1; i < sizeof ordered / sizeof ordered[0]; ++i) {
        EXPECT_LE(duration[ordered[i - 1]].Unsigned(), duration[ordered[i]].Unsigned())
            << ordered[i - 1] << " and " << ordered[i];
    }
    EXPECT_LE(duration["min"].Number(), duration["mean"].Number());
    EXPECT_LE(duration["mean"].Number(), duration["max"].Number());
    EXPECT_LE(duration["sum"].Unsigned(), elapsedNs);

    uint64_t counted = 0;
    uint64_t lastUpper = 0;
    for (const Json& bucket : stream["histogram"].items) {
        EXPECT_LE(lastUpper, bucket[0].Unsigned());
        EXPECT_LT(bucket[0].Unsigned(), bucket[1].Unsigned());
        lastUpper = bucket[1].Unsigned();
        counted += bucket[2].Unsigned();
    }
    EXPECT_EQ(counted, requests);

    const std::vector<Json>& series = stream["bytes_per_interval"].items;
    EXPECT_EQ(series.size(), intervals);
    uint64_t completed = 0;
    for (const Json& interval : series) completed += interval.Unsigned();
    EXPECT_EQ(completed, bytes);
}

// The document's frame: its format, workload and file, a span whose two
// clocks agree on its length, and the totals of its directions.
uint64_t ExpectConsistentFrame(const Json& trace, const std::string& workload,
                               const std::string& file) {
    EXPECT_EQ(trace["format"].text, "zuzuzavev-trace");
    EXPECT_EQ(trace["version"].Int(), 1);
    EXPECT_EQ(trace["workload"].text, workload);
    EXPECT_EQ(trace["settings"]["file"].text, file);
    const Json& span = trace["span"];
    const int64_t elapsed = span["elapsed_ns"].Int();
    EXPECT_GT(elapsed, 0);
    EXPECT_EQ(span["end_monotonic_ns"].Int() - span["start_monotonic_ns"].Int(), elapsed);
    EXPECT_EQ(span["end_wall_ns"].Int() - span["start_wall_ns"].Int(), elapsed);
    EXPECT_GT(span["start_wall_ns"].Int(), int64_t{1600000000} * 1000000000);  // after 2020
    const uint64_t interval = trace["interval_ns"].Unsigned();
    const uint64_t intervals = trace["intervals"].Unsigned();
    EXPECT_GE(intervals, 1u);
    EXPECT_LE(intervals, 4096u);
    EXPECT_LE(interval, 100000000u);  // every run here is short
    EXPECT_GE(intervals * interval, static_cast<uint64_t>(elapsed));
    uint64_t requests = 0;
    uint64_t bytes = 0;
    uint64_t busy = 0;
    for (const char* direction : {"reads", "writes"}) {
        if (!trace.Has(direction)) continue;
        requests += trace[direction]["requests"].Unsigned();
        bytes += trace[direction]["bytes"].Unsigned();
        busy += trace[direction]["duration_ns"]["sum"].Unsigned();
    }
    EXPECT_EQ(trace["requests"].Unsigned(), requests);
    EXPECT_EQ(trace["bytes"].Unsigned(), bytes);
    EXPECT_LE(busy, static_cast<uint64_t>(elapsed));  // one request at a time
    return static_cast<uint64_t>(elapsed);
}

TEST_F(TraceTest, EveryWorkloadCountsItsRequestsAndBytes) {
    WritePatternFile(PathOf("t.dat"), 64 * kMiB);
    struct Case {
        std::vector<std::string> arguments;
        std::string workload;
        uint64_t reads;  // requests of each direction; 0 where the workload has none
        uint64_t writes;
        uint64_t bytesEach;
    };
    const std::vector<Case> cases = {
        {{"t.dat", "-r", "-filesize", "64m", "-pagesize", "8k"}, "sequential-read", 8192, 0, 64 * kMiB},
        {{"t.dat", "-r", "-ran", "-filesize", "64m", "-pagesize", "8k"}, "random-read", 8192, 0, 64 * kMiB},
        {{"t.dat", "-rw", "-filesize", "8m", "-pagesize", "8k"}, "random-read-write", 1024, 1024, 8 * kMiB},
        {{"w.dat", "-w", "-filesize", "16m", "-pagesize", "4k"}, "sequential-write", 0, 4096, 16 * kMiB},
        {{"t.dat", "-r", "-sgio", "-filesize", "8m", "-numpages", "16"}, "scatter-read", 64, 0, 8 * kMiB},
        {{"g.dat", "-w", "-sgio", "-filesize", "8m", "-numpages", "16"}, "gather-write", 0, 64, 8 * kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workload);
        RunTracedAndPlain(c.arguments);
        const Json trace = ReadTrace();
        const uint64_t elapsed = ExpectConsistentFrame(trace, c.workload, c.arguments[0]);
        const uint64_t intervals = trace["intervals"].Unsigned();
        EXPECT_EQ(trace.Has("reads"), c.reads > 0);
        EXPECT_EQ(trace.Has("writes"), c.writes > 0);
        if (c.reads > 0) ExpectConsistentDirection(trace["reads"], c.reads, c.bytesEach, elapsed, intervals);
        if (c.writes > 0) ExpectConsistentDirection(trace["writes"], c.writes, c.bytesEach, elapsed, intervals);
    }
}

TEST_F(TraceTest, ATraceThatCannotBeWrittenIsOneLineOnStandardError) {
    WritePatternFile(PathOf("t.dat"), kMiB);
    std::filesystem::create_directory(PathOf("folder"));
    const std::vector<std::string> arguments = {"t.dat", "-r", "-filesize", "1m"};
    const std::string plain = Normalized(Run(arguments));
    for (const std::string path : {"missing/trace.json", "folder"}) {
        SCOPED_TRACE(path);
        TraceVariable variable(path);
        std::string errors;
        EXPECT_EQ(Normalized(Run(arguments, "", &errors)), plain);
        EXPECT_NE(errors.find("The trace could not be written to " + path), std::string::npos) << errors;
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    }
    EXPECT_FALSE(std::filesystem::exists(PathOf("missing")));
}

TEST_F(TraceTest, ARunThatFailsOrIsNotAskedWritesNoTrace) {
    {
        TraceVariable variable(kTraceFile);
        Run({"missing.dat", "-r", "-filesize", "8k"});
    }
    EXPECT_FALSE(std::filesystem::exists(PathOf(kTraceFile)));
    WritePatternFile(PathOf("t.dat"), kMiB);
    {
        TraceVariable empty("");
        Run({"t.dat", "-r"});
    }
    Run({"t.dat", "-r"});
    EXPECT_EQ(std::filesystem::directory_iterator(dir) != std::filesystem::directory_iterator(), true);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string(), "t.dat");
    }
}

#ifndef _WIN32
// strace delays one request in a hundred by 20 ms on its way back from the
// system: the trace must put those requests in its tail and show each delay
// as a gap in the bytes completed over time.
TEST_F(TraceTest, ADelayedRequestInAHundredShowsInTheTailAndTheSeries) {
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is missing or may not trace here; the delays are injected with it";
    }
    WritePatternFile(PathOf("t.dat"), 64 * kMiB);
    constexpr uint64_t kDelayNs = 20000000;
    constexpr uint64_t kDelayed = 80;  // 8,192 requests, every 100th delayed, a few calls before the run
    struct Case {
        std::vector<std::string> arguments;
        std::string call;
        std::string direction;
    };
    const std::vector<Case> cases = {
        {{"t.dat", "-r", "-filesize", "64m", "-pagesize", "8k"}, "pread64", "reads"},
        {{"t.dat", "-r", "-ran", "-filesize", "64m", "-pagesize", "8k"}, "pread64", "reads"},
        {{"w.dat", "-w", "-filesize", "64m", "-pagesize", "8k"}, "pwrite64", "writes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[1] + " " + c.arguments[2]);
        // The leak checker of a sanitized build cannot run under ptrace; the
        // runs without strace check for leaks.
        const std::string prefix = "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 strace -f -qq -o /dev/null -e trace=" +
                                   c.call + " -e inject=" + c.call + ":delay_exit=20000:when=100+100 ";
        RunTracedAndPlain(c.arguments, prefix);
        const Json trace = ReadTrace();
        const Json& duration = trace[c.direction]["duration_ns"];
        EXPECT_GE(duration["p99.9"].Unsigned(), kDelayNs);
        EXPECT_GE(duration["max"].Unsigned(), kDelayNs);
        EXPECT_LT(duration["p50"].Unsigned(), kDelayNs / 10);

        // Every delay leaves a run of empty intervals nearly as long as itself.
        const uint64_t interval = trace["interval_ns"].Unsigned();
        ASSERT_LT(2 * interval, kDelayNs);
        int gaps = 0;
        uint64_t empty = 0;
        for (const Json& bytes : trace[c.direction]["bytes_per_interval"].items) {
            if (bytes.Unsigned() == 0) {
                empty += interval;
                continue;
            }
            if (empty >= kDelayNs - 2 * interval) ++gaps;
            empty = 0;
        }
        EXPECT_GE(gaps, static_cast<int>(kDelayed));
    }
}
#endif

}  // namespace
