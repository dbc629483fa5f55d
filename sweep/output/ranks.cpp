#include "output/ranks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <tuple>

#include "output/csv.h"
#include "output/json.h"
#include "output/run_columns.h"
#include "output/storage_notes.h"
#include "stats/statistics.h"
#include "output/table.h"
#include "output/trace_series.h"

namespace sweep {

namespace {


// To the six decimals the CSV keeps, so that it and the JSON agree.
double SixDecimals(double value) { return std::strtod(Decimal(value).c_str(), nullptr); }


}  // namespace

std::string RankFile(const std::string& file, int64_t rank) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".r%04lld", static_cast<long long>(rank));
    return file + suffix;
}

namespace {

constexpr const char* kSpansNote = "spans: from the first start to the last end of the ranks' timed runs";
constexpr const char* kWallSpansNote =
    "spans by wall clock: from the first start to the last end of the ranks' timed runs, the hosts' clock offset in it";

// The time from the first start to the last end of the ranks' timed spans:
// on the monotonic clock when all ranks ran on one host, else on their
// wall clocks; 0 when a rank's span is unknown.
double SpannedSeconds(const std::vector<RunRecord>& ofRanks, bool* byWallClock) {
    *byWallClock = false;
    for (const RunRecord& run : ofRanks) {
        if (run.latency.span.endMonotonicNs <= run.latency.span.startMonotonicNs) return 0;
        *byWallClock = *byWallClock || run.host != ofRanks.front().host;
    }
    int64_t first = 0;
    int64_t last = 0;
    for (size_t k = 0; k < ofRanks.size(); ++k) {
        const TimedSpan& span = ofRanks[k].latency.span;
        const int64_t start = *byWallClock ? span.startWallNs : span.startMonotonicNs;
        const int64_t end = *byWallClock ? span.endWallNs : span.endMonotonicNs;
        first = k == 0 ? start : std::min(first, start);
        last = k == 0 ? end : std::max(last, end);
    }
    return last > first ? static_cast<double>(last - first) / 1e9 : 0;
}

}  // namespace

RunRecord AggregateRun(const std::vector<RunRecord>& ofRanks, double seconds) {
    RunRecord all = ofRanks.front();
    all.rank = kAllRanks;
    all.ranks = static_cast<int64_t>(ofRanks.size());
    all.cacheResidentFraction = -1;  // each rank's row holds its own
    all.command.clear();
    all.trace.clear();
    all.note.clear();  // rank 0's note is in its own row
    // The requests of all ranks together, where every rank has its own.
    std::vector<Latencies> histograms;
    for (const RunRecord& run : ofRanks) {
        if (run.latency.measured && run.latency.histogram.requests > 0) histograms.push_back(run.latency.histogram);
    }
    all.latency = histograms.size() == ofRanks.size() ? LatencyOfHistogram(MergeLatencies(histograms)) : RunLatency();
    all.error.clear();
    all.ok = true;
    all.point.fileSize = 0;
    // The storage's bytes of all ranks, where every rank's are known.
    all.diskReadBytes = 0;
    all.diskWriteBytes = 0;
    for (const RunRecord& run : ofRanks) {
        all.diskReadBytes = all.diskReadBytes < 0 || run.diskReadBytes < 0 ? -1 : all.diskReadBytes + run.diskReadBytes;
        all.diskWriteBytes =
            all.diskWriteBytes < 0 || run.diskWriteBytes < 0 ? -1 : all.diskWriteBytes + run.diskWriteBytes;
    }
    for (const RunRecord& run : ofRanks) {
        all.point.fileSize += run.point.fileSize;
        if (!run.ok && all.ok) {
            all.ok = false;
            all.error = "rank " + std::to_string(run.rank) + ": " + run.error;
        }
    }
    // Where every rank traced its run, the ranks' timed spans say when the
    // storage worked for them all, without the programs' start and end.
    bool byWallClock = false;
    double spanned = all.ok ? SpannedSeconds(ofRanks, &byWallClock) : 0;
    double slowest = 0;
    for (const RunRecord& run : ofRanks) slowest = std::max(slowest, run.elapsedS);
    // Spans that together come to less than one rank's own time cannot be
    // the ranks' runs: the barriers time the row instead. The rank's
    // elapsed time is rounded to the microsecond.
    if (spanned > 0 && spanned + 1e-6 < slowest) spanned = 0;
    if (spanned > 0) {
        seconds = spanned;
        all.note = byWallClock ? kWallSpansNote : kSpansNote;
    }
    all.elapsedS = all.ok ? SixDecimals(seconds) : 0;
    // The window from barrier to barrier holds the program's start and end
    // on every rank, and even the ranks' spans hold how far apart they
    // started: past a share of the slowest rank's own time, the aggregate
    // reads low, and the row says by how much, whichever timed it.
    if (all.ok && slowest > 0 && seconds > slowest * (1 + kWindowShare)) {
        const std::string window =
            "window " + Format("%.1f", (seconds / slowest - 1) * 100) + " % over the slowest rank's own time";
        all.note = all.note.empty() ? window : all.note + "; " + window;
    }
    all.mbPerS =
        all.ok && seconds > 0 ? SixDecimals(static_cast<double>(all.point.fileSize) / (1024.0 * 1024.0) / seconds) : 0;
    return all;
}

