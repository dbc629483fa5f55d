// Where a point's bytes came from: the share a cold run read from storage,
// the note on cold runs that mostly read memory, and the share of a random
// workload's requests that re-read a page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "count_of.h"
#include "output/storage_notes.h"
#include "output/table.h"
#include "stats/re_reads.h"

namespace {

// A point of measured runs that read fromStorage of each of their bytes
// from storage (-1: not told), each at 100 MB/s.
sweep::PointResult PointOf(const sweep::Point& point, const std::vector<int64_t>& fromStorage) {
    sweep::PointResult result;
    result.point = point;
    int64_t run = 0;
    for (int64_t bytes : fromStorage) {
        sweep::RunRecord record;
        record.point = point;
        record.ok = true;
        record.mbPerS = 100;
        record.elapsedS = static_cast<double>(point.fileSize) / (100 << 20);
        record.run = ++run;
        record.round = run;
        record.diskReadBytes = bytes;
        sweep::AddRun(&result, record);
    }
    return result;
}

}  // namespace

// Worked by hand: n requests over m = min(pages, 32768) equally likely
// positions leave m (1 - (1 - 1/m)^n) of them read, the rest re-reads.
TEST(SweepStorage, ReReadShareOfTheGenerator) {
    const struct {
        int64_t requests;
        int64_t pages;
        double share;
    } cases[] = {
        {0, 0, 0},
        {1, 1, 0},              // one request reads its page once
        {2, 2, 0.25},           // the second draw repeats the first half the time: 1.5 pages of 2
        {4, 1, 0.75},           // one page, read four times
        {32768, 32768, 0.3679},  // n = m: about 1/e re-read
        {65536, 65536, 0.5677},  // 256 MiB of 4k: 32,768 positions, 1 - (1 - e^-2) / 2
        {108032, 108032, 0.7079},  // 422 MiB of 4k: 1 - (1 - e^-3.297) 32768 / 108032
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(sweep::ExpectedReReadShare(c.requests, c.pages), c.share, 5e-4) << c.requests << " " << c.pages;
    }
}

TEST(SweepStorage, ReReadsOnlyForRandomWorkloads) {
    EXPECT_NEAR(sweep::ReReadShare({"random-read", 4096, 0, 256 << 20, "cold"}), 0.5677, 5e-4);
    EXPECT_NEAR(sweep::ReReadShare({"read-write", 4096, 0, 256 << 20, "cold"}), 0.5677, 5e-4);
    EXPECT_NEAR(sweep::ReReadShare({"random-read-history", 65536, 0, 256 << 20, "cold"}), 0.3679, 5e-4);
    EXPECT_LT(sweep::ReReadShare({"read", 4096, 0, 256 << 20, "cold"}), 0);
    EXPECT_LT(sweep::ReReadShare({"scatter", 4096, 64, 256 << 20, "none"}), 0);
}

// The cold points show their share from storage; those under half, and
// the random workloads' re-reads, each get one line for all of them.
TEST(SweepStorage, TableAndNotes) {
    const int64_t size = 4 << 20;
    const std::vector<sweep::PointResult> results = {
        PointOf({"read", 4096, 0, size, "cold"}, {size, size, size}),
        PointOf({"random-read", 4096, 0, size, "cold"}, {size / 4, size / 2, size / 4}),
        PointOf({"random-read", 8192, 0, size, "cold"}, {size / 8, size / 8, size / 8}),
        PointOf({"random-read", 4096, 0, size, "warm"}, {0, 0, 0}),
        PointOf({"read-write", 4096, 0, size, "cold"}, {-1, -1, -1}),
    };
    const std::string table = sweep::ResultsTable(results, 0, 0);
    EXPECT_NE(table.find("from storage %"), std::string::npos) << table;
    EXPECT_EQ(sweep::StorageCell(results[0]), "100");
    // Read-ahead past a run's range fetches more than it read: still all.
    EXPECT_EQ(sweep::StorageCell(PointOf({"read", 4096, 0, size, "cold"}, {5 * size, 5 * size})), "100");
    EXPECT_EQ(sweep::StorageCell(results[1]), "25");
    EXPECT_EQ(sweep::StorageCell(results[3]), "-");  // warm: the cache is meant to give it all
    EXPECT_EQ(sweep::StorageCell(results[4]), "-");  // not told
    EXPECT_EQ(Count(table, "cached: "), 1u) << table;
    EXPECT_NE(table.find("random-read 4m/4k cold 25 % and random-read 4m/8k cold 12 %"), std::string::npos) << table;
    // 1,024 and 512 pages: fewer than the positions, so about 1/e at each,
    // and the read-write point of the same sizes is not named twice.
    EXPECT_EQ(Count(table, "re-read: "), 1u) << table;
    EXPECT_NE(table.find("4m/4k 37 % and 4m/8k 37 %"), std::string::npos) << table;
    // IOPS beside MB/s: 100 MB/s of 4k pages is 25,600 requests a second.
    EXPECT_NE(table.find("IOPS"), std::string::npos);
    EXPECT_NE(table.find("25600"), std::string::npos) << table;

    // Without bytes from storage the column is not there at all.
    const std::string untold = sweep::ResultsTable({PointOf({"read", 4096, 0, size, "cold"}, {-1})}, 0, 0);
    EXPECT_EQ(untold.find("from storage"), std::string::npos) << untold;
    EXPECT_EQ(untold.find("cached: "), std::string::npos) << untold;
}
