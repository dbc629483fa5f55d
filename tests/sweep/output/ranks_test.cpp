// A sweep of many ranks: the rank files, the row of all ranks, the spread
// of the ranks' medians in the table, and a rank's report to rank 0.
#include <cmath>

#include <gtest/gtest.h>

#include "output/point_results.h"
#include "output/ranks.h"

namespace {

sweep::RunRecord RankRun(int64_t rank, bool ok, double mbPerS) {
    sweep::RunRecord run;
    run.startedUtc = "2026-12-12T10:00:00Z";
    run.host = "node" + std::to_string(rank);
    run.file = sweep::RankFile("t.dat", rank);
    run.point = {"read", 65536, 0, 1 << 20, "cold"};
    run.cacheResidentFraction = 0.25;
    run.round = 3;
    run.run = 2;
    run.ok = ok;
    run.mbPerS = mbPerS;
    run.elapsedS = ok ? 1.0 / mbPerS : 0;
    run.error = ok ? "" : "ERROR: An error was detected while sequentially reading 65536 bytes from file: t.dat";
    run.command = "zuzuzavev " + run.file + " -r";
    run.ranks = 3;
    run.rank = rank;
    return run;
}

}  // namespace

TEST(SweepRanks, RankFiles) {
    EXPECT_EQ(sweep::RankFile("t.dat", 0), "t.dat.r0000");
    EXPECT_EQ(sweep::RankFile("/mnt/share/t.dat", 3), "/mnt/share/t.dat.r0003");
    EXPECT_EQ(sweep::RankFile("t", 12345), "t.r12345");
}

TEST(SweepRanks, AWindowWellOverTheSlowestRankIsNoted) {
    // The slowest rank took 1/50 s = 20 ms of its own.
    const std::vector<sweep::RunRecord> ranks = {RankRun(0, true, 100), RankRun(1, true, 50), RankRun(2, true, 80)};
    struct Case {
        double window;
        std::string note;
    } cases[] = {{0.0209, ""}, {0.024, "window 20.0 % over the slowest rank's own time"}};
    for (const Case& c : cases) EXPECT_EQ(sweep::AggregateRun(ranks, c.window).note, c.note) << c.window;

    sweep::PointResult all;
    all.point = ranks[0].point;
    for (double window : {0.0209, 0.024, 0.022}) sweep::AddRun(&all, sweep::AggregateRun(ranks, window));
    std::vector<sweep::PointResult> ofRanks(3);
    const std::string table = sweep::RanksTable({all}, {ofRanks}, 0, 10);
    EXPECT_NE(table.find("window: read 1m/64k cold: in 2 of 3 runs the time from barrier to barrier was up to 20.0 % "
                         "over the slowest rank's own"),
              std::string::npos)
        << table;
}

