// The built sweep with --latency: every run's trace read into its row,
// kept in --trace-dir or removed, a folder that would be written over
// refused, and a run whose trace is missing counted for its throughput
// alone.
#include <algorithm>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "measure/process.h"
#include "output/results.h"
#include "output/trace_series.h"
#include "stats/latency.h"
#include "sweep_command.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

class LatencyEndToEndTest : public TempDirTest {
protected:
    std::vector<std::string> Arguments(const std::vector<std::string>& arguments) {
        std::vector<std::string> all = {BuildPath(ZUZUZAVEV_SWEEP), "run", PathOf("t.dat"), "--filesize", "2m",
                                        "--pagesize", "8k", "--cache", "warm", "--quiet"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }
    SweepOutcome Sweep(const std::vector<std::string>& arguments) { return RunCommand(Arguments(arguments)); }

    // The files in folder, by name.
    std::set<std::string> FilesIn(const std::string& folder) {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
};

// Nanoseconds of a CSV's microseconds, written to the nanosecond.
uint64_t Nanoseconds(double us) { return static_cast<uint64_t>(std::llround(us * 1000.0)); }

// Each row's latency is its kept trace's: for a read workload the program's
// own percentiles, for read-write those of its reads and writes merged; each
// point's histogram in the JSON is its measured runs' traces merged.
TEST_F(LatencyEndToEndTest, RowsHoldTheLatencyOfTheirKeptTraces) {
    const SweepOutcome outcome =
        Sweep({"--workload", "random-read,read-write", "--runs", "2", "--warmup", "1", "--latency", "--trace-dir",
               PathOf("traces"), "--csv", PathOf("r.csv"), "--json", PathOf("r.json")});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("  p50 us  p50 CI"), std::string::npos) << outcome.output;
    std::map<std::string, std::vector<sweep::Latencies>> measured;  // by workload
    const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
    ASSERT_EQ(runs.size(), 6u);
    std::set<std::string> named;
    for (const sweep::RunRecord& run : runs) {
        SCOPED_TRACE(run.trace);
        ASSERT_TRUE(run.latency.measured);
        const std::string kind = run.warmup ? "warmup" : "run";
        EXPECT_EQ(run.trace.substr(0, 6 + std::to_string(run.round).size()), "round" + std::to_string(run.round) + "-");
        EXPECT_NE(run.trace.find("-" + kind + std::to_string(run.run) + ".trace.json"), std::string::npos);
        named.insert(run.trace);

        sweep::TraceSeries series;
        std::string error;
        ASSERT_TRUE(sweep::ReadTraceFile(PathOf("traces/" + run.trace), &series, &error)) << error;
        EXPECT_EQ(series.workload, run.point.workload);
        const sweep::Latencies all = sweep::AllRequests(series);
        if (!run.warmup) measured[run.point.workload].push_back(all);
        EXPECT_EQ(series.directions.size(), run.point.workload == "read-write" ? 2u : 1u);
        EXPECT_EQ(Nanoseconds(run.latency.p99Us), sweep::LatencyPercentileNs(all, 99));
        EXPECT_EQ(Nanoseconds(run.latency.p50Us), sweep::LatencyPercentileNs(all, 50));
        EXPECT_EQ(Nanoseconds(run.latency.maxUs), all.maxNs);
        EXPECT_LE(run.latency.p50Us, run.latency.p90Us);
        EXPECT_LE(run.latency.p90Us, run.latency.p99Us);
        EXPECT_LE(run.latency.p99Us, run.latency.p99_9Us);
        EXPECT_LE(run.latency.p99_9Us, run.latency.maxUs);
        if (run.point.workload == "random-read") {
            // The program's own figures, as its trace states them.
            std::ifstream in(PathOf("traces/" + run.trace));
            const nlohmann::json trace = nlohmann::json::parse(in);
            EXPECT_EQ(Nanoseconds(run.latency.p99Us), trace["reads"]["duration_ns"]["p99"].get<uint64_t>());
            EXPECT_EQ(Nanoseconds(run.latency.p99_9Us), trace["reads"]["duration_ns"]["p99.9"].get<uint64_t>());
        }
    }
    EXPECT_EQ(FilesIn(PathOf("traces")), named);  // one trace per run, each named in its row

    std::ifstream in(PathOf("r.json"));
    const nlohmann::json json = nlohmann::json::parse(in);
    ASSERT_EQ(json["points"].size(), 2u);
    for (const nlohmann::json& point : json["points"]) {
        const sweep::Latencies merged = sweep::MergeLatencies(measured[point["workload"].get<std::string>()]);
        const nlohmann::json& latency = point["latency"];
        EXPECT_EQ(latency["runs"], 2);
        EXPECT_EQ(latency["requests"], merged.requests);
        EXPECT_EQ(latency["requests"], point["workload"] == "read-write" ? 2 * 512 : 2 * 256);  // 2m in 8k, both ways
        EXPECT_EQ(latency["p99_ns"], sweep::LatencyPercentileNs(merged, 99));
        EXPECT_EQ(latency["p99_99_ns"], sweep::LatencyPercentileNs(merged, 99.99));
        EXPECT_EQ(latency["max_ns"], merged.maxNs);
        // The runs' own p99s: their median and its interval across the runs
        // (two runs: their range).
        std::vector<double> p99s;
        for (const sweep::RunRecord& run : runs) {
            if (!run.warmup && run.point.workload == point["workload"]) p99s.push_back(run.latency.p99Us);
        }
        const nlohmann::json& ofRuns = point["latency_of_runs"]["p99_us"];
        EXPECT_EQ(ofRuns["count"], 2);
        EXPECT_DOUBLE_EQ(ofRuns["median"].get<double>(), sweep::Median(p99s));
        EXPECT_DOUBLE_EQ(ofRuns["ci_low"].get<double>(), std::min(p99s[0], p99s[1]));
        EXPECT_DOUBLE_EQ(ofRuns["ci_high"].get<double>(), std::max(p99s[0], p99s[1]));
        ASSERT_EQ(latency["histogram"].size(), merged.buckets.size());
        for (size_t i = 0; i < merged.buckets.size(); ++i) {
            EXPECT_EQ(latency["histogram"][i][2], merged.buckets[i].count);
        }
    }
}

// Without --trace-dir the traces go to a folder of the sweep's own in the
// temporary folder, removed at the end; without --latency nothing is traced.
TEST_F(LatencyEndToEndTest, TracesNotKeptAreRemoved) {
    fs::create_directory(PathOf("tmp"));
    for (bool latency : {true, false}) {
        SCOPED_TRACE(latency);
        std::vector<std::string> arguments = {"--runs", "2", "--warmup", "0", "--csv", PathOf("r.csv"),
                                              "--overwrite-results"};
        if (latency) arguments.push_back("--latency");
        const sweep::ProcessOutcome outcome =
            sweep::RunProcess(Arguments(arguments), 300, sweep::kOutputCap, {"TMPDIR=" + PathOf("tmp")});
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        for (const sweep::RunRecord& run : ReadRuns(PathOf("r.csv"))) {
            EXPECT_EQ(run.latency.measured, latency);
            EXPECT_EQ(run.trace, "");
        }
        EXPECT_TRUE(FilesIn(PathOf("tmp")).empty());
    }
}

// A --trace-dir that holds a trace this sweep would write is refused before
// anything runs: no test file made, no CSV, the trace as it was.
TEST_F(LatencyEndToEndTest, ATraceDirThatWouldBeWrittenOverIsRefused) {
    fs::create_directory(PathOf("traces"));
    std::ofstream(PathOf("traces/round1-point1-run1.trace.json")) << "an earlier sweep's";
    std::ofstream(PathOf("traces/notes.txt")) << "mine";
    const SweepOutcome outcome = Sweep({"--trace-dir", PathOf("traces"), "--csv", PathOf("r.csv")});
    EXPECT_EQ(outcome.status, 2) << outcome.output;
    EXPECT_NE(outcome.output.find("--trace-dir " + PathOf("traces") + " already holds round1-point1-run1.trace.json"),
              std::string::npos)
        << outcome.output;
    EXPECT_FALSE(fs::exists(PathOf("t.dat")));
    EXPECT_FALSE(fs::exists(PathOf("r.csv")));
    EXPECT_EQ(ReadWholeFile(PathOf("traces/round1-point1-run1.trace.json")), "an earlier sweep's");
    EXPECT_EQ(FilesIn(PathOf("traces")), (std::set<std::string>{"notes.txt", "round1-point1-run1.trace.json"}));
#ifdef __linux__
    // A folder no file can be made in (even by root) is refused before the
    // runs, not found out by each run's missing trace.
    const SweepOutcome readOnly = Sweep({"--trace-dir", "/proc/self/fd", "--csv", PathOf("r.csv")});
    EXPECT_EQ(readOnly.status, 2) << readOnly.output;
    EXPECT_NE(readOnly.output.find("--trace-dir: /proc/self/fd cannot be written in"), std::string::npos)
        << readOnly.output;
    EXPECT_FALSE(fs::exists(PathOf("t.dat")));
#endif

    // A name only like a trace's is let be; so are the traces of the rounds
    // before those --resume makes, while its first round's would be
    // written over.
    fs::create_directory(PathOf("other"));
    std::ofstream(PathOf("other/round99999999999999999999-point1-run1.trace.json")) << "not of a round";
    const SweepOutcome beside = Sweep({"--runs", "1", "--warmup", "0", "--trace-dir", PathOf("other")});
    EXPECT_EQ(beside.status, 0) << beside.output;
    EXPECT_EQ(FilesIn(PathOf("other")).size(), 2u);
    std::ofstream(PathOf("r.csv")).close();
    EXPECT_EQ(Sweep({"--runs", "1", "--warmup", "0", "--trace-dir", PathOf("other"), "--csv", PathOf("r.csv"),
                     "--resume"}).status, 2);  // round1-point1-run1 is there now
    fs::remove(PathOf("r.csv"));
    const SweepOutcome first = Sweep({"--runs", "1", "--warmup", "0", "--trace-dir", PathOf("kept2"), "--csv",
                                      PathOf("r.csv")});
    ASSERT_EQ(first.status, 0) << first.output;
    const SweepOutcome more = Sweep({"--runs", "2", "--warmup", "0", "--trace-dir", PathOf("kept2"), "--csv",
                                     PathOf("r.csv"), "--resume"});
    ASSERT_EQ(more.status, 0) << more.output;  // round 2 is new; round 1's trace stays
    EXPECT_EQ(FilesIn(PathOf("kept2")),
              (std::set<std::string>{"round1-point1-run1.trace.json", "round2-point1-run2.trace.json"}));

    // A file in the way of --trace-dir is no folder.
    std::ofstream(PathOf("plain")) << "x";
    const SweepOutcome onFile = Sweep({"--trace-dir", PathOf("plain")});
    EXPECT_EQ(onFile.status, 2) << onFile.output;
    EXPECT_NE(onFile.output.find("--trace-dir: " + PathOf("plain") + " is a file, not a folder"), std::string::npos)
        << onFile.output;
}

// --trace-dir is checked with the other outputs before anything runs: a
// path that is FILE, the program or another output, a file, a link, are
// refused with status 2 naming both; a sweep refused for any reason makes
// no file and leaves no folder.
TEST_F(LatencyEndToEndTest, ATraceDirThatCannotBeTheSweepsIsRefusedBeforeAnythingRuns) {
    std::ofstream(PathOf("plain")) << "x";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string message;
        bool fileExists;  // FILE is there before, the user's
    } cases[] = {
        {"FILE", {"--trace-dir", PathOf("t.dat")},
         "--trace-dir: " + PathOf("t.dat") + " is the same file as FILE " + PathOf("t.dat") +
             ": the sweep does not write over what it reads; choose another file",
         false},
        {"--json", {"--trace-dir", PathOf("j.json"), "--json", PathOf("j.json")},
         "--trace-dir: " + PathOf("j.json") + " is the same file as --json " + PathOf("j.json") +
             ": give each output a file of its own",
         false},
        {"the program", {"--program", BuildPath(ZUZUZAVEV_PROGRAM), "--trace-dir", BuildPath(ZUZUZAVEV_PROGRAM)},
         "--trace-dir: " + BuildPath(ZUZUZAVEV_PROGRAM) + " is the same file as --program " +
             BuildPath(ZUZUZAVEV_PROGRAM),
         false},
        {"a file", {"--trace-dir", PathOf("plain")}, "--trace-dir: " + PathOf("plain") + " is a file, not a folder",
         false},
#ifndef _WIN32
        {"a link", {"--trace-dir", PathOf("link")},
         "--trace-dir: " + PathOf("link") + " is a symbolic link (to " + PathOf("real") + "): give the folder itself",
         false},
#endif
        {"FILE refused", {"--trace-dir", PathOf("new"), "--workload", "write"},
         PathOf("t.dat") + " exists, and the write workloads (write) would replace it; give --overwrite to let them",
         true},
    };
#ifndef _WIN32
    fs::create_directory(PathOf("real"));
    fs::create_directory_symlink(PathOf("real"), PathOf("link"));
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fileExists) std::ofstream(PathOf("t.dat")) << "the user's";
        const SweepOutcome outcome = Sweep(c.arguments);
        EXPECT_EQ(outcome.status, 2) << outcome.output;
        EXPECT_NE(outcome.output.find("zuzuzavev-sweep: error: " + c.message), std::string::npos) << outcome.output;
        EXPECT_EQ(ReadWholeFile(PathOf("t.dat")), c.fileExists ? "the user's" : "");
        EXPECT_EQ(fs::exists(PathOf("t.dat")), c.fileExists);
        fs::remove(PathOf("t.dat"));
        for (const char* made : {"j.json", "new"}) EXPECT_FALSE(fs::exists(PathOf(made))) << made;
        EXPECT_EQ(ReadWholeFile(PathOf("plain")), "x");
    }
