// Requests per second and bytes from storage, end to end: a scripted
// program whose MB/s grows with the page while its requests per second
// fall, so that the two metrics must give opposite answers; and the real
// program on real files, whose cold runs read from storage and warm runs
// from memory.
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/csv.h"
#include "output/results.h"
#include "sweep_command.h"
#include "temp_dir.h"

namespace {

#ifndef _WIN32

class IopsEndToEndTest : public TempDirTest {
protected:
    // MB/s of 10,000 x sqrt(page / 4k): 10,000 at 4k, 40,000 at 64k (fast
    // enough that the seconds it reports are within its life); so requests
    // per second of 2,560,000 / sqrt(page / 4k): 2,560,000 at 4k, 640,000
    // at 64k. A little noise, drawn from the count of runs so far, keeps
    // the runs apart.
    std::string ScriptedProgram() {
        return ::ScriptedProgram(PathOf("program"), "  mbps = 10000 * sqrt(page / 4096) * (1 + 0.02 * (rand() - 0.5));");
    }

    void SetUp() override {
        TempDirTest::SetUp();
        WritePatternFile(PathOf("t.dat"), 4 << 20);
    }
};

TEST_F(IopsEndToEndTest, BestByRequestsPerSecondPicksTheOtherEnd) {
    const std::string program = ScriptedProgram();
    for (const std::string metric : {"mbps", "iops"}) {
        const SweepOutcome best = RunSweep({"best", PathOf("t.dat"), "--program", program, "--workload", "read",
                                            "--pagesize", "4k..64k", "--filesize", "4m", "--seed", "1", "--metric",
                                            metric, "--max-runs", "40", "--quiet"},
                                           120);
        ASSERT_EQ(best.status, 0) << best.output;
        const std::string winner = metric == "iops" ? "winner: read 4m/4k cold" : "winner: read 4m/64k cold";
        EXPECT_NE(best.output.find(winner), std::string::npos) << metric << "\n" << best.output;
        if (metric == "iops") {
            EXPECT_NE(best.output.find(", won by the most requests per second"), std::string::npos) << best.output;
            // The winner's requests per second with their interval, then its MB/s.
            EXPECT_TRUE(std::regex_search(best.output, std::regex(": [0-9]+ IOPS, [0-9.]+% CI [0-9]+-[0-9]+, [0-9]+ runs, "
                                                                  "[0-9.]+ MB/s\n")))
                << best.output;
        }
    }
}

// compare --metric iops calls the larger page slower, MB/s faster; a CSV
// of the fourth format, without the new columns, compares and resumes as
// well: its requests per second follow from its MB/s.
TEST_F(IopsEndToEndTest, CompareByRequestsPerSecondAndOlderFiles) {
    const std::string program = ScriptedProgram();
    const SweepOutcome run = RunSweep({"run", PathOf("t.dat"), "--program", program, "--pagesize", "4k,64k",
                                       "--filesize", "4m", "--runs", "6", "--warmup", "0", "--seed", "1", "--csv",
                                       PathOf("r.csv"), "--quiet"},
                                      120);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("IOPS"), std::string::npos) << run.output;
    for (const std::string metric : {"mbps", "iops"}) {
        const SweepOutcome compared =
            RunCommand({BuildPath(ZUZUZAVEV_SWEEP), "compare", PathOf("r.csv"), "--by", "page_size", "--baseline", "4k",
                        "--metric", metric},
                       60);
        ASSERT_EQ(compared.status, 0) << compared.output;
        EXPECT_NE(compared.output.find(metric == "iops" ? "  slower\n" : "  faster\n"), std::string::npos)
            << metric << "\n" << compared.output;
        if (metric == "iops") {
            EXPECT_NE(compared.output.find("median A IOPS"), std::string::npos) << compared.output;
            EXPECT_NE(compared.output.find("  0.251  "), std::string::npos) << compared.output;
        }
    }

    // The same runs as the fourth format wrote them.
    sweep::CsvTable table;
    std::string error;
    ASSERT_TRUE(sweep::ParseCsv(ReadWholeFile(PathOf("r.csv")), &table, &error)) << error;
    std::string older;
    for (std::vector<std::string> row : table.rows) {
        row.resize(row.size() - 3);  // iops, disk_read_bytes, disk_write_bytes
        if (row[0] == "5") row[0] = "4";
        older += sweep::CsvRow(row);
    }
    std::ofstream(PathOf("old.csv")) << older;
    const SweepOutcome across = RunCommand(
        {BuildPath(ZUZUZAVEV_SWEEP), "compare", PathOf("old.csv"), PathOf("r.csv"), "--metric", "iops"}, 60);
    ASSERT_EQ(across.status, 0) << across.output;
    EXPECT_NE(across.output.find("geometric mean of B/A over 2 points: 1.000"), std::string::npos) << across.output;

    // --resume of it: rewritten in this version's columns, its old rows
    // with their requests per second, the bytes from storage left empty.
    const SweepOutcome resumed = RunSweep({"run", PathOf("t.dat"), "--program", program, "--pagesize", "4k,64k",
                                           "--filesize", "4m", "--runs", "7", "--warmup", "0", "--seed", "1", "--csv",
                                           PathOf("old.csv"), "--resume", "--quiet"},
                                          120);
    ASSERT_EQ(resumed.status, 0) << resumed.output;
    const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("old.csv"));
    ASSERT_EQ(runs.size(), 14u);
    for (const sweep::RunRecord& record : runs) {
        EXPECT_EQ(record.formatVersion, sweep::kFormatVersion);
        EXPECT_GT(sweep::RequestsPerSecond(record), 0);
    }
    EXPECT_NE(ReadWholeFile(PathOf("old.csv")).find(",iops,disk_read_bytes,disk_write_bytes\n"), std::string::npos);
}

#endif

// The real program on a real file: a cold read fetches most of its bytes
// from storage, a warm one almost none, where the system tells.
class StorageEndToEndTest : public TempDirTest {};

TEST_F(StorageEndToEndTest, ColdRunsReadFromStorageAndWarmRunsDoNot) {
    const SweepOutcome run = RunSweep({"run", PathOf("t.dat"), "--pagesize", "64k", "--filesize", "16m", "--cache",
                                       "cold,warm", "--runs", "2", "--warmup", "0", "--csv", PathOf("r.csv"), "--quiet"},
                                      120);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<sweep::RunRecord> runs = ReadRuns(PathOf("r.csv"));
    ASSERT_EQ(runs.size(), 4u);
    for (const sweep::RunRecord& record : runs) {
        if (record.diskReadBytes < 0) GTEST_SKIP() << "the system does not tell a process's bytes from storage";
        // An eviction that could not evict (a file system in memory) leaves
        // nothing for storage to give.
        if (record.cacheResidentFraction > 0.5) GTEST_SKIP() << "the file stayed in memory: " << record.filesystem;
        const double share = static_cast<double>(record.diskReadBytes) / static_cast<double>(record.point.fileSize);
        if (record.point.cache == "cold") {
            EXPECT_GT(share, 0.5) << record.command;
        } else {
            EXPECT_LT(share, 0.1) << record.command;
        }
    }
}

}  // namespace