// Where every rank traced its run, the row of all ranks is timed from the
// first start to the last end of their timed spans: on the monotonic clock
// on one host, on the wall clocks across hosts (and said so); a rank
// without a span leaves the barrier window. Spans that reach more than 5 %
// past the slowest rank's own time are noted as the barriers' window is.
TEST(SweepRanks, TheRanksTracedSpansTimeTheRowOfAll) {
    std::vector<sweep::RunRecord> ranks = {RankRun(0, true, 100), RankRun(1, true, 50), RankRun(2, true, 80)};
    const int64_t wall = 1797000000000000000;
    for (size_t k = 0; k < ranks.size(); ++k) {
        // Each starts 1 ms after the one before and runs its own time;
        // the wall clocks of the hosts stand 5 ms apart.
        const int64_t start = 1000000000 + static_cast<int64_t>(k) * 1000000;
        const int64_t length = std::llround(ranks[k].elapsedS * 1e9);
        ranks[k].latency.span = {start, start + length, wall + static_cast<int64_t>(k) * 6000000,
                                 wall + static_cast<int64_t>(k) * 6000000 + length};
    }
    struct Case {
        bool oneHost;
        double seconds;
        const char* note;
        const char* window;  // the line below the table; "" for none
    } cases[] = {
        // Rank 1 ends last, at 1 ms + 20 ms; rank 2 at 2 ms + 12.5 ms: 5 %
        // over the slowest rank's 20 ms, not more.
        {true, 0.021, "spans: from the first start to the last end of the ranks' timed runs", ""},
        // By wall clock rank 1 starts 6 ms late and ends at 26 ms.
        {false, 0.026,
         "spans by wall clock: from the first start to the last end of the ranks' timed runs, the hosts' clock offset "
         "in it; window 30.0 % over the slowest rank's own time",
         "window: read 3m/64k cold: in 1 of 1 runs the time from the first start to the last end of the ranks' timed "
         "runs was up to 30.0 % over the slowest rank's own: its all MB/s reads up to 23.1 % low (how far apart the ranks "
         "started is in it); "},
    };
    for (const Case& c : cases) {
        for (sweep::RunRecord& run : ranks) run.host = c.oneHost ? "node" : "node" + std::to_string(run.rank);
        const sweep::RunRecord all = sweep::AggregateRun(ranks, 0.5);
        EXPECT_DOUBLE_EQ(all.elapsedS, c.seconds) << c.oneHost;
        EXPECT_NEAR(all.mbPerS, 3 / c.seconds, 1e-4);
        EXPECT_EQ(all.note, c.note);
        sweep::PointResult result;
        result.point = all.point;
        sweep::AddRun(&result, all);
        const std::string table = sweep::RanksTable({result}, {std::vector<sweep::PointResult>(3)}, 0, 10);
        EXPECT_NE(table.find("all: the bytes of all 3 ranks over the time from the first start to the last end of "
                             "their timed runs, from their traces"),
                  std::string::npos)
            << table;
        if (*c.window == '\0') {
            EXPECT_EQ(table.find("window:"), std::string::npos) << table;
        } else {
            EXPECT_NE(table.find(c.window), std::string::npos) << table;
        }
    }
    ranks[1].latency.span = {};
    const sweep::RunRecord barriers = sweep::AggregateRun(ranks, 0.5);
    EXPECT_DOUBLE_EQ(barriers.elapsedS, 0.5);
    EXPECT_EQ(barriers.note, "window 2400.0 % over the slowest rank's own time");
    // Spans of 1 ns, which no rank's run of 10 to 20 ms can have: the row
    // is not timed below the slowest rank's own time, but by the barriers.
    for (size_t k = 0; k < ranks.size(); ++k) {
        const int64_t start = 1000000000 + static_cast<int64_t>(k);
        ranks[k].latency.span = {start, start + 1, wall + start, wall + start + 1};
    }
    ranks[0].host = ranks[1].host = ranks[2].host = "node";
    const sweep::RunRecord implausible = sweep::AggregateRun(ranks, 0.021);
    EXPECT_DOUBLE_EQ(implausible.elapsedS, 0.021);
    EXPECT_EQ(implausible.note, "");
}

TEST(SweepRanks, TheRowOfAllRanks) {
    const sweep::RunRecord all = sweep::AggregateRun({RankRun(0, true, 100), RankRun(1, true, 50), RankRun(2, true, 80)}, 0.5);
    EXPECT_EQ(all.rank, sweep::kAllRanks);
    EXPECT_EQ(all.ranks, 3);
    EXPECT_EQ(all.point.fileSize, 3 << 20);
    EXPECT_TRUE(all.ok);
    EXPECT_DOUBLE_EQ(all.mbPerS, 6.0);  // 3 MB over the half second between the barriers
    EXPECT_DOUBLE_EQ(all.elapsedS, 0.5);
    EXPECT_EQ(all.round, 3);
    EXPECT_EQ(all.run, 2);
    EXPECT_LT(all.cacheResidentFraction, 0);
    EXPECT_TRUE(all.command.empty());
    EXPECT_TRUE(sweep::PointOfRun(all) == RankRun(0, true, 1).point);
    EXPECT_TRUE(sweep::PointOfRun(RankRun(1, true, 1)) == RankRun(0, true, 1).point);
    EXPECT_DOUBLE_EQ(sweep::AggregateRun({RankRun(0, true, 100)}, 1.0 / 3).mbPerS, 3.0);

    const sweep::RunRecord failed =
        sweep::AggregateRun({RankRun(0, true, 100), RankRun(1, false, 0), RankRun(2, false, 0)}, 0.5);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error.substr(0, 17), "rank 1: ERROR: An");
    EXPECT_EQ(failed.point.fileSize, 3 << 20);
}

