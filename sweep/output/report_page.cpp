/*
 * Builds a report page's content from a sweep's rows and its JSON. ReportOf reduces the rows to
 * one per point, groups and sorts them into point results, and judges each point's spread to mark
 * noisy or unsettled points. From these it draws the charts, builds the variant verdicts and the
 * comparisons with other sweeps, and derives the answer sentence, the console's notes and the
 * provenance. All JSON is read through Member, TextOf and NumberOf, so a missing or mistyped value
 * gives a fallback instead of throwing. TracesToDraw separately reads the trace of the run nearest
 * each point's median.
 */
#include "output/report_page.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "output/chart.h"
#include "output/comparison.h"
#include "output/point_results.h"
#include "output/ranks.h"
#include "output/table.h"
#include "plan/options.h"

namespace sweep {

namespace {

// A member of a JSON object read without trusting the file: a value of
// another type, or none, gives the fallback.
const nlohmann::json& Member(const nlohmann::json& json, const std::string& name) {
    // A static null outlives every call, so a missing member can still be returned by reference.
    // Both a non-object and an absent name return it, which lets callers chain Member on any JSON.
    static const nlohmann::json kNull;
    if (!json.is_object()) return kNull;
    const auto found = json.find(name);
    return found == json.end() ? kNull : *found;
}

std::string TextOf(const nlohmann::json& json, const std::string& fallback = std::string()) {
    if (json.is_string()) return json.get<std::string>();
    // Unsigned is tested before signed because nlohmann counts both as integers, and reading a
    // large unsigned value as int64_t would change it. Floats and other types give the fallback.
    if (json.is_number_unsigned()) return std::to_string(json.get<uint64_t>());
    if (json.is_number_integer()) return std::to_string(json.get<int64_t>());
    return fallback;
}

double NumberOf(const nlohmann::json& json, double fallback) {
    return json.is_number() ? json.get<double>() : fallback;
}

// A point as the sweep's JSON gives it (best's entries name no file or
// program).
Point PointOfJson(const nlohmann::json& entry) {
    Point point;
    point.workload = TextOf(Member(entry, "workload"));
    // A missing or non-numeric field becomes 0, and a fractional number is truncated toward zero
    // by the cast.
    point.pageSize = static_cast<int64_t>(NumberOf(Member(entry, "page_size"), 0));
    point.pagesPerRequest = static_cast<int64_t>(NumberOf(Member(entry, "pages_per_request"), 0));
    point.fileSize = static_cast<int64_t>(NumberOf(Member(entry, "file_size"), 0));
    point.cache = TextOf(Member(entry, "cache"));
    point.file = TextOf(Member(entry, "file"));
    point.program = TextOf(Member(entry, "program"));
    return point;
}

// "read, random-read; 4k..64k; cold; file 256 MiB".
std::string TitleOf(const std::vector<PointResult>& results) {
    DistinctValues<std::string> workloads;
    std::set<int64_t> pages;
    DistinctValues<std::string> caches;
    std::set<int64_t> sizes;
    for (const PointResult& result : results) {
        workloads.Add(result.point.workload);
        pages.insert(result.point.pageSize);
        // Points without a cache state add nothing, so the title leaves out the cache part when no
        // point has one.
        if (result.point.cache != kNoCache) caches.Add(result.point.cache);
        sizes.insert(result.point.fileSize);
    }
    // pages and sizes are empty only when results is, so this check keeps the begin() below from
    // ever reaching an empty set.
    if (results.empty()) return "no runs";
    std::string title = JoinTexts(workloads.Values()) + "; page " + FormatSize(*pages.begin());
    // With several page sizes the title shows the smallest and the largest joined by "..", and
    // file sizes get the same treatment below.
    if (pages.size() > 1) title += ".." + FormatSize(*pages.rbegin());
    if (!caches.Values().empty()) title += "; " + JoinTexts(caches.Values());
    title += "; file " + FormatSize(*sizes.begin());
    if (sizes.size() > 1) title += ".." + FormatSize(*sizes.rbegin());
    return title;
}

// The chart's marks of best's race, from the JSON best wrote of it;
// results in the order of PointBefore.
std::vector<RaceMark> RaceMarksOf(const nlohmann::json& json, const std::vector<PointResult>& results) {
    std::vector<RaceMark> marks;
    const nlohmann::json& points = Member(json, "points");
    // A JSON without a points array gives no marks, and entries without a race object are skipped.
    if (!points.is_array()) return marks;
    for (const nlohmann::json& entry : points) {
        const nlohmann::json& race = Member(entry, "race");
        if (!race.is_object()) continue;
        const Point point = PointOfJson(entry);
        // results must be sorted by PointBefore for this binary search. lower_bound gives the
        // first result not before point, and the equality test below drops entries that match no
        // measured point.
        const auto same = std::lower_bound(results.begin(), results.end(), point,
                                           [](const PointResult& r, const Point& p) { return PointBefore(r.point, p); });
        if (same == results.end() || !(same->point == point)) continue;
        const std::string status = TextOf(Member(race, "status"));
        // Each mark starts as Undecided in round 0, and a status other than the four named leaves
        // it so.
        RaceMark mark{same->point, RaceRole::Undecided, 0, TextOf(Member(race, "dropped_by"))};
        if (status == "winner") mark.role = RaceRole::Winner;
        if (status == "equal") mark.role = RaceRole::Equal;
        if (status == "dropped") mark.role = RaceRole::Dropped;
        if (status == "failed") mark.role = RaceRole::Failed;
        mark.droppedInRound = static_cast<int64_t>(NumberOf(Member(race, "dropped_in_round"), 0));
        marks.push_back(mark);
    }
    return marks;
}

// The chart of rows by one metric, with the style of the points, or an
// empty text when the rows do not hold that metric.
std::string MetricChart(const std::vector<RunRecord>& rows, const std::string& metric, ChartStyle style) {
    std::vector<RunRecord> runs;
    std::string error;
    // RunsOfMetric fails when the rows lack the metric, and the empty text then tells ChartsOf to
    // leave that chart out.
    if (!RunsOfMetric(rows, metric, std::string(), &runs, &error)) return std::string();
    style.unit = MetricUnit(metric);
    return ChartSvg(std::move(runs), style);
}

bool AnyLatency(const std::vector<RunRecord>& rows) {
    for (const RunRecord& run : rows) {
        // Only runs that succeeded, were measured and timed their requests count, so warmups alone
        // never add latency charts.
        if (run.ok && !run.warmup && run.latency.measured) return true;
    }
    return false;
}

bool AnyHeatMap(const std::vector<PointResult>& results) {
    std::map<std::string, std::set<int64_t>> counts;
    for (const PointResult& result : results) {
        // A heat map needs at least two request sizes in one workload. For example, read at 1 and
        // 4 pages per request gives true, while each workload at a single size gives false.
        if (result.point.pagesPerRequest > 0) counts[result.point.workload].insert(result.point.pagesPerRequest);
    }
    for (const auto& entry : counts) {
        if (entry.second.size() > 1) return true;
    }
    return false;
}

std::vector<ReportChart> ChartsOf(const std::vector<RunRecord>& rows, const std::vector<PointResult>& results,
                                  const std::vector<TraceSeries>& traces, ChartStyle style) {
    std::vector<ReportChart> charts;
    style.latencyPanel = false;  // the page draws p50 and p99 each on its own
    charts.push_back({std::string("MB/s by page size: the median of each point's runs (marker), its interval (thick "
                                  "bar) and all its runs (whisker); hollow markers are noisy or unsettled.") +
                          (AnyHeatMap(results) ? " The heat maps set page size against pages per request for "
                                                 "scatter and gather."
                                               : ""),
                      ChartSvg(rows, style)});
    charts.push_back({"Requests per second (IOPS) by page size, drawn as the MB/s above: more bytes a second can "
                      "be fewer requests.",
                      MetricChart(rows, "iops", style)});
    if (AnyLatency(rows)) {
        ChartStyle latency = style;
        latency.heatMaps = false;
        // p50 and p99 each get a chart only where MetricChart drew one, with heat maps turned off
        // for them.
        for (const char* metric : {"p50", "p99"}) {
            const std::string svg = MetricChart(rows, metric, latency);
            if (!svg.empty()) {
                charts.push_back({std::string("The ") + metric + " latency of requests by page size, in "
                                  "microseconds: each run's " + metric + ", their median and its interval; lower is "
                                  "better.",
                                  svg});
            }
        }
    }
    // Trace charts come only when some trace was read, and they follow the MB/s, IOPS and latency
    // charts.
    if (!traces.empty()) {
        charts.push_back({"Latency by percentile of the requests of one kept run of each point (the run nearest the "
                          "point's median).",
                          LatencySvg(traces)});
        charts.push_back({"MB/s over each such run's time, from the same traces: a throughput that falls off during "
                          "a run shows here.",
                          OverTimeSvg(traces, YScale::Auto)});
    }
    return charts;
}

// The variants a sweep measured side by side that compare --by sets against
// each other: the file, the program and the cache state, where it has more
// than one.
std::vector<ReportVerdicts> VariantVerdicts(const std::vector<RunRecord>& rows, const std::string& name) {
    std::vector<ReportVerdicts> verdicts;
    for (Setting setting : {Setting::File, Setting::Program, Setting::Cache}) {
        auto valueOf = [setting](const RunRecord& run) -> const std::string& {
            const Point& p = run.point;
            return setting == Setting::File ? p.file : setting == Setting::Program ? p.program : p.cache;
        };
        // A setting counts only where some row differs from the first. With no rows, any_of is
        // false and the front is never read.
        const bool several = std::any_of(rows.begin(), rows.end(),
                                         [&](const RunRecord& run) { return valueOf(run) != valueOf(rows.front()); });
        if (!several) continue;
        ReportVerdicts v;
        v.heading = std::string("compare --by ") + NameOf(setting);
        std::string error;
        // A comparison that fails, or that finds no point to compare, is dropped without a
        // heading.
        if (!CompareBy(rows, NameOf(setting), std::string(), CompareSettings(), &v.comparison, &error)) continue;
        if (v.comparison.points.empty()) continue;
        v.nameA = name;
        verdicts.push_back(v);
    }
    return verdicts;
}

// The lines the console printed under the table of the sweep: of a world
// of many ranks those of the ranks' table.
std::vector<std::string> NotesOf(const std::vector<RunRecord>& runs, const std::vector<PointResult>& results,
                                 double untilCi, double maxCv) {
    // For a world of one the notes come from the results table, and with more ranks the ranks'
    // table's notes replace them.
    std::string text = ResultsTableCells(results, untilCi, maxCv).notes;
    int64_t ranks = 1;
    // The world's size is the largest number of ranks any row claims, and never less than 1.
    for (const RunRecord& run : runs) ranks = std::max(ranks, run.ranks);
    if (ranks > 1) {
        // Each rank's own runs of each point, as the sweep kept them: the
        // ranks the rows name, however many the rows say ran.
        const std::string table = RanksTable(results, RanksOfPoints(runs, results), ranks, untilCi, maxCv);
        // The table's heading and its row per point come first.
        size_t start = 0;
        // Skips results.size() + 1 lines, the heading and one row per point, by finding that many
        // newlines. If the table has fewer lines, the notes are empty.
        for (size_t line = 0; line < results.size() + 1 && start != std::string::npos; ++line) {
            start = table.find('\n', start);
            if (start != std::string::npos) ++start;
        }
        text = start == std::string::npos ? std::string() : table.substr(start);
    }
    std::vector<std::string> notes;
    std::stringstream lines(text);
    // Empty lines are dropped, so each note is one line with text.
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) notes.push_back(line);
    }
    return notes;
}