Point PointOfRun(const RunRecord& run) {
    Point point = run.point;
    if (run.rank == kAllRanks && run.ranks > 0) point.fileSize /= run.ranks;
    return point;
}

std::vector<RunRecord> RowsOfPoints(std::vector<RunRecord> runs) {
    size_t kept = 0;
    for (RunRecord& run : runs) {
        if (run.ranks > 1 && run.rank != kAllRanks) continue;
        run.point = PointOfRun(run);
        if (&runs[kept] != &run) runs[kept] = std::move(run);
        ++kept;
    }
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(kept), runs.end());
    return runs;
}

std::vector<std::vector<RankResult>> RanksOfPoints(const std::vector<RunRecord>& runs,
                                                   const std::vector<PointResult>& aggregate) {
    std::map<Point, size_t> pointOf;
    for (size_t i = 0; i < aggregate.size(); ++i) pointOf.emplace(aggregate[i].point, i);
    // Each rank's row found at its point by the file it was given, the
    // point's own with the rank's suffix; then sorted by point, rank and
    // place, so that each rank's rows keep their order.
    struct Found {
        size_t point;
        int64_t rank;
        size_t row;
        bool operator<(const Found& other) const {
            return std::tie(point, rank, row) < std::tie(other.point, other.rank, other.row);
        }
    };
    std::vector<Found> found;
    for (size_t row = 0; row < runs.size(); ++row) {
        const RunRecord& run = runs[row];
        if (run.rank < 0) continue;
        const std::string suffix = RankFile(std::string(), run.rank);
        const size_t base = run.file.size() - std::min(suffix.size(), run.file.size());
        if (run.file.compare(base, std::string::npos, suffix) != 0) continue;
        Point point = PointOfRun(run);
        point.file = run.file.substr(0, base);
        const auto at = pointOf.find(point);
        if (at != pointOf.end()) found.push_back({at->second, run.rank, row});
    }
    std::sort(found.begin(), found.end());
    std::vector<std::vector<RankResult>> ofRanks(aggregate.size());
    for (size_t k = 0; k < found.size();) {
        RankResult rank;
        rank.rank = found[k].rank;
        rank.result.point = aggregate[found[k].point].point;
        std::vector<RunRecord> rows;
        const size_t point = found[k].point;
        for (; k < found.size() && found[k].point == point && found[k].rank == rank.rank; ++k) {
            rows.push_back(runs[found[k].row]);
        }
        AddRuns(&rank.result, std::move(rows));
        ofRanks[point].push_back(std::move(rank));
    }
    return ofRanks;
}

namespace {

// A rank's runs of a point where they are held: in a vector of every rank
// (run's own ranks), or of the ranks a CSV names.
struct RankOfPoint {
    int64_t rank;
    const PointResult* result;
};

std::vector<RankOfPoint> RanksOf(const std::vector<PointResult>& ofRanks) {
    std::vector<RankOfPoint> ranks;
    for (size_t rank = 0; rank < ofRanks.size(); ++rank) ranks.push_back({static_cast<int64_t>(rank), &ofRanks[rank]});
    return ranks;
}

std::vector<RankOfPoint> RanksOf(const std::vector<RankResult>& ofRanks) {
    std::vector<RankOfPoint> ranks;
    for (const RankResult& rank : ofRanks) ranks.push_back({rank.rank, &rank.result});
    return ranks;
}

// ofRanks in rank order.
RankSpread SpreadOf(const std::vector<RankOfPoint>& ofRanks) {
    RankSpread spread;
    std::vector<double> medians;
    for (const RankOfPoint& rank : ofRanks) {
        const PointResult& result = *rank.result;
        if (result.summary.count == 0) continue;
        const double median = result.summary.median;
        medians.push_back(median);
        if (spread.slowest < 0 || median < spread.min) {
            spread.min = median;
            spread.slowest = rank.rank;
            spread.slowestHost = result.runs.empty() ? std::string() : result.runs.back().host;
        }
    }
    spread.ranks = medians.size();
    if (medians.empty()) return spread;
    spread.max = *std::max_element(medians.begin(), medians.end());
    spread.median = Median(medians);
    return spread;
}

}  // namespace

RankSpread SpreadOfRanks(const std::vector<PointResult>& ofRanks) { return SpreadOf(RanksOf(ofRanks)); }