TEST(SweepRanks, TheRowsThatStandForThePoints) {
    sweep::RunRecord alone = RankRun(0, true, 10);
    alone.ranks = 1;
    const std::vector<sweep::RunRecord> ofRanks = {RankRun(0, true, 100), RankRun(1, true, 50)};
    const sweep::RunRecord all = sweep::AggregateRun(ofRanks, 0.5);
    const std::vector<sweep::RunRecord> rows = sweep::RowsOfPoints({alone, ofRanks[0], ofRanks[1], all});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ranks, 1);
    EXPECT_EQ(rows[1].rank, sweep::kAllRanks);
    EXPECT_EQ(rows[1].point.fileSize, 1 << 20);  // the point of the plan, not the bytes of both ranks
    EXPECT_DOUBLE_EQ(rows[1].mbPerS, 4.0);
}

TEST(SweepRanks, TheSlowestRankStandsOut) {
    std::vector<sweep::PointResult> ofRanks(3);
    const double samples[3][3] = {{100, 110, 90}, {40, 45, 50}, {200, 10, 190}};
    for (int64_t rank = 0; rank < 3; ++rank) {
        ofRanks[rank].point = RankRun(rank, true, 1).point;
        for (double mbPerS : samples[rank]) sweep::AddRun(&ofRanks[rank], RankRun(rank, true, mbPerS));
    }
    const sweep::RankSpread spread = sweep::SpreadOfRanks(ofRanks);
    EXPECT_EQ(spread.ranks, 3u);
    EXPECT_DOUBLE_EQ(spread.min, 45);
    EXPECT_DOUBLE_EQ(spread.median, 100);
    EXPECT_DOUBLE_EQ(spread.max, 190);
    EXPECT_EQ(spread.slowest, 1);
    EXPECT_EQ(spread.slowestHost, "node1");

    sweep::PointResult all;
    all.point = ofRanks[0].point;
    for (double seconds : {0.01, 0.012}) {
        std::vector<sweep::RunRecord> rows;
        for (int64_t rank = 0; rank < 3; ++rank) rows.push_back(RankRun(rank, true, 1));
        sweep::AddRun(&all, sweep::AggregateRun(rows, seconds));
    }
    // All IOPS: 3 ranks of 16 requests of 64k, in 10 and 12 ms.
    EXPECT_EQ(sweep::RanksTable({all}, {ofRanks}, 0, 0),
              "workload  file  page  pages  cache  runs  all MB/s  all IOPS  min-max MB/s  CV %  "
              "rank medians min/median/max  slowest rank  status\n"
              "read        1m   64k      -  cold      2     275.0      4400  250.0-300.0   12.9  "
              "45.0/100.0/190.0             1 (node1)     ok\n"
              "all: the bytes of all 3 ranks over the time from the barrier before each run to the barrier after it, "
              "on rank 0's clock; file: each rank's own; rank medians: of each rank's own MB/s\n");

    // Where every rank tells its bytes from storage, the cold point shows
    // the share all of them read there: a quarter of 3 MiB, from one rank.
    sweep::PointResult told;
    told.point = all.point;
    std::vector<sweep::RunRecord> rows;
    for (int64_t rank = 0; rank < 3; ++rank) {
        rows.push_back(RankRun(rank, true, 1));
        rows.back().diskReadBytes = rank == 0 ? 786432 : 0;
        rows.back().diskWriteBytes = 0;
    }
    sweep::AddRun(&told, sweep::AggregateRun(rows, 0.01));
    const std::string table = sweep::RanksTable({told}, {ofRanks}, 0, 0);
    EXPECT_NE(table.find("  from storage %  status\n"), std::string::npos) << table;
    EXPECT_NE(table.find("1 (node1)                 25  ok\n"), std::string::npos) << table;
    EXPECT_NE(table.find("cached: "), std::string::npos) << table;
}