#ifndef _WIN32
    EXPECT_TRUE(FilesIn(PathOf("real")).empty());
#endif
}

#ifndef _WIN32
// A program that writes no trace, or one that cannot be read: its runs count
// for their throughput, their latency cells stay empty, and a warning says why.
TEST_F(LatencyEndToEndTest, ARunWithoutAReadableTraceKeepsItsThroughput) {
    const struct {
        const char* name;
        const char* after;  // shell commands run after the program
        const char* warning;
    } cases[] = {
        {"no trace", "rm -f \"$ZUZUZAVEV_TRACE\"", "cannot read "},
        {"not JSON", "echo '{\"format\": ' > \"$ZUZUZAVEV_TRACE\"", ": not JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = PathOf("program.sh");
        std::ofstream(script, std::ios::trunc) << "#!/bin/sh\n'" << ZUZUZAVEV_PROGRAM << "' \"$@\" || exit $?\n"
                                               << "[ -z \"$ZUZUZAVEV_TRACE\" ] || " << c.after << "\n";
        fs::permissions(script, fs::perms::owner_all);
        const SweepOutcome outcome = RunCommand({BuildPath(ZUZUZAVEV_SWEEP), "run", PathOf("t.dat"), "--program",
                                                 script, "--filesize", "1m", "--runs", "2", "--warmup", "0",
                                                 "--latency", "--csv", PathOf("r.csv"), "--overwrite-results"});
        ASSERT_EQ(outcome.status, 0) << outcome.output;
        EXPECT_NE(outcome.output.find("warning: read 1m/8k cold, round 1, run 1: no latency: "), std::string::npos)
            << outcome.output;
        EXPECT_NE(outcome.output.find(c.warning), std::string::npos) << outcome.output;
        const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
        ASSERT_EQ(runs.size(), 2u);
        for (const sweep::RunRecord& run : runs) {
            EXPECT_TRUE(run.ok) << run.error;
            EXPECT_FALSE(run.latency.measured);
        }
    }
}

// A program that leaves a trace of another run, a report of another kind,
// a trace it could not write, or a process that holds its output: the
// sweep takes no latency and no report that is not the run's, passes the
// program's own reason on, and does not wait on the held output. Each
// case is bounded far below the default --run-timeout of 600 s.
TEST_F(LatencyEndToEndTest, WhatIsNotTheRunsIsNotTakenForIt) {
    WritePatternFile(PathOf("t.dat"), 1 << 20);
    const std::string program = std::string("'") + ZUZUZAVEV_PROGRAM + "'";
    // A trace of a run made before the sweep's, of the same settings.
    const sweep::ProcessOutcome earlier =
        sweep::RunProcess({ZUZUZAVEV_PROGRAM, PathOf("t.dat"), "-r", "-filesize", "1048576", "-pagesize", "8192"}, 60,
                          sweep::kOutputCap, {"ZUZUZAVEV_TRACE=" + PathOf("earlier.json")});
    ASSERT_EQ(earlier.exitCode, 0) << earlier.output;
    const std::string daemonPid = PathOf("daemon.pid");
    struct Case {
        const char* name;
        std::string body;     // the program's shell commands
        bool ok;              // the run counts
        std::string message;  // in the sweep's output
        bool latency = false;  // the run's latency is taken
    };
    const Case cases[] = {
        {"a write's trace for a read", program + " \"$@\" && " + program + " '" + PathOf("w.dat") +
             "' -w -filesize 1048576 -pagesize 8192 >/dev/null",
         true, "is not the trace of this run: its workload is write, the run's read"},
        {"a trace of an earlier run", program + " \"$@\" && cp '" + PathOf("earlier.json") + "' \"$ZUZUZAVEV_TRACE\"",
         true, "is not within the run's"},
        {"a trace of a 1 ns span",
         program + " \"$@\" && sed -i 's/\"end_monotonic_ns\": [0-9]*/\"end_monotonic_ns\": 1/; "
                   "s/\"start_monotonic_ns\": [0-9]*/\"start_monotonic_ns\": 0/' \"$ZUZUZAVEV_TRACE\"",
         true, "is not within the run's"},
        {"a write's report for a read", program + " \"$@\" | sed 's/^Read Throughput/Write Throughput/'", false,
         "failed: read 1m/8k warm: the program's report is of another kind of run (\"Write Throughput\"), not the "
         "\"Read Throughput\" this workload reports"},
        {"a trace the program could not write",
         "ZUZUZAVEV_TRACE='" + PathOf("missing/x.json") + "' " + program + " \"$@\"", true,
         "no latency: WARNING: The trace could not be written to " + PathOf("missing/x.json") + ": "},
        {"a process left holding the output",
         // The script ends only once the daemon is in a session of its own: ended
         // before, it would still be in the group the sweep ends with the program.
         program + " \"$@\" || exit $?\nsetsid sh -c 'echo $$ > \"" + daemonPid + "\"; exec sleep 100' &\n" +
             "while [ ! -s '" + daemonPid + "' ]; do sleep 0.01; done",
         true,
         "the program's output was still held open 2 s after it ended, by a process it left running; it was read "
         "no further",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(PathOf("r.csv"));
        const std::string script = PathOf("program.sh");
        std::ofstream(script, std::ios::trunc) << "#!/bin/sh\n" << c.body << "\n";
        fs::permissions(script, fs::perms::owner_all);
        const SweepOutcome outcome =
            RunCommand({BuildPath(ZUZUZAVEV_SWEEP), "run", PathOf("t.dat"), "--program", script, "--filesize", "1m",
                        "--cache", "warm", "--runs", "1", "--warmup", "0", "--latency", "--csv", PathOf("r.csv")},
                       60);
        if (fs::exists(daemonPid)) {
            const std::string pid = ReadWholeFile(daemonPid);
            if (!pid.empty()) kill(std::stoi(pid), SIGKILL);
            fs::remove(daemonPid);
        }
        EXPECT_EQ(outcome.status, c.ok ? 0 : 1) << outcome.output;
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
        const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].ok, c.ok) << runs[0].error;
        EXPECT_EQ(runs[0].latency.measured, c.latency);
    }
}