RankSpread SpreadOfRanks(const std::vector<RankResult>& ofRanks) { return SpreadOf(RanksOf(ofRanks)); }

namespace {

// "window: read 64m/8k cold: in 5 of 6 runs the time from barrier to
// barrier was up to 14.2 % over the slowest rank's own: ..." for every
// point whose rows of all ranks say so.
std::string WindowNotes(const std::vector<PointResult>& aggregate) {
    const std::string mark = "window ";
    std::string notes;
    for (const PointResult& result : aggregate) {
        int64_t noted = 0;
        int64_t measured = 0;
        int64_t spanned = 0;  // of those noted, timed by the ranks' spans
        double most = 0;
        for (const RunRecord& run : result.runs) {
            if (run.warmup || !run.ok) continue;
            ++measured;
            const size_t at = run.note.find(mark);
            if (at == std::string::npos) continue;
            ++noted;
            spanned += run.note.rfind("spans", 0) == 0 ? 1 : 0;
            most = std::max(most, std::atof(run.note.c_str() + at + mark.size()));
        }
        if (noted == 0) continue;
        notes += "window: " + PointLabel(result.point) + ": in " + std::to_string(noted) + " of " +
                 std::to_string(measured) + " runs the time " +
                 (spanned == noted ? "from the first start to the last end of the ranks' timed runs"
                                   : spanned == 0 ? "from barrier to barrier" : "of the row") +
                 " was up to " + Format("%.1f", most) + " % over the slowest rank's own: its all MB/s reads up to " +
                 Format("%.1f", most / (100 + most) * 100) + " % low (" +
                 (spanned == noted ? "how far apart the ranks started is in it" : "the programs' start and end are in it") +
                 "); longer runs (a larger --filesize) make it fair\n";
    }
    return notes;
}

// What the rows of all ranks were timed by: the barriers, the ranks'
// traces, or each where its row says.
std::string TimedBy(const std::vector<PointResult>& aggregate) {
    size_t rows = 0;
    size_t spans = 0;
    size_t wall = 0;
    for (const PointResult& result : aggregate) {
        for (const RunRecord& run : result.runs) {
            if (!run.ok) continue;
            ++rows;
            // The note may go on with the window's share.
            spans += run.note.rfind(kSpansNote, 0) == 0 ? 1 : 0;
            wall += run.note.rfind(kWallSpansNote, 0) == 0 ? 1 : 0;
        }
    }
    const std::string barriers = "the time from the barrier before each run to the barrier after it, on rank 0's clock";
    if (rows > 0 && spans == rows) {
        return "the time from the first start to the last end of their timed runs, from their traces (one host's "
               "monotonic clock)";
    }
    if (rows > 0 && wall == rows) {
        return "the time from the first start to the last end of their timed runs, from their traces by the hosts' "
               "wall clocks (their offset is in it)";
    }
    if (spans + wall > 0) return barriers + ", or from the ranks' traces where the row's note says so";
    return barriers;
}

// The table of the ranks of ofRanks[i] of each point aggregate[i], of a
// world of ranks.
std::string TableOfRanks(const std::vector<PointResult>& aggregate, const std::vector<std::vector<RankOfPoint>>& ofRanks,
                         int64_t ranks, double untilCi, double maxCv) {
    std::vector<std::string> header = {"workload", "file", "page", "pages", "cache", "runs", "all MB/s", "all IOPS",
                                       "min-max MB/s", "CV %", "rank medians min/median/max", "slowest rank",
                                       "status"};
    std::vector<bool> numeric = {false, true, true, true, false, true, true, true, false, true, false, false, false};
    // The share of a cold point's bytes that all ranks read from storage.
    const bool storage = AnyStorageShare(aggregate);
    if (storage) {
        header.insert(header.end() - 1, "from storage %");
        numeric.insert(numeric.end() - 1, true);
    }
    std::vector<std::vector<std::string>> rows = {header};
    std::string notes;
    for (size_t i = 0; i < aggregate.size(); ++i) {
        const PointResult& result = aggregate[i];
        const Summary& s = result.summary;
        std::vector<std::string> row = PointCells(result);
        if (s.count > 0) {
            row.insert(row.end(), {Format("%.1f", s.median), Format("%.0f", Median(MeasuredRequestRates(result))),
                                   Format("%.1f", s.min) + "-" + Format("%.1f", s.max), CvText(s)});
        } else {
            row.insert(row.end(), {"-", "-", "-", "-"});
        }
        const RankSpread spread = SpreadOf(ofRanks[i]);
        if (spread.ranks > 0) {
            row.push_back(Format("%.1f", spread.min) + "/" + Format("%.1f", spread.median) + "/" +
                          Format("%.1f", spread.max));
            row.push_back(std::to_string(spread.slowest) +
                          (spread.slowestHost.empty() ? std::string() : " (" + spread.slowestHost + ")"));
        } else {
            row.insert(row.end(), {"-", "-"});
        }
        if (storage) row.push_back(StorageCell(result));
        row.push_back(PointStatus(result, untilCi, &notes));
        rows.push_back(row);
    }
    const std::string table = AlignedColumns(rows, numeric);
    notes += NoisyLine(aggregate, maxCv);
    notes += StorageNotes(aggregate);
    notes += WindowNotes(aggregate);
    notes += "all: the bytes of all " + std::to_string(ranks) + " ranks over " + TimedBy(aggregate) +
             "; file: each rank's own; rank medians: of each rank's own MB/s\n";
    return table + notes;
}

}  // namespace