namespace {

// The rows a CSV holds of one run of a world of ranks, as read back: each
// rank's own, with the file it was given, then the row of all of them.
std::vector<sweep::RunRecord> RowsOfRun(int64_t pageSize, int64_t round, const std::vector<int64_t>& ranks,
                                        int64_t world) {
    std::vector<sweep::RunRecord> rows;
    for (int64_t rank : ranks) {
        sweep::RunRecord run = RankRun(rank, true, static_cast<double>(100 + 10 * rank + round));
        run.point.pageSize = pageSize;
        run.point.file = run.file;
        run.round = round;
        run.run = round;
        run.ranks = world;
        rows.push_back(run);
    }
    sweep::RunRecord all = sweep::AggregateRun(rows, 0.5);
    all.ranks = world;
    all.file = "t.dat";
    all.point.file = "t.dat";
    all.point.fileSize = rows.front().point.fileSize * world;
    rows.push_back(all);
    return rows;
}

std::vector<sweep::PointResult> PointsOf(const std::vector<sweep::RunRecord>& rows) {
    std::vector<sweep::PointResult> points = sweep::GroupByPoint(sweep::RowsOfPoints(rows));
    sweep::SortPoints(&points);
    return points;
}

}  // namespace

// A CSV read back: each rank's rows join the point whose file they were
// given with the rank's suffix, in rank order, and only the ranks the rows
// name are held; the table made of them is the one of every rank of the
// world, the rank numbers kept.
TEST(SweepRanks, EachRanksRowsJoinTheirPoint) {
    std::vector<sweep::RunRecord> rows;
    for (int64_t round = 1; round <= 3; ++round) {
        for (int64_t page : {int64_t{65536}, int64_t{4096}}) {
            // Rank 1 has no row of the 4k point; ranks come in any order.
            const std::vector<sweep::RunRecord> run =
                RowsOfRun(page, round, page == 4096 ? std::vector<int64_t>{2, 0} : std::vector<int64_t>{2, 1, 0}, 3);
            rows.insert(rows.end(), run.begin(), run.end());
        }
    }
    sweep::RunRecord stranger = RankRun(1, true, 1);  // given another file: no rank of t.dat
    stranger.file = stranger.point.file = sweep::RankFile("u.dat", 1);
    rows.push_back(stranger);
    const std::vector<sweep::PointResult> points = PointsOf(rows);
    ASSERT_EQ(points.size(), 2u);
    ASSERT_EQ(points[0].point.pageSize, 4096);
    const std::vector<std::vector<sweep::RankResult>> ofRanks = sweep::RanksOfPoints(rows, points);
    ASSERT_EQ(ofRanks.size(), 2u);
    const std::vector<std::vector<int64_t>> ranksOf = {{0, 2}, {0, 1, 2}};
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(ofRanks[i].size(), ranksOf[i].size()) << i;
        for (size_t k = 0; k < ofRanks[i].size(); ++k) {
            const sweep::RankResult& rank = ofRanks[i][k];
            EXPECT_EQ(rank.rank, ranksOf[i][k]);
            EXPECT_TRUE(rank.result.point == points[i].point);
            ASSERT_EQ(rank.result.runs.size(), 3u);
            for (size_t r = 0; r < 3; ++r) EXPECT_EQ(rank.result.runs[r].round, static_cast<int64_t>(r) + 1);
            EXPECT_DOUBLE_EQ(rank.result.summary.median, 102.0 + 10.0 * static_cast<double>(rank.rank));
        }
    }
    // The same table as of the ranks held by their places, empty ones too.
    std::vector<std::vector<sweep::PointResult>> everyRank(2, std::vector<sweep::PointResult>(3));
    for (size_t i = 0; i < 2; ++i) {
        for (sweep::PointResult& rank : everyRank[i]) rank.point = points[i].point;
        for (const sweep::RankResult& rank : ofRanks[i]) everyRank[i][static_cast<size_t>(rank.rank)] = rank.result;
    }
    const std::string table = sweep::RanksTable(points, ofRanks, 3, 0, 10);
    EXPECT_EQ(table, sweep::RanksTable(points, everyRank, 0, 10));
    EXPECT_NE(table.find("102.0/112.0/122.0  "), std::string::npos) << table;
    EXPECT_NE(table.find(" 0 (node0)  "), std::string::npos) << table;
    EXPECT_NE(table.find("all: the bytes of all 3 ranks"), std::string::npos) << table;
}