ReportProvenance ProvenanceOf(const ReportSources& sources, const std::vector<RunRecord>& rows) {
    ReportProvenance p;
    const RunsDescription about = DescribeRuns(rows);
    const nlohmann::json& plan = Member(sources.json, "plan");
    p.sweepVersion = sources.sweepVersion;
    p.program = TextOf(Member(plan, "program"));
    const nlohmann::json& line = Member(plan, "command_line");
    if (line.is_array()) {
        for (const nlohmann::json& word : line) p.commandLine.push_back(TextOf(word));
    }
    p.seed = TextOf(Member(plan, "seed"));
    // With no seed in the plan, the first row with a non-empty seed gives it.
    for (size_t i = 0; p.seed.empty() && i < rows.size(); ++i) p.seed = rows[i].seed;
    p.hosts = about.hosts;
    p.oses = about.oses;
    p.filesystems = about.filesystems;
    p.firstUtc = about.firstUtc;
    p.lastUtc = about.lastUtc;
    p.writtenUtc = sources.writtenUtc;
    p.sources = sources.files;
    if (!p.commandLine.empty()) {
        p.repeat = p.commandLine;
        // The seed given in either spelling, "--seed 7" or "--seed=7".
        const bool seedGiven = std::any_of(p.repeat.begin(), p.repeat.end(), [](const std::string& word) {
            return word == "--seed" || word.rfind("--seed=", 0) == 0;
        });
        // The seed is appended only when the command line gave none in either spelling, so running
        // the repeat command reuses the sweep's seed.
        if (!seedGiven && !p.seed.empty()) {
            p.repeat.insert(p.repeat.end(), {"--seed", p.seed});
        }
    }
    return p;
}