std::string RanksTable(const std::vector<PointResult>& aggregate,
                       const std::vector<std::vector<PointResult>>& ofRanks, double untilCi,
                       double maxCv) {
    std::vector<std::vector<RankOfPoint>> ranksOf;
    size_t ranks = 0;
    for (size_t i = 0; i < aggregate.size(); ++i) {
        ranksOf.push_back(RanksOf(ofRanks[i]));
        ranks = std::max(ranks, ofRanks[i].size());
    }
    return TableOfRanks(aggregate, ranksOf, static_cast<int64_t>(ranks), untilCi, maxCv);
}

std::string RanksTable(const std::vector<PointResult>& aggregate, const std::vector<std::vector<RankResult>>& ofRanks,
                       int64_t ranks, double untilCi, double maxCv) {
    std::vector<std::vector<RankOfPoint>> ranksOf;
    for (size_t i = 0; i < aggregate.size(); ++i) ranksOf.push_back(RanksOf(ofRanks[i]));
    return TableOfRanks(aggregate, ranksOf, ranks, untilCi, maxCv);
}

nlohmann::json RanksJson(const std::vector<PointResult>& ofRanks) {
    nlohmann::json ranks = nlohmann::json::array();
    for (size_t rank = 0; rank < ofRanks.size(); ++rank) {
        const PointResult& result = ofRanks[rank];
        nlohmann::json runs = nlohmann::json::array();
        for (const RunRecord& run : result.runs) runs.push_back(RunJson(run));
        ranks.push_back({{"rank", rank},
                         {"host", result.runs.empty() ? std::string() : result.runs.back().host},
                         {"file", result.runs.empty() ? std::string() : result.runs.back().file},
                         {"status", result.failed ? "failed" : "ok"},
                         {"first_error", result.firstError},
                         {"statistics", SummaryJson(result.summary)},
                         {"runs", runs}});
    }
    return ranks;
}

namespace {

// A run's latency as a rank sends it: the histogram it was read from (the
// percentiles follow from it), and why there is none.
nlohmann::json LatencyMessage(const RunLatency& latency) {
    return {{"measured", latency.measured},
            {"requests", latency.histogram.requests},
            {"min", latency.histogram.minNs},
            {"max", latency.histogram.maxNs},
            {"buckets", BucketsJson(latency.histogram.buckets)},
            {"span",
             {latency.span.startMonotonicNs, latency.span.endMonotonicNs, latency.span.startWallNs,
              latency.span.endWallNs}},
            {"problem", latency.problem}};
}

RunLatency LatencyOfMessage(const nlohmann::json& json) {
    Latencies histogram;
    histogram.requests = json.at("requests").get<uint64_t>();
    histogram.minNs = json.at("min").get<uint64_t>();
    histogram.maxNs = json.at("max").get<uint64_t>();
    std::string reason;
    if (!ReadBuckets(json.at("buckets"), &histogram.buckets, &reason)) throw std::invalid_argument(reason);
    RunLatency latency = json.at("measured").get<bool>() ? LatencyOfHistogram(histogram) : RunLatency();
    latency.problem = json.at("problem").get<std::string>();
    const nlohmann::json& span = json.at("span");
    latency.span = {span.at(0).get<int64_t>(), span.at(1).get<int64_t>(), span.at(2).get<int64_t>(),
                    span.at(3).get<int64_t>()};
    return latency;
}

}  // namespace

std::string EncodeRun(const RankReport& report) {
    nlohmann::json json = MessageColumns(report.run);
    json["latency"] = LatencyMessage(report.run.latency);
    json["cut_short"] = report.cutShort;
    json["signal"] = report.signal;
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool DecodeRun(const std::string& text, RankReport* report) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !ReadMessageColumns(json, &report->run)) return false;
    try {
        report->cutShort = json.at("cut_short").get<bool>();
        report->signal = json.at("signal").get<int>();
        report->run.latency = LatencyOfMessage(json.at("latency"));
    } catch (const nlohmann::json::exception&) {
        return false;
    } catch (const std::invalid_argument&) {
        return false;
    }
    return true;
}

}  // namespace sweep