// Rows that claim the largest world the reader takes, of which two ranks
// have rows: what is held is those two, and the table names them by their
// numbers.
TEST(SweepRanks, AClaimedWorldHoldsOnlyTheRanksOfItsRows) {
    constexpr int64_t kWorld = 2147483647;
    std::vector<sweep::RunRecord> rows;
    for (int64_t round = 1; round <= 2; ++round) {
        const std::vector<sweep::RunRecord> run = RowsOfRun(65536, round, {kWorld - 1, 5}, kWorld);
        rows.insert(rows.end(), run.begin(), run.end());
    }
    const std::vector<sweep::PointResult> points = PointsOf(rows);
    ASSERT_EQ(points.size(), 1u);
    const std::vector<std::vector<sweep::RankResult>> ofRanks = sweep::RanksOfPoints(rows, points);
    ASSERT_EQ(ofRanks.size(), 1u);
    ASSERT_EQ(ofRanks[0].size(), 2u);
    EXPECT_EQ(ofRanks[0][0].rank, 5);
    EXPECT_EQ(ofRanks[0][1].rank, kWorld - 1);
    EXPECT_EQ(sweep::SpreadOfRanks(ofRanks[0]).slowest, 5);
    const std::string table = sweep::RanksTable(points, ofRanks, kWorld, 0, 10);
    EXPECT_NE(table.find("5 (node5)"), std::string::npos) << table;
    EXPECT_NE(table.find("all: the bytes of all 2147483647 ranks"), std::string::npos) << table;
}

TEST(SweepRanks, ARanksReportComesBackAsSent) {
    sweep::RankReport sent;
    sent.run = RankRun(2, false, 0);
    sent.run.error = "ERROR: \"quoted\", and a byte \xff that is no UTF-8";
    sent.cutShort = true;
    sent.signal = 15;
    sent.run.latency.span = {1, 2, 1797000000000000003, 1797000000000000004};
    sent.run.note = "the program's output was still held open";
    sweep::RankReport received;
    ASSERT_TRUE(sweep::DecodeRun(sweep::EncodeRun(sent), &received));
    EXPECT_EQ(received.run.host, "node2");
    EXPECT_EQ(received.run.file, "t.dat.r0002");
    EXPECT_EQ(received.run.command, sent.run.command);
    EXPECT_EQ(received.run.note, sent.run.note);
    EXPECT_DOUBLE_EQ(received.run.cacheResidentFraction, 0.25);
    EXPECT_FALSE(received.run.ok);
    EXPECT_EQ(received.run.error.substr(0, 18), "ERROR: \"quoted\", a");
    EXPECT_TRUE(received.cutShort);
    EXPECT_EQ(received.signal, 15);
    EXPECT_EQ(received.run.latency.span.startMonotonicNs, 1);
    EXPECT_EQ(received.run.latency.span.endWallNs, 1797000000000000004);
    for (const char* bad : {"", "{", "[1,2]", "{\"host\":\"x\"}"}) EXPECT_FALSE(sweep::DecodeRun(bad, &received)) << bad;
}
