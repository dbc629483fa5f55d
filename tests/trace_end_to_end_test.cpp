// The trace beside the report, on real files: with ZUZUZAVEV_TRACE set the
// program prints what it prints without it, and the JSON trace it writes
// counts every request the workload makes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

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

// The test file is never where the trace goes, by whatever name or link
// it is reached: the run reports as it does without a trace, the file
// keeps its bytes, and one line on standard error says why.
TEST_F(TraceTest, ATraceAimedAtTheTestFileIsRefusedAndTheFileKept) {
    WritePatternFile(PathOf("t.dat"), kMiB);
    const std::string bytes = ReadWholeFile(PathOf("t.dat"));
    std::filesystem::create_hard_link(PathOf("t.dat"), PathOf("hard.dat"));
    struct Case {
        std::string trace;
        std::vector<std::string> arguments;
    };
    std::vector<Case> cases = {
        {"t.dat", {"t.dat", "-r", "-filesize", "1m", "-pagesize", "64k"}},
        {"./t.dat", {"t.dat", "-r", "-ran", "-filesize", "1m"}},
        {"hard.dat", {"t.dat", "-rw", "-filesize", "1m"}},
        {"t.dat", {"./t.dat", "-r", "-sgio", "-filesize", "1m", "-numpages", "4"}},
    };
#ifndef _WIN32
    std::filesystem::create_symlink("t.dat", PathOf("link.dat"));
    cases.push_back({"link.dat", {"t.dat", "-rw", "-ran", "-filesize", "1m"}});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace + " with " + c.arguments[1]);
        const std::string plain = Normalized(Run(c.arguments));
        TraceVariable variable(c.trace);
        std::string errors;
        EXPECT_EQ(Normalized(Run(c.arguments, "", &errors)), plain);
        EXPECT_EQ(errors, "WARNING: The trace could not be written to " + c.trace +
                              ": it is the test file. Set ZUZUZAVEV_TRACE to a new file or to a trace "
                              "written before.\n");
        EXPECT_TRUE(ReadWholeFile(PathOf("t.dat")) == bytes) << "the test file changed";
    }
    // A write makes the test file anew, and the trace is not written over it.
    TraceVariable variable("t.dat");
    std::string errors;
    EXPECT_TRUE(EndsWith(Normalized(Run({"t.dat", "-w", "-filesize", "1m"}, "", &errors)), kWriteReport));
    EXPECT_NE(errors.find("it is the test file"), std::string::npos) << errors;
    EXPECT_TRUE(IsZeroFile(PathOf("t.dat"), kMiB));
}

// A trace is written whole beside its place and renamed into it: an
// earlier trace is replaced, through a link the link stays and its file is
// replaced, and nothing else is left in the folder.
TEST_F(TraceTest, ATraceReplacesAnEarlierOneWholeAndLeavesNothingElse) {
    WritePatternFile(PathOf("t.dat"), kMiB);
    std::vector<std::string> names = {"t.dat", kTraceFile};
    {
        std::FILE* earlier = std::fopen(PathOf(kTraceFile).c_str(), "wb");
        ASSERT_NE(earlier, nullptr);
        std::fputs("an earlier trace", earlier);
        std::fclose(earlier);
    }
    RunTracedAndPlain({"t.dat", "-r", "-filesize", "1m"});
    ExpectConsistentFrame(ReadTrace(), "sequential-read", "t.dat");
#ifndef _WIN32
    std::filesystem::create_symlink(kTraceFile, PathOf("latest.json"));
    names.push_back("latest.json");
    {
        TraceVariable variable("latest.json");
        Run({"t.dat", "-r", "-ran", "-filesize", "1m"});
    }
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("latest.json")));
    ExpectConsistentFrame(ReadTrace(), "random-read", "t.dat");
#endif
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(found, names);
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
// A folder of its own holding a 64 KiB file system, filled up, for as long
// as the test lasts; empty when no file system can be mounted here.
struct FullFolder {
    explicit FullFolder(const std::string& where) {
        std::filesystem::create_directory(where);
        if (std::system(("mount -t tmpfs -o size=64k tmpfs " + Quoted(where) + " 2>/dev/null").c_str()) != 0) return;
        path = where;
    }
    ~FullFolder() {
        if (!path.empty()) std::system(("umount " + Quoted(path)).c_str());
    }
    // Fills what is left with one file.
    void Fill() const {
        std::system(("dd if=/dev/zero of=" + Quoted(path + "/filler") + " bs=4k 2>/dev/null").c_str());
    }
    std::string path;
};