std::string ValueText(double value, const std::string& metric) {
    const std::string unit = MetricUnit(metric);
    // IOPS prints with no decimals and other metrics with one, so 1234.56 as iops gives 1235
    // followed by the unit.
    return (metric == "iops" ? Format("%.0f", value) : Format("%.1f", value)) + " " + unit;
}

// best's answer as its JSON holds it.
std::string BestAnswer(const nlohmann::json& winner, const std::string& metric) {
    // A missing or non-object winner means no candidate succeeded.
    if (!winner.is_object()) return "best found no answer: no candidate has a run that succeeded.";
    auto label = [](const nlohmann::json& entry) { return PointLabel(PointOfJson(entry)); };
    const nlohmann::json& undecided = Member(winner, "undecided_among");
    // The answer is undecided only when "decided" is a false boolean and the candidates form an
    // array. Up to five are named, so eight candidates give five labels and " and 3 more".
    if (Member(winner, "decided").is_boolean() && !Member(winner, "decided").get<bool>() && undecided.is_array()) {
        std::string names;
        for (size_t k = 0; k < undecided.size() && k < 5; ++k) names += (k > 0 ? ", " : "") + label(undecided[k]);
        if (undecided.size() > 5) names += " and " + std::to_string(undecided.size() - 5) + " more";
        return "best is undecided among " + std::to_string(undecided.size()) + ": " + names +
               "; the runs cannot set one apart (more runs or time would).";
    }
    std::string text = "best's winner: " + label(winner);
    const double mbps = NumberOf(Member(winner, "median_mb_per_s"), 0);
    // The value follows the search metric where the winner holds it. Otherwise it is MB/s, with
    // its interval when there was more than one run.
    if (metric == "iops" && Member(winner, "median_iops").is_number()) {
        text += ", " + ValueText(NumberOf(Member(winner, "median_iops"), 0), "iops");
    } else if (IsLatencyMetric(metric) && Member(winner, "median_" + metric + "_us").is_number()) {
        text += ", " + metric + " " + Format("%.1f us", NumberOf(Member(winner, "median_" + metric + "_us"), 0));
    } else {
        text += ", " + Format("%.1f MB/s", mbps);
        if (NumberOf(Member(winner, "runs"), 0) > 1) {
            text += " (" + LevelText(NumberOf(Member(winner, "ci_level"), 0)) + " CI " +
                    Format("%.1f", NumberOf(Member(winner, "ci_low"), 0)) + "-" +
                    Format("%.1f", NumberOf(Member(winner, "ci_high"), 0)) + ")";
        }
    }
    // A missing runs count reads as 0 runs.
    const int64_t runs = static_cast<int64_t>(NumberOf(Member(winner, "runs"), 0));
    return text + ", from " + std::to_string(runs) + (runs == 1 ? " run." : " runs.");
}

