/*
 * Turns a finished race over grid points into the console answer, the progress line, the JSON
 * search and winner objects and the chart's roles. Index i in race.candidates and index i in
 * results are the same point, so a candidate's race record and its runs are read side by side.
 * MetricSummary recomputes the race's metric from a point's runs, while MB/s always comes from the
 * stored summary. AnswerText chooses WinnerText or UndecidedText by race.decided. BestJson starts
 * from the sweep's own JSON and adds a race entry per point, then the search and winner objects
 * from AnswerJson.
 */
#include "commands/best_answer.h"

#include <algorithm>
#include <cmath>

#include "output/progress.h"
#include "output/table.h"
#include "stats/race_decisions.h"

namespace sweep {

namespace {

// The undecided the console lists, best median first; the JSON has all.
constexpr size_t kUndecidedShown = 10;

// The summary of the runs by the race's metric: MB/s, requests per second
// or a latency percentile in µs.
Summary MetricSummary(const PointResult& result, const std::string& metric) {
    // iops and latency metrics are summarized afresh from the runs on each call. Any other name
    // falls back to the stored MB/s summary.
    if (metric == "iops") return Summarize(MeasuredRequestRates(result));
    if (IsLatencyMetric(metric)) return Summarize(MeasuredLatencies(result, LatencyOfMetric(metric)));
    return result.summary;
}

// "812.4 MB/s, 96.8% CI 790.1-830.2, 6 runs": the interval's own level,
// never rounded up, as the JSON's ci_level gives it. By another metric,
// that metric's median and interval, then the MB/s: "p99 12.3 us, 96.8% CI
// 11.9-13.0, 6 runs, 812.4 MB/s", "3200 IOPS, ... , 12.5 MB/s".
std::string MedianText(const PointResult& result, const std::string& metric) {
    const Summary s = MetricSummary(result, metric);
    const bool latency = IsLatencyMetric(metric);
    // With no measured value for the metric the median shows as a dash, and the MB/s is still
    // appended for every metric, e.g. "p99 -, 812.4 MB/s" or "-, 812.4 MB/s".
    if (s.count == 0) return (latency ? metric + " -" : std::string("-")) + Format(", %.1f MB/s", result.summary.median);
    // IOPS print as whole numbers; MB/s and microseconds print with one decimal.
    const char* number = metric == "iops" ? "%.0f" : "%.1f";
    std::string text = (latency ? metric + " " : std::string()) + Format(number, s.median) +
                       (metric == "iops" ? " IOPS" : latency ? " us" : " MB/s");
    // A single run has no interval, so only the run count follows its median.
    if (s.count > 1) {
        text += ", " + LevelText(s.ciLevel) + " CI " + Format(number, s.ciLow) + "-" + Format(number, s.ciHigh);
    }
    text += ", " + std::to_string(s.count) + (s.count == 1 ? " run" : " runs");
    // For mbps the text already shows MB/s; every other metric appends the stored MB/s median.
    return metric == "mbps" ? text : text + Format(", %.1f MB/s", result.summary.median);
}

// A point by the MB/s of its runs, and where the race weighed another
// metric, that metric's median and interval beside: "median_iops" and
// "iops_ci_low", or "median_p99_us" and "p99_ci_low_us".
nlohmann::json PointSummaryJson(const PointResult& result, const std::string& metric) {
    const Summary& s = result.summary;
    nlohmann::json json = {{"workload", result.point.workload},
            {"page_size", result.point.pageSize},
            {"pages_per_request", result.point.pagesPerRequest},
            {"file_size", result.point.fileSize},
            {"cache", result.point.cache},
            {"memory_per_request", MemoryOfRequest(result.point)},
            {"median_mb_per_s", s.median},
            {"ci_low", s.ciLow},
            {"ci_high", s.ciHigh},
            {"ci_level", s.ciLevel},
            {"runs", s.count}};
    // For mbps the fields above are already the metric's own, so nothing is added.
    if (metric == "mbps") return json;
    const Summary m = MetricSummary(result, metric);
    // Only latency keys carry "_us": iops gives "median_iops" and "iops_ci_low", while p99 gives
    // "median_p99_us" and "p99_ci_low_us". The ci_level key has no suffix either way.
    const std::string suffix = metric == "iops" ? "" : "_us";
    // An empty summary writes null rather than 0, so a point with no measured latency never reads
    // as 0 µs.
    const auto value = [&](double number) { return m.count == 0 ? nlohmann::json(nullptr) : nlohmann::json(number); };
    json["median_" + metric + suffix] = value(m.median);
    json[metric + "_ci_low" + suffix] = value(m.ciLow);
    json[metric + "_ci_high" + suffix] = value(m.ciHigh);
    json[metric + "_ci_level"] = value(m.ciLevel);
    return json;
}

// Why the race left these undecided, as far as the runs show it: the best
// has too few runs for an answer, or the intervals of the medians overlap,
// or some are set apart and the others not.
std::string WhyUndecided(const RaceOutcome& race, const std::vector<PointResult>& results) {
    // Takes undecided.front() as the best, so undecided must be non-empty and ordered best first.
    const Summary& best = results[race.undecided.front()].summary;
    // Checked first: the interval test below is reached only when the best has at least
    // kRunsOfAWinner runs.
    if (best.count < kRunsOfAWinner) {
        return "the best has " + std::to_string(best.count) + (best.count == 1 ? " run" : " runs") + ", and " +
               std::to_string(kRunsOfAWinner) + " are the fewest whose median has a 90% interval";
    }
    for (size_t i : race.undecided) {
        const Summary& s = results[i].summary;
        // Disjoint intervals, e.g. a best of 790-830 against another of 700-780, set a point apart
        // because 780 < 790.
        if (s.ciHigh < best.ciLow || s.ciLow > best.ciHigh) {
            return "the intervals set some of these apart from the best, but the race showed none of them slower or "
                   "equal";
        }
    }
    return "the runs cannot tell these apart";
}

// "undecided among 3 within 4.2%:" and the candidates, best median first.
std::string UndecidedText(const RaceOutcome& race, const std::vector<PointResult>& results, const std::string& metric) {
    // These medians are the race's values, best first, so best / last - 1 is the spread. For
    // medians of 812 and 779 that is 812 / 779 - 1 ≈ 4.2%.
    const double best = race.candidates[race.undecided.front()].median;
    const double last = race.candidates[race.undecided.back()].median;
    std::string text = race.undecided.size() == 1 ? std::string("undecided:")
                                                  : "undecided among " + std::to_string(race.undecided.size()) +
                                                        " within " + Format("%.1f%%", (best / last - 1) * 100) + ":";
    // At most kUndecidedShown lines: with 14 undecided, 10 are listed and then "and 4 more".
    for (size_t k = 0; k < race.undecided.size() && k < kUndecidedShown; ++k) {
        text += "\n  " + CandidateLine(results[race.undecided[k]].point) + ": " +
                MedianText(results[race.undecided[k]], metric);
    }
    if (race.undecided.size() > kUndecidedShown) {
        text += "\n  and " + std::to_string(race.undecided.size() - kUndecidedShown) + " more (all in the JSON)";
    }
    size_t notRun = 0;
    // A candidate that neither failed nor was dropped, and has no samples, counts as never run.
    for (const CandidateRecord& c : race.candidates) notRun += !c.failed && !c.dropped && c.samples.empty() ? 1 : 0;
    if (notRun > 0) text += "\n  and " + std::to_string(notRun) + " not run";
    return text + "\n" + WhyUndecided(race, results) + ": give the search more runs (--max-runs) or time\n";
}

// "winner: ..." and its equals, or the undecided.
std::string WinnerText(const RaceOutcome& race, const std::vector<PointResult>& results, double tolerance,
                       const std::string& metric) {
    if (!race.decided) return UndecidedText(race, results, metric);
    const PointResult& winner = results[race.winner];
    std::string text = "winner: " + CandidateLine(winner.point) + ": " + MedianText(winner, metric) + "\n";
    if (!race.equals.empty()) {
        // tolerance is a fraction, so 0.05 prints through %g as "5".
        text += "equal within " + Format("%g", tolerance * 100) + "%, using as much memory or more:";
        for (size_t i : race.equals) {
            text += "\n  " + CandidateLine(results[i].point) + ": " + MedianText(results[i], metric);
        }
        text += "\n";
    }
    if (race.runnerUp != RaceOutcome::kNone) {
        // Race values of a latency metric are 1e6 / µs, so winner/runner-up of those values equals
        // runner-up µs over winner µs. With 10 µs against 12 µs the values are 100000 and 83333,
        // and the ratio is 1.200.
        text += "runner-up: " + PointLabel(results[race.runnerUp].point) + ": " + MedianText(results[race.runnerUp], metric) +
                (IsLatencyMetric(metric) ? "; runner-up/winner " + metric + " " : "; winner/runner-up ") +
                Format("%.3f", race.ratio) + "\n";
    }
    return text;
}

nlohmann::json AnswerJson(const RaceOutcome& race, const std::vector<PointResult>& results, const BestOptions& o,
                          int64_t maxRuns) {
    nlohmann::json search = {{"initial_runs", o.initialRuns},
                             {"confidence", o.confidencePercent / 100},
                             {"tolerance", o.tolerancePercent / 100},
                             {"max_runs", maxRuns},
                             {"stop_reason", StopReasonKey(race.reason)},
                             {"stop_reason_text", StopReasonText(race.reason)},
                             {"rounds", race.rounds},
                             {"runs_spent", race.runs},
                             {"seconds_spent", race.seconds},
                             {"grid_runs", race.gridRuns},
                             {"grid_seconds", race.gridSeconds},
                             {"noise_log_sd", race.noiseDegrees > 0 ? nlohmann::json(race.noise) : nlohmann::json(nullptr)},
                             {"noise_degrees_of_freedom", race.noiseDegrees},
                             {"metric", NameOf(o.metric)}};
    // Null when no time limit was given, since 0 means none.
    search["max_time_s"] = o.maxTimeS > 0 ? nlohmann::json(o.maxTimeS) : nlohmann::json(nullptr);
    nlohmann::json winner = nullptr;
    // A winner object exists whenever the race named one, decided or not; its decided and
    // undecided_among fields tell which case applies.
    if (race.winner != RaceOutcome::kNone) {
        winner = PointSummaryJson(results[race.winner], NameOf(o.metric));
        winner["stop_reason"] = StopReasonKey(race.reason);
        winner["runs_spent"] = race.runs;
        winner["seconds_spent"] = race.seconds;
        winner["runner_up"] = nullptr;
        if (race.runnerUp != RaceOutcome::kNone) {
            winner["runner_up"] = PointSummaryJson(results[race.runnerUp], NameOf(o.metric));
            winner["ratio_to_runner_up"] = race.ratio;
        }
        nlohmann::json equals = nlohmann::json::array();
        for (size_t i : race.equals) equals.push_back(PointSummaryJson(results[i], NameOf(o.metric)));
        winner["equal_within_tolerance"] = equals;
        winner["decided"] = race.decided;
        nlohmann::json undecided = nlohmann::json::array();
        for (size_t i : race.undecided) undecided.push_back(PointSummaryJson(results[i], NameOf(o.metric)));
        winner["undecided_among"] = undecided;
    }
    return {{"search", search}, {"winner", winner}};
}

// What became of each candidate in the race.
std::string RaceStatus(const RaceOutcome& race, size_t i) {
    const CandidateRecord& c = race.candidates[i];
    // The winner and equal statuses count only in a decided race. In an undecided race the winner
    // index falls through to "undecided" when it is listed there.
    if (i == race.winner && race.decided) return "winner";
    if (c.failed) return "failed";
    if (c.dropped) return "dropped";
    for (size_t e : race.equals) {
        if (e == i && race.decided) return "equal";
    }
    if (std::find(race.undecided.begin(), race.undecided.end(), i) != race.undecided.end()) return "undecided";
    // "left" is a candidate with runs that ended up in none of the cases above.
    return c.runs == 0 ? "not run" : "left";
}

}  // namespace

int64_t MemoryOfRequest(const Point& point) { return RequestBytes(point); }

std::string CandidateLine(const Point& point) {
    return PointLabel(point) + " (" + ByteText(static_cast<double>(MemoryOfRequest(point))) + " a request)";
}

std::string ProgressText(const RaceProgress& p, const std::vector<PointResult>& results, double elapsedS,
                         const std::string& metric) {
    // E.g. "round 2, run 5/12: 7 left, leader ..., 40 runs, ... elapsed".
    std::string line = "round " + std::to_string(p.round) + ", run " + std::to_string(p.point) + "/" +
                       std::to_string(p.roundPoints) + ": " + std::to_string(p.left) + " left";
    if (p.haveLeader) {
        line += ", leader " + PointLabel(results[p.leader].point) +
                (metric == "iops"           ? Format(" %.0f IOPS", p.leaderMedian)
                 : IsLatencyMetric(metric) ? " " + metric + Format(" %.1f us", 1e6 / p.leaderMedian)
                                            : Format(" %.1f MB/s", p.leaderMedian));
    }
    return line + ", " + std::to_string(p.runs) + " runs, " + ClockText(elapsedS) + " elapsed";
}

std::string AnswerText(const RaceOutcome& race, const std::vector<PointResult>& results, const RaceOptions& options,
                       double elapsedS, const std::string& metric) {
    std::string text = "stopped: " + StopReasonText(race.reason) + ", after " + std::to_string(race.runs) +
                       (race.runs == 1 ? " run in " : " runs in ") + std::to_string(race.rounds) +
                       (race.rounds == 1 ? " round, " : " rounds, ") + ClockText(elapsedS) + "\n";
    // The race names no winner only when no candidate has a run that succeeded, so the rest of the
    // answer is skipped.
    if (race.winner == RaceOutcome::kNone) return text + "no answer: no candidate has a run that succeeded\n";
    text += WinnerText(race, results, options.tolerance, metric);
    text += "spent: " + std::to_string(race.runs) + " runs, " + ClockText(race.seconds) + " of runs; the full grid of " +
            std::to_string(results.size()) + " points with " + std::to_string(options.gridRunsPerPoint) +
            " runs each (run's default): " + std::to_string(race.gridRuns) + " runs, about " +
            ClockText(race.gridSeconds);
    // Guarded against a zero grid estimate. For example, 120 s of runs against a 600 s grid prints
    // 20%.
    if (race.gridSeconds > 0) text += Format(" (the search took %.0f%% of its time)", race.seconds / race.gridSeconds * 100);
    text += "\n";
    if (race.noiseDegrees > 0) {
        // noise is a log standard deviation, and expm1 turns it into a relative spread: 0.05
        // prints as 5.1%.
        text += "noise of one run: " + Format("%.1f%%", std::expm1(race.noise) * 100) + " (from " +
                std::to_string(race.noiseDegrees) + " repeated runs)\n";
    }
    return text;
}

nlohmann::json BestJson(const SweepContext& context, const std::vector<PointResult>& results,
                        const RaceOutcome& outcome, const BestOptions& options, int64_t maxRuns) {
    // Extends run's JSON in place; json["points"][i] and outcome.candidates[i] must describe the
    // same point as results[i].
    nlohmann::json json = SweepToJson(context, results);
    json["plan"]["subcommand"] = "best";
    for (size_t i = 0; i < results.size(); ++i) {
        const CandidateRecord& c = outcome.candidates[i];
        nlohmann::json entry = {{"status", RaceStatus(outcome, i)}};
        entry["dropped_in_round"] = c.dropped ? nlohmann::json(c.droppedInRound) : nlohmann::json(nullptr);
        entry["dropped_by"] = c.dropped ? nlohmann::json(c.droppedBy) : nlohmann::json(nullptr);
        json["points"][i]["race"] = entry;
    }
    const nlohmann::json answer = AnswerJson(outcome, results, options, maxRuns);
    json["search"] = answer["search"];
    json["winner"] = answer["winner"];
    return json;
}

ChartStyle ChartOfRace(const RaceOutcome& race, const std::vector<PointResult>& results) {
    ChartStyle style;
    // Bounded by both sizes, so a shorter candidate list leaves the remaining points without a
    // mark.
    for (size_t i = 0; i < results.size() && i < race.candidates.size(); ++i) {
        const CandidateRecord& candidate = race.candidates[i];
        // Later assignments override earlier ones: dropped over failed, equal over both, and
        // winner last of all.
        RaceMark mark{results[i].point, RaceRole::Undecided, candidate.droppedInRound, candidate.droppedBy};
        if (candidate.failed) mark.role = RaceRole::Failed;
        if (candidate.dropped) mark.role = RaceRole::Dropped;
        if (race.decided && std::find(race.equals.begin(), race.equals.end(), i) != race.equals.end()) {
            mark.role = RaceRole::Equal;
        }
        if (i == race.winner && race.decided) mark.role = RaceRole::Winner;
        style.race.push_back(mark);
    }
    return style;
}

}  // namespace sweep