// A program whose every request takes about latencyNs: the real program's
// report and trace, the trace's requests all in one bucket (a little
// spread between runs).
std::string LatencyProgram(const std::string& path, int latencyNs) {
    return UniformLatencyProgram(path, "ns=$((" + std::to_string(latencyNs) + " + $$ % 97))");
}

// compare --metric p99: B's requests take twice as long as A's, so B has the
// higher latency and A the lower, B/A near 2; a CSV without latency is
// refused.
TEST_F(LatencyEndToEndTest, CompareLatencyOfTwoSweeps) {
    WritePatternFile(PathOf("t.dat"), 1 << 20);
    const std::pair<const char*, int> sides[] = {{"a", 20000}, {"b", 40000}};
    for (const auto& side : sides) {
        const std::string name = side.first;
        const SweepOutcome outcome = RunCommand(
            {BuildPath(ZUZUZAVEV_SWEEP), "run", PathOf("t.dat"), "--program",
             LatencyProgram(PathOf(name + ".sh"), side.second), "--filesize", "1m", "--runs", "4", "--warmup", "0",
             "--cache", "warm", "--latency", "--csv", PathOf(name + ".csv"), "--quiet"});
        ASSERT_EQ(outcome.status, 0) << outcome.output;
    }
    const SweepOutcome ab = RunSweep({"compare", PathOf("a.csv"), PathOf("b.csv"), "--metric", "p99"});
    ASSERT_EQ(ab.status, 0) << ab.output;
    EXPECT_NE(ab.output.find("metric: each run's p99 latency in us, lower is better"), std::string::npos) << ab.output;
    EXPECT_NE(ab.output.find("median A p99 us  median B p99 us"), std::string::npos) << ab.output;
    EXPECT_TRUE(std::regex_search(ab.output, std::regex("\nread +1m +8k .* 4 +4 +2[0-9.]+ +4[0-9.]+ +(1\\.9[5-9]|2\\.0[0-5])[0-9] "
                                                        ".* higher latency\n")))
        << ab.output;
    const SweepOutcome ba = RunSweep({"compare", PathOf("b.csv"), PathOf("a.csv"), "--metric", "p99"});
    EXPECT_NE(ba.output.find(" lower latency\n"), std::string::npos) << ba.output;
    // The default compares MB/s, as before.
    const SweepOutcome mbps = RunSweep({"compare", PathOf("a.csv"), PathOf("b.csv")});
    EXPECT_NE(mbps.output.find("median A MB/s"), std::string::npos) << mbps.output;
    EXPECT_EQ(mbps.output.find("latency"), std::string::npos) << mbps.output;

    const SweepOutcome plain = RunSweep({"run", PathOf("t.dat"), "--filesize", "1m", "--cache", "warm", "--runs", "2",
                                         "--warmup", "0", "--csv", PathOf("plain.csv"), "--quiet"});
    ASSERT_EQ(plain.status, 0) << plain.output;
    const SweepOutcome refused = RunSweep({"compare", PathOf("a.csv"), PathOf("plain.csv"), "--metric", "max"});
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_NE(refused.output.find(PathOf("plain.csv") + ": the run 1 of read 1m/8k warm (round 1) has no latency: "
                                  "--metric max compares sweeps made with --latency"),
              std::string::npos)
        << refused.output;
}