// "after.csv against before.csv: 2 faster, 1 slower, 5 no difference".
std::string VerdictsAnswer(const std::vector<ReportVerdicts>& others) {
    std::string text;
    for (const ReportVerdicts& v : others) {
        std::map<std::string, size_t> counts;
        // order keeps the verdicts in the order the points first gave them, while counts tallies
        // each, so every verdict appears once with its count.
        std::vector<std::string> order;
        for (const PointComparison& p : v.comparison.points) {
            const std::string verdict = VerdictText(p.verdict, v.comparison.settings.metric);
            AddDistinct(&order, verdict);
            ++counts[verdict];
        }
        std::string parts;
        for (const std::string& verdict : order) {
            parts += (parts.empty() ? "" : ", ") + std::to_string(counts[verdict]) + " " + verdict;
        }
        // A comparison with no point in common still gets a part, so each other sweep is named.
        if (parts.empty()) parts = "no point measured in both";
        text += (text.empty() ? "" : "; ") + v.nameB + " against " + v.nameA + ": " + parts;
    }
    return text + " (points, each verdict adjusted for the number compared).";
}

// The point with the highest median, and whether the runs set it apart.
std::string RunAnswer(const std::vector<PointResult>& results) {
    const PointResult* top = nullptr;
    for (const PointResult& result : results) {
        // A strictly greater median is needed to replace top, so the first of equal medians stays
        // on top.
        if (result.summary.count > 0 && (top == nullptr || result.summary.median > top->summary.median)) top = &result;
    }
    if (top == nullptr) return "No measured run succeeded: there is no answer.";
    const Summary& s = top->summary;
    // A single point is named with a colon and no "Highest" wording, and its text ends after the
    // run count.
    std::string text = (results.size() == 1 ? PointLabel(top->point) + ": " : "Highest median MB/s: " + PointLabel(top->point) + ", ") +
                       Format("%.1f MB/s", s.median);
    if (s.count > 1) text += " (" + LevelText(s.ciLevel) + " CI " + Format("%.1f", s.ciLow) + "-" + Format("%.1f", s.ciHigh) + ")";
    text += " from " + std::to_string(s.count) + (s.count == 1 ? " run" : " runs");
    if (results.size() == 1) return text + ".";
    size_t overlapping = 0;
    for (const PointResult& result : results) {
        // Counts the other measured points whose upper bound reaches top's lower bound, that is,
        // whose intervals overlap top's.
        if (&result != top && result.summary.count > 0 && result.summary.ciHigh >= s.ciLow) ++overlapping;
    }
    // With fewer than six runs this answer is given whatever the overlap count says.
    if (s.count < 6) return text + "; too few runs for a 95% interval, so the runs do not set it apart.";
    if (overlapping == 0) return text + "; its interval lies above every other point's.";
    return text + "; its interval overlaps " + std::to_string(overlapping) + " other" + (overlapping == 1 ? " point's" : " points'") +
           ", so the runs do not set it apart from " + (overlapping == 1 ? "that one." : "those.");
}

}  // namespace

