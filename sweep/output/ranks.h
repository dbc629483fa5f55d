// A sweep of many ranks: each rank's test file, the row that adds up a run
// of all of them, the spread of the ranks' medians, and the messages ranks
// send the leading rank.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plan/plan.h"
#include "output/results.h"

namespace sweep {

// The test file of a rank: FILE.r0003.
std::string RankFile(const std::string& file, int64_t rank);

// The row of rank kAllRanks for one run that every rank made together:
// the bytes all of them moved (file_size), over seconds, the time from the
// barrier before the run to the barrier after it; or, where every rank
// traced its run, over the time from the first start to the last end of
// their timed spans (on one host's monotonic clock, else on the hosts'
// wall clocks), the row's note saying which. Failed when any rank's run
// failed, with the first such rank's error. ofRanks are the ranks' rows in
// rank order, for the same point, round and run.
RunRecord AggregateRun(const std::vector<RunRecord>& ofRanks, double seconds);

// The share by which the window of the row of all ranks (from barrier to
// barrier, or the ranks' spans) may exceed the slowest rank's own time
// before the row notes it.
constexpr double kWindowShare = 0.05;

// The point of the plan a row stands for: a row of all ranks holds their
// bytes together, a rank's row its own.
Point PointOfRun(const RunRecord& run);

// The rows that stand for the sweep's points, for what reads a CSV back
// (the chart, the comparison): every row of a world of one, and of a world
// of many the rows of all ranks, each at its point (PointOfRun); each rank's
// own rows are left out.
std::vector<RunRecord> RowsOfPoints(std::vector<RunRecord> runs);

// One rank's own runs of a point. A CSV read back may name a few ranks of
// a world it claims is large: only the ranks its rows name are held.
struct RankResult {
    int64_t rank = 0;
    PointResult result;
};

// Each rank's own runs of each point of aggregate (the points of the rows
// of all ranks, as RowsOfPoints makes them), from runs, every row of a
// sweep: per point, the ranks that have rows of it, in rank order, each
// with its rows in the order given. A rank's row belongs to the point
// whose file it was given as RankFile of the point's file. Time and memory
// follow the rows, whatever number of ranks they claim.
std::vector<std::vector<RankResult>> RanksOfPoints(const std::vector<RunRecord>& runs,
                                                   const std::vector<PointResult>& aggregate);

// How the ranks' medians spread over one point.
struct RankSpread {
    size_t ranks = 0;  // the ranks with a median: those with a measured run that succeeded
    double min = 0;
    double median = 0;
    double max = 0;
    int64_t slowest = -1;  // the rank with the lowest median
    std::string slowestHost;
};

// ofRanks: each rank's runs of one point, in rank order (the vector's
// place is the rank); or those of the ranks that have runs, with their
// ranks, in rank order.
RankSpread SpreadOfRanks(const std::vector<PointResult>& ofRanks);
RankSpread SpreadOfRanks(const std::vector<RankResult>& ofRanks);

// The table of a sweep of many ranks: per point the aggregate's median and
// spread, and the ranks' medians' minimum, median and maximum with the
// slowest rank and its host; then the notes of failed, unsettled and noisy
// points. ofRanks[i]: the ranks' runs of aggregate[i], every rank of the
// world in rank order; or, with the world's number of ranks given, those
// RanksOfPoints found.
std::string RanksTable(const std::vector<PointResult>& aggregate,
                       const std::vector<std::vector<PointResult>>& ofRanks, double untilCi,
                       double maxCv);
std::string RanksTable(const std::vector<PointResult>& aggregate, const std::vector<std::vector<RankResult>>& ofRanks,
                       int64_t ranks, double untilCi, double maxCv);

// Each rank of one point in the JSON: its number, host, file, statistics
// and runs.
nlohmann::json RanksJson(const std::vector<PointResult>& ofRanks);

// What a rank tells the leading rank about a run it made: its row (the
// fields it knows: when, where, how it went), whether an interruption cut
// the run short, and the signal that interrupted the rank (0 for none).
struct RankReport {
    RunRecord run;
    bool cutShort = false;
    int signal = 0;
};
std::string EncodeRun(const RankReport& report);
bool DecodeRun(const std::string& text, RankReport* report);

}  // namespace sweep