// A program that, while it runs, has something else put at its trace's
// name in --trace-dir (another sweep's trace, or a link someone planted):
// the run writes its trace in the sweep's own folder (mode 700), which the
// name is never written through or over from; the run fails saying why.
TEST_F(LatencyEndToEndTest, WhatAnotherPutsAtATraceNameIsNeverWrittenOver) {
    const struct {
        const char* name;
        const char* plant;  // shell commands, with the kept name in $kept
    } cases[] = {
        {"another sweep's trace", "echo another > \"$kept\""},
        {"a link to a file of the user's", "ln -s victim \"$kept\""},
        {"a link to nothing", "ln -s missing \"$kept\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(PathOf("traces"));
        fs::create_directory(PathOf("traces"));
        std::ofstream(PathOf("traces/victim"), std::ios::trunc) << "mine";
        const std::string script = PathOf("program.sh");
        std::ofstream(script, std::ios::trunc)
            << "#!/bin/sh\nif [ -n \"$ZUZUZAVEV_TRACE\" ]; then\n"
            << "  stat -c %a \"$(dirname \"$ZUZUZAVEV_TRACE\")\" > '" << PathOf("mode") << "'\n"
            << "  kept='" << PathOf("traces") << "'/\"$(basename \"$ZUZUZAVEV_TRACE\")\"\n  " << c.plant << "\nfi\n"
            << "exec '" << ZUZUZAVEV_PROGRAM << "' \"$@\"\n";
        fs::permissions(script, fs::perms::owner_all);
        const SweepOutcome outcome = Sweep({"--program", script, "--runs", "1", "--warmup", "0", "--trace-dir",
                                            PathOf("traces"), "--csv", PathOf("r.csv"), "--overwrite-results"});
        EXPECT_EQ(outcome.status, 1) << outcome.output;
        EXPECT_NE(outcome.output.find("failed: read 2m/8k warm: --trace-dir " + PathOf("traces") +
                                      " already holds round1-point1-run1.trace.json, which this sweep did not write "
                                      "(is another sweep using the folder?): the run's trace is not kept; give each "
                                      "sweep a --trace-dir of its own\n"),
                  std::string::npos)
            << outcome.output;
        EXPECT_EQ(ReadWholeFile(PathOf("mode")), "700\n");
        EXPECT_EQ(ReadWholeFile(PathOf("traces/victim")), "mine");
        const std::string kept = PathOf("traces/round1-point1-run1.trace.json");
        if (fs::is_symlink(fs::symlink_status(kept))) {
            EXPECT_TRUE(fs::read_symlink(kept) == "victim" || fs::read_symlink(kept) == "missing");
        } else {
            EXPECT_EQ(ReadWholeFile(kept), "another\n");
        }
        EXPECT_FALSE(fs::exists(PathOf("traces/missing")));
        // Nothing else: the sweep's own folder went with it.
        EXPECT_EQ(FilesIn(PathOf("traces")), (std::set<std::string>{"round1-point1-run1.trace.json", "victim"}));
        const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_FALSE(runs[0].ok);
        EXPECT_EQ(runs[0].trace, "");
    }
}

// Two sweeps given one --trace-dir at once never both end well: the second
// to reach a name is refused before its runs or fails at that run, and the
// traces a sweep that ended well names in its CSV are its own runs' (of its
// file size).
TEST_F(LatencyEndToEndTest, TwoSweepsGivenOneTraceDirNeverBothEndWell) {
    const std::pair<const char*, int64_t> sweeps[] = {{"a", 1 << 20}, {"b", 2 << 20}};
    std::vector<pid_t> started;
    for (const auto& sweep : sweeps) {
        const std::string name = sweep.first;
        started.push_back(StartCommand({ZUZUZAVEV_SWEEP, "run", PathOf(name + ".dat"), "--filesize",
                                        std::to_string(sweep.second), "--pagesize", "8k", "--cache", "warm", "--runs",
                                        "4", "--warmup", "0", "--trace-dir", PathOf("traces"), "--csv",
                                        PathOf(name + ".csv"), "--quiet"},
                                       PathOf(name + ".err")));
    }
    std::vector<int> statuses;
    for (const pid_t pid : started) statuses.push_back(AwaitStatus(pid, 300));
    EXPECT_FALSE(statuses[0] == 0 && statuses[1] == 0) << ReadWholeFile(PathOf("a.err")) << ReadWholeFile(PathOf("b.err"));
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(sweeps[k].first);
        EXPECT_TRUE(statuses[k] == 0 || statuses[k] == 1 || statuses[k] == 2) << statuses[k];
        if (statuses[k] != 0) continue;
        for (const sweep::RunRecord& run : ReadRuns(PathOf(std::string(sweeps[k].first) + ".csv"))) {
            std::ifstream in(PathOf("traces/" + run.trace));
            const nlohmann::json trace = nlohmann::json::parse(in, nullptr, false);
            ASSERT_TRUE(trace.is_object()) << run.trace;
            EXPECT_EQ(trace["bytes"], sweeps[k].second) << run.trace;
        }
    }
}