std::vector<TraceSeries> TracesToDraw(const std::vector<RunRecord>& rows, const std::string& folder,
                                      std::vector<std::string>* problems) {
    std::vector<TraceSeries> traces;
    // Points are grouped and sorted here, so the ones traced are the first in sort order.
    std::vector<PointResult> results = GroupByPoint(rows);
    SortPoints(&results);
    for (const PointResult& result : results) {
        // Only traces actually read fill the limit, so a point whose file fails does not use up a
        // place.
        if (traces.size() >= kTracedPoints) break;
        const RunRecord* nearest = nullptr;
        for (const RunRecord& run : result.runs) {
            // Only successful, measured runs with a trace qualify. Of those, the run whose MB/s is
            // closest to the median wins, the first on ties: with a median of 100 and runs of 90,
            // 104 and 96, the pick is 104.
            if (!run.ok || run.warmup || run.trace.empty()) continue;
            if (nearest == nullptr ||
                std::fabs(run.mbPerS - result.summary.median) < std::fabs(nearest->mbPerS - result.summary.median)) {
                nearest = &run;
            }
        }
        if (nearest == nullptr) continue;
        // The trace's name is taken relative to folder. An unreadable file adds its error to
        // problems and the loop goes on to the next point.
        const std::string path = (std::filesystem::path(folder) / nearest->trace).string();
        TraceSeries trace;
        std::string error;
        if (ReadTraceFile(path, &trace, &error)) {
            traces.push_back(trace);
        } else {
            problems->push_back(error);
        }
    }
    return traces;
}