// What stands at the trace's path and is not a regular file is neither
// opened nor removed (a pipe would block the run, a device is the
// system's), a link to nothing is not followed, and a disk that fills up
// while the trace is written leaves an earlier trace as it was. Each run
// still reports, with one line on standard error.
TEST_F(TraceTest, ATraceThatWouldBlockOrDestroyIsRefusedAndThePathKept) {
    WritePatternFile(PathOf("t.dat"), kMiB);
    const std::vector<std::string> arguments = {"t.dat", "-r", "-filesize", "1m", "-pagesize", "64k"};
    const std::string plain = Normalized(Run(arguments));
    ASSERT_EQ(mkfifo(PathOf("pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink("nowhere/trace.json", PathOf("dangling.json"));
    struct Case {
        std::string trace;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"pipe", "it is not a regular file"},
        {"dangling.json", "it is a link to nowhere/trace.json, which does not exist"},
    };
    const bool device = geteuid() == 0 && mknod(PathOf("full").c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0;
    if (device) {
        cases.push_back({"full", "it is not a regular file"});
    }
    FullFolder small(PathOf("small"));
    if (!small.path.empty()) {
        std::FILE* earlier = std::fopen((small.path + "/trace.json").c_str(), "wb");
        ASSERT_NE(earlier, nullptr);
        std::fputs("an earlier trace", earlier);
        std::fclose(earlier);
        small.Fill();
        cases.push_back({"small/trace.json", "No space left on device"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        TraceVariable variable(c.trace);
        std::string errors;
        // A run that blocks ends here with the status of timeout, not 0.
        EXPECT_EQ(Normalized(Run(arguments, "timeout 30 ", &errors)), plain);
        EXPECT_EQ(errors.rfind("WARNING: The trace could not be written to " + c.trace + ": " + c.reason, 0), 0u)
            << errors;
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(PathOf("pipe")));
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("dangling.json")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("nowhere")));
    if (device) {
        EXPECT_TRUE(std::filesystem::is_character_file(PathOf("full")));
    }
    if (!small.path.empty()) {
        EXPECT_EQ(ReadWholeFile(small.path + "/trace.json"), "an earlier trace");
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(small.path)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (std::vector<std::string>{"filler", "trace.json"}));
    }
}
#endif

#ifndef _WIN32
// A test file named in bytes that are not UTF-8 (a name is any bytes on
// POSIX; on Windows the program is given the name in the system's code
// page): the trace is JSON all the same, with \ufffd for what is not
// UTF-8, and a name that is UTF-8 is written as it is.
TEST_F(TraceTest, AFileNamedInBytesThatAreNotUtf8GivesAJsonTrace) {
    struct Case {
        std::string file;
        std::string mode;
        std::string written;  // between the quotes of "file" in the trace
    };
    const std::vector<Case> cases = {
        {"t\xFF.dat", "-r", "t\\ufffd.dat"},
        {"t\xE2\x82.dat", "-w", "t\\ufffd.dat"},
        {"caf\xC3\xA9.dat", "-w", "caf\xC3\xA9.dat"},
    };
    WritePatternFile(PathOf("t\xFF.dat"), kMiB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        RunTracedAndPlain({c.file, c.mode, "-filesize", "1m"});
        const std::string text = ReadWholeFile(PathOf(kTraceFile));
        EXPECT_NE(text.find("\"settings\": {\"file\": \"" + c.written + "\", "), std::string::npos)
            << text.substr(0, 400);
        // The name's bytes that are UTF-8 are the trace's only ones past ASCII.
        const auto beyondAscii = [](const std::string& bytes) {
            return std::count_if(bytes.begin(), bytes.end(), [](char b) { return (b & 0x80) != 0; });
        };
        EXPECT_EQ(beyondAscii(text), beyondAscii(c.written));
        Json trace;
        std::string error;
        EXPECT_TRUE(ParseJson(text, &trace, &error)) << error;
    }
}
#endif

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
