// The built zuzuzavev-sweep-mpi under mpirun on this machine (shared memory
// and loopback only), running the built program on small files in a
// temporary directory: every rank on its own file, the rows of each rank
// and of all of them, a refusal or a failure on one rank, and a world of
// one; and zuzuzavev-sweep, without MPI, refusing to run there.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "output/csv.h"
#include "measure/process.h"
#include "output/results.h"
#include "output/trace_series.h"
#include "stats/latency.h"
#include "stats/statistics.h"
#include "sweep_command.h"
#include "temp_dir.h"

namespace {

class SweepMpiTest : public TempDirTest {
protected:
    // Under AddressSanitizer the leak check of each rank passes over what
    // Open MPI keeps to the end: its plugins stay loaded, so that the
    // stacks of their allocations can be read (which takes the slow
    // unwinder) and matched to its libraries.
    static void SetUpTestSuite() {
        setenv("OMPI_MCA_mca_base_component_disable_dlclose", "1", 1);
        setenv("LSAN_OPTIONS", "suppressions=" ZUZUZAVEV_LEAK_SUPPRESSIONS, 1);
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", ((asan != nullptr ? std::string(asan) + ":" : "") + "fast_unwind_on_malloc=0").c_str(), 1);
    }

    // The sweep's run subcommand as ranks ranks of one job; ranks 0: the
    // sweep started by hand.
    SweepOutcome Sweep(int ranks, const std::vector<std::string>& arguments, const char* subcommand = "run",
                       const char* sweep = ZUZUZAVEV_SWEEP_MPI) {
        std::vector<std::string> all;
        if (ranks > 0) {
            // As root Open MPI wants to be told; two cores take more ranks
            // than they have; nothing goes beyond this machine.
            all = {ZUZUZAVEV_MPIEXEC, "--allow-run-as-root", "--oversubscribe", "--mca", "btl", "self,vader",
                   "-np", std::to_string(ranks)};
        }
        all.insert(all.end(), {sweep, subcommand});
        all.insert(all.end(), arguments.begin(), arguments.end());
        return RunCommand(all);
    }
};

TEST_F(SweepMpiTest, ThreeRanksEachOnItsOwnFileWithTheRowsOfAll) {
    const std::vector<std::string> arguments = {
        PathOf("t.dat"), "--filesize", "1m", "--pagesize", "64k,256k", "--runs", "2", "--warmup", "1", "--seed", "4",
        "--max-cv", "0", "--csv", PathOf("r.csv"), "--json", PathOf("r.json"), "--keep-file", "--quiet", "--resume"};
    const SweepOutcome outcome = Sweep(3, arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    for (const char* name : {"t.dat.r0000", "t.dat.r0001", "t.dat.r0002"}) {
        EXPECT_EQ(std::filesystem::file_size(PathOf(name)), 1u << 20) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(PathOf("t.dat")));
    EXPECT_NE(outcome.output.find("plan: 2 points x (1 warm-up + 2 runs) = 6 runs, 6.0 MiB to move; seed 4\n"),
              std::string::npos)
        << outcome.output;
    EXPECT_NE(outcome.output.find("zuzuzavev-sweep: rank 2: makes " + PathOf("t.dat.r0002") + " (1m)\n"),
              std::string::npos)
        << outcome.output;
    EXPECT_TRUE(std::regex_search(outcome.output,
                                  std::regex("\nread +1m +64k +- +cold +2 +[0-9.]+ +[0-9]+ +[0-9.]+-[0-9.]+ +[0-9.]+ +"
                                             "[0-9.]+/[0-9.]+/[0-9.]+ +[0-2] \\([^)]*\\) +([0-9]+ +)?ok\n")))
        << outcome.output;

    // Per run (point, round): one row of each rank on its file, and one of
    // all of them.
    const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
    ASSERT_EQ(runs.size(), 6u * 4u);
    std::map<std::pair<int64_t, int64_t>, std::vector<sweep::RunRecord>> byRun;
    for (const sweep::RunRecord& run : runs) {
        EXPECT_EQ(run.ranks, 3);
        EXPECT_EQ(run.seed, "4") << run.rank;  // in every rank's row, not rank 0's alone
        EXPECT_TRUE(run.ok) << run.error;
        byRun[{run.point.pageSize, run.round}].push_back(run);
    }
    ASSERT_EQ(byRun.size(), 6u);
    for (const auto& entry : byRun) {
        const std::vector<sweep::RunRecord>& rows = entry.second;
        ASSERT_EQ(rows.size(), 4u);
        int64_t bytes = 0;
        double sum = 0;
        for (int64_t rank = 0; rank < 3; ++rank) {
            EXPECT_EQ(rows[rank].rank, rank);
            EXPECT_EQ(rows[rank].file, PathOf("t.dat.r000" + std::to_string(rank)));
            EXPECT_NE(rows[rank].command.find(rows[rank].file), std::string::npos);
            bytes += rows[rank].point.fileSize;
            sum += rows[rank].mbPerS;
        }
        const sweep::RunRecord& all = rows[3];
        EXPECT_EQ(all.rank, sweep::kAllRanks);
        EXPECT_EQ(all.file, PathOf("t.dat"));
        EXPECT_EQ(all.point.fileSize, bytes);
        EXPECT_GT(all.mbPerS, 0);
        EXPECT_LE(all.mbPerS, sum);
        EXPECT_NEAR(all.mbPerS * all.elapsedS, 3.0, 0.01);  // MB over the barrier-to-barrier seconds
        EXPECT_EQ(all.run, rows[0].run);
        EXPECT_EQ(all.warmup, rows[0].warmup);
    }

    std::ifstream in(PathOf("r.json"));
    const nlohmann::json json = nlohmann::json::parse(in);
    EXPECT_EQ(json["format_version"], sweep::kFormatVersion);
    EXPECT_EQ(json["plan"]["ranks"], 3);
    ASSERT_EQ(json["points"].size(), 2u);
    for (const nlohmann::json& point : json["points"]) {
        const int64_t pageSize = point["page_size"].get<int64_t>();
        std::vector<const sweep::RunRecord*> ofAll;
        std::vector<std::vector<const sweep::RunRecord*>> ofRank(3);
        for (const sweep::RunRecord& run : runs) {
            if (run.point.pageSize != pageSize) continue;
            (run.rank == sweep::kAllRanks ? ofAll : ofRank[static_cast<size_t>(run.rank)]).push_back(&run);
        }
        ASSERT_EQ(point["runs"].size(), ofAll.size());
        std::vector<double> measured;
        for (size_t k = 0; k < ofAll.size(); ++k) {
            EXPECT_DOUBLE_EQ(point["runs"][k]["mb_per_s"].get<double>(), ofAll[k]->mbPerS);
            if (!ofAll[k]->warmup) measured.push_back(ofAll[k]->mbPerS);
        }
        EXPECT_DOUBLE_EQ(point["statistics"]["median"].get<double>(), sweep::Median(measured));
        ASSERT_EQ(point["ranks"].size(), 3u);
        for (size_t rank = 0; rank < 3; ++rank) {
            const nlohmann::json& entry = point["ranks"][rank];
            EXPECT_EQ(entry["rank"], rank);
            EXPECT_EQ(entry["file"], PathOf("t.dat.r000" + std::to_string(rank)));
            ASSERT_EQ(entry["runs"].size(), ofRank[rank].size());
            for (size_t k = 0; k < ofRank[rank].size(); ++k) {
                EXPECT_DOUBLE_EQ(entry["runs"][k]["mb_per_s"].get<double>(), ofRank[rank][k]->mbPerS);
            }
        }
    }

    // --resume reads rank 0's CSV: nothing is left to make.
    const SweepOutcome again = Sweep(3, arguments);
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(ReadRuns(PathOf("r.csv")).size(), runs.size());
}

TEST_F(SweepMpiTest, ARefusalOnOneRankStopsEveryRank) {
    WritePatternFile(PathOf("t.dat.r0001"), 256 * 1024, 5);
    const std::string before = ReadWholeFile(PathOf("t.dat.r0001"));
    const SweepOutcome outcome = Sweep(3, {PathOf("t.dat"), "--workload", "read,write", "--filesize", "1m",
                                           "--runs", "1", "--csv", PathOf("r.csv"), "--quiet"});
    EXPECT_EQ(outcome.status, 2) << outcome.output;
    EXPECT_NE(outcome.output.find("zuzuzavev-sweep: error: rank 1: " + PathOf("t.dat.r0001") +
                                  " exists, and the write workloads (write) would replace it; give --overwrite to let "
                                  "them\n"),
              std::string::npos)
        << outcome.output;
    EXPECT_EQ(outcome.output.find("makes "), std::string::npos) << outcome.output;
    EXPECT_EQ(ReadWholeFile(PathOf("t.dat.r0001")), before);
    for (const char* name : {"t.dat.r0000", "t.dat.r0002", "r.csv"}) {
        EXPECT_FALSE(std::filesystem::exists(PathOf(name))) << name;
    }
    // An output that is one rank's file is refused on every rank.
    const SweepOutcome sameFile = Sweep(3, {PathOf("t.dat"), "--filesize", "256k", "--runs", "1", "--csv",
                                            PathOf("t.dat.r0001"), "--quiet"});
    EXPECT_EQ(sameFile.status, 2) << sameFile.output;
    EXPECT_NE(sameFile.output.find("is the same file as rank 1's FILE"), std::string::npos) << sameFile.output;
    EXPECT_EQ(ReadWholeFile(PathOf("t.dat.r0001")), before);
}

TEST_F(SweepMpiTest, ARunThatFailsOnOneRankIsRecordedAndTheSweepGoesOn) {
    // Rank 1's file is long enough when the sweep checks it, and cut to
    // 512k before the 1m runs: the program fails on it there.
    WritePatternFile(PathOf("t.dat.r0001"), 1024 * 1024);
    const std::string script = PathOf("shorten.sh");
    std::ofstream(script, std::ios::trunc) << "#!/bin/sh\ncase \"$1 $*\" in *r0001*\" -filesize 1048576 \"*) truncate -s 512k '"
                                           << PathOf("t.dat.r0001") << "';; esac\nexec '" << ZUZUZAVEV_PROGRAM
                                           << "' \"$@\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const SweepOutcome outcome =
        Sweep(2, {PathOf("t.dat"), "--program", script, "--filesize", "512k,1m", "--pagesize", "64k", "--runs", "2",
                  "--warmup", "0", "--max-cv", "0", "--csv", PathOf("r.csv"), "--quiet"});
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_TRUE(std::regex_search(outcome.output, std::regex("\nread +512k +64k .* ok\n"))) << outcome.output;
    EXPECT_TRUE(std::regex_search(outcome.output, std::regex("\nread +1m +64k .* failed\n"))) << outcome.output;
    EXPECT_NE(outcome.output.find("failed: read 1m/64k cold: rank 1: ERROR: "), std::string::npos) << outcome.output;
    size_t good = 0;
    for (const sweep::RunRecord& run : ReadRuns(PathOf("r.csv"))) {
        if (run.rank == sweep::kAllRanks && run.point.fileSize == 2 * 512 * 1024) good += run.ok ? 1 : 0;
        if (run.point.fileSize == (run.rank == sweep::kAllRanks ? 2 : 1) * 1024 * 1024) {
            // The one run of the failed point: rank 0's went well.
            EXPECT_EQ(run.ok, run.rank == 0) << run.rank;
            EXPECT_EQ(run.round, 1);
        }
    }
    EXPECT_EQ(good, 2u);  // the rows of all ranks of the point that worked
    EXPECT_FALSE(std::filesystem::exists(PathOf("t.dat.r0000")));  // the sweep's own, removed
    EXPECT_EQ(std::filesystem::file_size(PathOf("t.dat.r0001")), 512u * 1024);  // not the sweep's
}

TEST_F(SweepMpiTest, AWorldOfOneIsTheSweepStartedByHand) {
    WritePatternFile(PathOf("t.dat"), 1 << 20);
    std::vector<std::vector<std::string>> tables;
    std::vector<std::string> outputs;
    for (int ranks : {1, 0}) {
        const std::string csv = PathOf("r" + std::to_string(ranks) + ".csv");
        const SweepOutcome outcome = Sweep(ranks, {PathOf("t.dat"), "--workload", "read,random-read", "--filesize",
                                                   "1m", "--pagesize", "64k,128k", "--runs", "2", "--seed", "9",
                                                   "--csv", csv, "--quiet"});
        ASSERT_EQ(outcome.status, 0) << outcome.output;
        outputs.push_back(outcome.output.substr(0, outcome.output.find("workload ")));
        std::vector<std::string> rows;
        for (const sweep::RunRecord& run : ReadRuns(csv)) {
            sweep::RunRecord timeless = run;
            timeless.startedUtc.clear();
            timeless.mbPerS = 0;
            timeless.elapsedS = 0;
            timeless.cacheResidentFraction = 0;
            timeless.diskReadBytes = -1;  // what the cache gave differs from run to run
            timeless.diskWriteBytes = -1;
            std::vector<std::string> fields = sweep::RunToFields(timeless);
            rows.push_back(sweep::CsvRow(fields));
        }
        tables.push_back(rows);
    }
    ASSERT_EQ(tables[0].size(), 12u);
    EXPECT_EQ(tables[0], tables[1]);
    EXPECT_EQ(outputs[0], outputs[1]);
    // No latency without --latency; requests per second follow the MB/s.
    EXPECT_NE(tables[0][0].find(",1,0,,9,,,,,,,,0.000000,,\n"), std::string::npos) << tables[0][0];
    EXPECT_TRUE(std::filesystem::exists(PathOf("t.dat")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("t.dat.r0000")));
}

// A rank killed outright (SIGKILL) leaves nothing of its run running: its
// program and what that started end with it, and mpirun ends the job.
TEST_F(SweepMpiTest, AKilledRankLeavesNothingOfItsRunRunning) {
    WritePatternFile(PathOf("t.dat.r0000"), 1 << 20);
    WritePatternFile(PathOf("t.dat.r0001"), 1 << 20);
    // On rank 1's file the program starts a process in the background and
    // waits; on rank 0's it is the real program.
    const std::string pids = PathOf("pids");
    const std::string program = PathOf("program.sh");
    std::ofstream(program) << "#!/bin/sh\ncase \"$1\" in *r0001)\n"
                           << "sleep 300 & echo $$ > '" << pids << ".part'; mv '" << pids << ".part' '" << pids
                           << "'; sleep 300;;\nesac\nexec '" << ZUZUZAVEV_PROGRAM << "' \"$@\"\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null, 0);
    const pid_t mpirun = StartCommand({ZUZUZAVEV_MPIEXEC, "--allow-run-as-root", "--oversubscribe", "--mca", "btl",
                                       "self,vader", "-np", "2", ZUZUZAVEV_SWEEP_MPI, "run", PathOf("t.dat"), "--program",
                                       program, "--filesize", "1m", "--runs", "1", "--run-timeout", "300", "--quiet"},
                                      {null, null, null});
    close(null);
    ASSERT_GT(mpirun, 0);
    const std::string group = AwaitWord(pids, 60);
    const pid_t rank = group.empty() ? -1 : ParentOf(std::stoi(group));
    if (rank > 0) kill(rank, SIGKILL);
    EXPECT_NE(AwaitStatus(mpirun, 120), -1) << "mpirun did not end";
    ASSERT_FALSE(group.empty()) << "the program never ran on rank 1";
    ASSERT_GT(rank, 0);
    const std::vector<std::string> running = LeftInGroup(std::stoi(group));
    EXPECT_TRUE(running.empty()) << running.size() << " processes of rank 1's run outlived it";
}

// Ctrl-C to mpirun alone, which passes it on to the ranks as SIGTERM and
// kills them a second later: each rank ends its run and removes what it
// made, its test file and its own folder of traces, with or without
// --trace-dir, and a --trace-dir it made that holds nothing.
TEST_F(SweepMpiTest, CtrlCToMpirunLeavesNothingTheSweepMade) {
    // The program waits in its runs (not while it makes the files), once
    // it has said so.
    const std::string program = PathOf("program.sh");
    std::ofstream(program) << "#!/bin/sh\ncase \" $* \" in *\" -r \"*)\n"
                           << "echo $$ > '" << PathOf("running-") << "'\"$(basename \"$1\")\"; sleep 300;;\nesac\n"
                           << "exec '" << ZUZUZAVEV_PROGRAM << "' \"$@\"\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::filesystem::create_directory(PathOf("tmp"));
    const std::vector<std::vector<std::string>> traceOptions = {{"--trace-dir", PathOf("traces")}, {"--latency"}};
    for (const std::vector<std::string>& traced : traceOptions) {
        SCOPED_TRACE(traced.front());
        for (const char* rank : {"0", "1"}) std::filesystem::remove(PathOf(std::string("running-t.dat.r000") + rank));
        // The temporary folder of the ranks is the test's own, to be looked in.
        std::vector<std::string> command = {"/usr/bin/env", "TMPDIR=" + PathOf("tmp"), ZUZUZAVEV_MPIEXEC,
                                            "--allow-run-as-root", "--oversubscribe", "--mca", "btl", "self,vader",
                                            "-np", "2", ZUZUZAVEV_SWEEP_MPI, "run", PathOf("t.dat"), "--program", program,
                                            "--filesize", "1m", "--runs", "1", "--warmup", "0", "--run-timeout", "300",
                                            "--csv", PathOf("r.csv"), "--overwrite-results", "--quiet"};
        command.insert(command.end(), traced.begin(), traced.end());
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        ASSERT_GE(null, 0);
        const pid_t mpirun = StartCommand(command, {null, null, null});
        close(null);
        ASSERT_GT(mpirun, 0);
        const bool running = !AwaitWord(PathOf("running-t.dat.r0000"), 60).empty() &&
                             !AwaitWord(PathOf("running-t.dat.r0001"), 60).empty();
        kill(mpirun, SIGINT);
        EXPECT_NE(AwaitStatus(mpirun, 60), -1) << "mpirun did not end";
        ASSERT_TRUE(running) << "the program never ran on both ranks";
        EXPECT_FALSE(std::filesystem::exists(PathOf("t.dat.r0000")));
        EXPECT_FALSE(std::filesystem::exists(PathOf("t.dat.r0001")));
        EXPECT_FALSE(std::filesystem::exists(PathOf("traces")));  // made by the sweep, and nothing kept in it
        for (const auto& entry : std::filesystem::directory_iterator(PathOf("tmp"))) {
            EXPECT_EQ(entry.path().filename().string().rfind("zuzuzavev-sweep-traces-", 0), std::string::npos)
                << entry.path();
        }
    }
}

// With --latency each rank traces its own run into a file named for its
// rank, its row holds that trace's latency, and the row of all ranks the
// ranks' histograms merged.
TEST_F(SweepMpiTest, EachRankTracesItsOwnRun) {
    const SweepOutcome outcome = Sweep(2, {PathOf("t.dat"), "--filesize", "1m", "--pagesize", "64k", "--runs", "2",
                                           "--warmup", "0", "--cache", "warm", "--trace-dir", PathOf("traces"),
                                           "--csv", PathOf("r.csv"), "--quiet"});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
    ASSERT_EQ(runs.size(), 6u);
    std::map<int64_t, std::vector<sweep::Latencies>> ofRound;
    std::map<int64_t, int64_t> firstStart;  // of the ranks' timed spans, by round
    std::map<int64_t, int64_t> lastEnd;
    for (const sweep::RunRecord& run : runs) {
        if (run.rank == sweep::kAllRanks) continue;
        EXPECT_EQ(run.trace, "round" + std::to_string(run.round) + "-point1-run" + std::to_string(run.run) +
                                 "-rank000" + std::to_string(run.rank) + ".trace.json");
        sweep::TraceSeries series;
        std::string error;
        ASSERT_TRUE(sweep::ReadTraceFile(PathOf("traces/" + run.trace), &series, &error)) << error;
        ofRound[run.round].push_back(sweep::AllRequests(series));
        firstStart[run.round] = firstStart.count(run.round) == 0
                                    ? series.span.startMonotonicNs
                                    : std::min(firstStart[run.round], series.span.startMonotonicNs);
        lastEnd[run.round] = std::max(lastEnd[run.round], series.span.endMonotonicNs);
        EXPECT_EQ(std::llround(run.latency.p99Us * 1000), sweep::LatencyPercentileNs(ofRound[run.round].back(), 99));
    }
    for (const sweep::RunRecord& run : runs) {
        if (run.rank != sweep::kAllRanks) continue;
        const sweep::Latencies merged = sweep::MergeLatencies(ofRound[run.round]);
        EXPECT_EQ(merged.requests, 2u * 16);  // 1m in 64k on each rank
        EXPECT_EQ(run.trace, "");
        EXPECT_EQ(std::llround(run.latency.p99Us * 1000), sweep::LatencyPercentileNs(merged, 99));
        EXPECT_EQ(std::llround(run.latency.maxUs * 1000), merged.maxNs);
        // Timed from the first start to the last end of the ranks' spans,
        // not by the barriers around the programs' start and end.
        EXPECT_NEAR(run.elapsedS, static_cast<double>(lastEnd[run.round] - firstStart[run.round]) / 1e9, 1e-6);
        // The note goes on with the window's share where the ranks started
        // far apart, as they do on runs this short.
        EXPECT_EQ(run.note.rfind("spans: from the first start to the last end of the ranks' timed runs", 0), 0u)
            << run.note;
    }
}

TEST_F(SweepMpiTest, BestIsRefusedUnderMpirunBeforeAnythingRuns) {
    // best races the points of one client: its ranks would all run on one
    // file, so it is refused, once, and nothing is made.
    const SweepOutcome outcome =
        Sweep(2, {PathOf("t.dat"), "--filesize", "1m", "--pagesize", "64k", "--numpages", "1,2", "--quiet"}, "best");
    EXPECT_NE(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("zuzuzavev-sweep: error: best measures one client; start it without mpirun or srun\n"),
              std::string::npos)
        << outcome.output;
    EXPECT_EQ(outcome.output.find("best measures one client"), outcome.output.rfind("best measures one client"));
    EXPECT_FALSE(std::filesystem::exists(PathOf("t.dat")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("t.dat.r0000")));
}

TEST_F(SweepMpiTest, TheSweepWithoutMpiRefusesUnderMpirunAndNamesTheOneToRun) {
    // Its ranks cannot meet: each would run the whole sweep on the same
    // file. Every subcommand is refused, once, and nothing is made.
    for (const char* subcommand : {"run", "best"}) {
        SCOPED_TRACE(subcommand);
        const SweepOutcome outcome =
            Sweep(2, {PathOf("t.dat"), "--filesize", "1m", "--runs", "1", "--csv", PathOf("r.csv"), "--quiet"},
                  subcommand, ZUZUZAVEV_SWEEP);
        EXPECT_EQ(outcome.status, 2) << outcome.output;
        const std::string said = "zuzuzavev-sweep: error: started by mpirun or srun (OMPI_COMM_WORLD_SIZE is set), but this "
                                 "zuzuzavev-sweep is built without MPI";
        EXPECT_NE(outcome.output.find(said), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.find(said), outcome.output.rfind(said)) << outcome.output;
        EXPECT_NE(outcome.output.find("Start zuzuzavev-sweep-mpi instead (package zuzuzavev-mpi"), std::string::npos)
            << outcome.output;
        for (const char* name : {"t.dat", "t.dat.r0000", "t.dat.r0001", "r.csv"}) {
            EXPECT_FALSE(std::filesystem::exists(PathOf(name))) << name;
        }
    }
}

// The refusal is one write: a launcher passes on what a rank writes as it
// comes, and its own lines came between the pieces of a line written in
// pieces. Standard error is a packet socket here, which keeps each write a
// message of its own.
TEST_F(SweepMpiTest, TheRefusalIsWrittenInOnePiece) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    const std::string file = PathOf("t.dat");
    const pid_t sweep = fork();
    ASSERT_GE(sweep, 0);
    if (sweep == 0) {
        setenv("OMPI_COMM_WORLD_SIZE", "2", 1);
        setenv("OMPI_COMM_WORLD_RANK", "0", 1);
        dup2(ends[1], STDERR_FILENO);
        dup2(ends[1], STDOUT_FILENO);
        execl(ZUZUZAVEV_SWEEP, ZUZUZAVEV_SWEEP, "run", file.c_str(), "--quiet", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    int status = 0;
    ASSERT_EQ(waitpid(sweep, &status, 0), sweep);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    std::vector<char> message(1 << 16);
    const ssize_t got = recv(ends[0], message.data(), message.size(), MSG_DONTWAIT);
    close(ends[0]);
    ASSERT_GT(got, 0);
    const std::string first(message.data(), static_cast<size_t>(got));
    EXPECT_EQ(first.rfind("zuzuzavev-sweep: error: started by mpirun or srun (OMPI_COMM_WORLD_SIZE is set)", 0), 0u)
        << first;
    EXPECT_EQ(first.find("by hand for one client\n"), first.size() - std::string("by hand for one client\n").size())
        << first;
}

}  // namespace