std::string AnswerSentence(const std::vector<PointResult>& results, const nlohmann::json& json,
                           const std::vector<ReportVerdicts>& others) {
    // A best sweep with a winner gets best's answer, with the metric defaulting to mbps. Otherwise
    // comparisons with other sweeps answer, and failing those the highest median does.
    if (Member(Member(json, "plan"), "subcommand") == "best" && json.contains("winner")) {
        return BestAnswer(Member(json, "winner"), TextOf(Member(Member(json, "search"), "metric"), "mbps"));
    }
    if (!others.empty()) return VerdictsAnswer(others);
    return RunAnswer(results);
}

ReportContent ReportOf(ReportSources sources) {
    ReportContent content;
    // The rows of a world of one are all its runs, given up to be the rows
    // rather than copied: a long CSV's runs are most of the memory.
    const bool ofOneRank = std::all_of(sources.runs.begin(), sources.runs.end(),
                                       [](const RunRecord& run) { return run.ranks <= 1; });
    // When any row belongs to a world of many ranks, the runs are copied rather than moved. The
    // notes then need each rank's own rows, which RowsOfPoints drops.
    const std::vector<RunRecord> rows = RowsOfPoints(ofOneRank ? std::move(sources.runs) : sources.runs);
    const std::vector<RunRecord>& runs = ofOneRank ? rows : sources.runs;
    const nlohmann::json& plan = Member(sources.json, "plan");
    content.untilCi = NumberOf(Member(plan, "until_ci_percent"), 0);
    // A missing max CV falls back on RunOptions' default, and a missing until_ci falls back on 0.
    content.maxCv = NumberOf(Member(plan, "max_cv_percent"), RunOptions().maxCv);
    content.results = GroupByPoint(rows);
    SortPoints(&content.results);
    ChartStyle style;
    for (PointResult& result : content.results) {
        // Judging comes before the charts because the style marks unsettled and noisy points from
        // its flags.
        JudgeSpread(&result, content.untilCi, content.maxCv);
        if (result.unsettled) style.unsettled.push_back(result.point);
        if (result.noisy) style.noisy.push_back(result.point);
    }
    // RaceMarksOf binary searches the results, so it must follow SortPoints.
    style.race = RaceMarksOf(sources.json, content.results);
    content.title = TitleOf(content.results);
    content.charts = ChartsOf(rows, content.results, sources.traces, style);
    const std::string name = sources.name.empty() ? std::string("this sweep") : sources.name;
    content.verdicts = VariantVerdicts(rows, name);
    std::vector<ReportVerdicts> others;
    for (const OtherSweep& other : sources.others) {
        ReportVerdicts v;
        v.heading = other.name + " against " + name;
        // The other sweep's rows are reduced to their points the same way as these rows, so that
        // like rows are compared.
        v.comparison = CompareRuns(rows, RowsOfPoints(other.runs));
        v.nameA = name;
        v.nameB = other.name;
        others.push_back(v);
    }
    content.answer = AnswerSentence(content.results, sources.json, others);
    // Comparisons with other sweeps go ahead of the variant verdicts. They are kept apart until
    // here because only they feed the answer.
    content.verdicts.insert(content.verdicts.begin(), others.begin(), others.end());
    // The notes take runs, which keeps each rank's own rows when there are many ranks.
    content.notes = NotesOf(runs, content.results, content.untilCi, content.maxCv);
    content.provenance = ProvenanceOf(sources, rows);
    return content;
}

}  // namespace sweep