// --resume after a sweep was killed between a run's trace and its row: the
// trace of that run (of the round after the CSV's last) is the sweep's own
// and is replaced; one of a later round, and any trace at all without
// --resume, is still refused, left as it was.
TEST_F(LatencyEndToEndTest, ResumeReplacesTheTraceOfTheKilledRunAlone) {
    const std::vector<std::string> arguments = {"--warmup", "0", "--trace-dir", PathOf("traces"), "--csv",
                                                PathOf("r.csv")};
    std::vector<std::string> first = arguments;
    first.insert(first.end(), {"--runs", "1"});
    ASSERT_EQ(Sweep(first).status, 0);
    const std::string round1 = ReadWholeFile(PathOf("traces/round1-point1-run1.trace.json"));
    std::ofstream(PathOf("traces/round2-point1-run2.trace.json")) << "the killed run's";
    std::ofstream(PathOf("traces/round3-point1-run3.trace.json")) << "not of the killed run";

    std::vector<std::string> resumed = arguments;
    resumed.insert(resumed.end(), {"--runs", "3", "--resume"});
    const SweepOutcome later = Sweep(resumed);
    EXPECT_EQ(later.status, 2) << later.output;
    EXPECT_NE(later.output.find("already holds round3-point1-run3.trace.json"), std::string::npos) << later.output;
    EXPECT_EQ(ReadWholeFile(PathOf("traces/round2-point1-run2.trace.json")), "the killed run's");

    fs::remove(PathOf("traces/round3-point1-run3.trace.json"));
    const SweepOutcome fresh = Sweep({"--runs", "1", "--warmup", "0", "--trace-dir", PathOf("traces")});
    EXPECT_EQ(fresh.status, 2) << fresh.output;  // without --resume every trace there is another sweep's
    EXPECT_NE(fresh.output.find("already holds round"), std::string::npos) << fresh.output;

    const SweepOutcome resumedWell = Sweep(resumed);
    ASSERT_EQ(resumedWell.status, 0) << resumedWell.output;
    EXPECT_EQ(ReadWholeFile(PathOf("traces/round1-point1-run1.trace.json")), round1);
    const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].trace, "round2-point1-run2.trace.json");
    std::ifstream in(PathOf("traces/" + runs[1].trace));
    const nlohmann::json trace = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(trace.is_object());
    EXPECT_EQ(trace["bytes"], 2 << 20);
    EXPECT_EQ(FilesIn(PathOf("traces")).size(), 3u);
}
#endif

}  // namespace
