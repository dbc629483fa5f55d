#include "output/results.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <new>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "output/csv.h"
#include "output/output_check.h"
#include "output/run_columns.h"
#include "plan/options.h"

namespace sweep {

namespace {

constexpr size_t kAbsent = ColumnTexts::kAbsent;

// Where each of RunColumns() is in a header, kAbsent for one an older
// version lacks; false with a message when a column every version has is
// missing.
bool MapColumns(const std::vector<std::string>& header, std::vector<size_t>* at, std::string* error) {
    const std::vector<std::string>& columns = RunColumns();
    at->assign(columns.size(), kAbsent);
    for (size_t k = 0; k < columns.size(); ++k) {
        for (size_t i = 0; i < header.size(); ++i) {
            if (header[i] == columns[k]) {
                (*at)[k] = i;
                break;
            }
        }
        if ((*at)[k] == kAbsent && RunColumnTable()[k].since == kOldestFormatVersion) {
            *error = "not a sweep's CSV: its first row is not a header with the column '" + columns[k] + "'";
            return false;
        }
    }
    return true;
}

// The record of a row, its fields found where at says: each column read
// by the table, in its order, straight from the row into *run, which
// starts as a new record.
bool RowToRun(const std::vector<std::string>& row, const std::vector<size_t>& at, size_t headerSize, RunRecord* run,
              std::string* error) {
    if (row.size() != headerSize) {
        *error = "a row of " + std::to_string(row.size()) + " fields instead of " + std::to_string(headerSize);
        return false;
    }
    const ColumnTexts fields(row, at);
    const std::vector<RunColumn>& table = RunColumnTable();
    for (size_t k = 0; k < table.size(); ++k) {
        if (at[k] == kAbsent || table[k].read(fields[k], fields, run, error)) continue;
        if (error->empty()) *error = "a row whose numbers, kind, status or rank cannot be read";
        return false;
    }
    return true;
}

// What tells a run from every other in a sweep's CSV: its round, point,
// kind, number and rank.
auto RunKey(const RunRecord& run) {
    const Point& p = run.point;
    return std::tie(run.round, p.workload, p.pageSize, p.pagesPerRequest, p.fileSize, p.cache, run.file, p.program,
                    run.warmup, run.run, run.ranks, run.rank);
}

// The runs read so far, by their place in runs, found by their keys: a set
// of places, not of keys, so that no key is copied.
class RunsSeen {
public:
    explicit RunsSeen(const std::vector<RunRecord>& runs)
        : places_(0, Hash{&runs}, Same{&runs}) {}
    // Adds the run at place; false with the place of the earlier run of
    // the same key when there is one.
    bool Add(size_t place, size_t* earlier) {
        const auto [at, added] = places_.insert(place);
        *earlier = *at;
        return added;
    }

private:
    struct Hash {
        const std::vector<RunRecord>* runs;
        size_t operator()(size_t place) const {
            const RunRecord& run = (*runs)[place];
            const Point& p = run.point;
            size_t hash = 0;
            auto mix = [&hash](size_t value) { hash ^= value + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2); };
            mix(std::hash<int64_t>()(run.round));
            mix(std::hash<std::string>()(p.workload));
            mix(std::hash<int64_t>()(p.pageSize));
            mix(std::hash<int64_t>()(p.pagesPerRequest));
            mix(std::hash<int64_t>()(p.fileSize));
            mix(std::hash<std::string>()(p.cache));
            mix(std::hash<std::string>()(run.file));
            mix(std::hash<std::string>()(p.program));
            mix(run.warmup ? 1 : 0);
            mix(std::hash<int64_t>()(run.run));
            mix(std::hash<int64_t>()(run.ranks));
            mix(std::hash<int64_t>()(run.rank));
            return hash;
        }
    };
    struct Same {
        const std::vector<RunRecord>* runs;
        bool operator()(size_t a, size_t b) const { return RunKey((*runs)[a]) == RunKey((*runs)[b]); }
    };
    std::unordered_set<size_t, Hash, Same> places_;
};

// "round 2, read 1m/8k cold, run 1, rank 0": a run as the messages name it.
std::string RunName(const RunRecord& run) {
    std::string name = "round " + std::to_string(run.round) + ", " + PointLabel(run.point) + ", " +
                       (run.warmup ? "warm-up " : "run ") + std::to_string(run.run);
    if (run.ranks > 1) name += run.rank == kAllRanks ? ", all ranks" : ", rank " + std::to_string(run.rank);
    return name;
}

}  // namespace

RunLatency LatencyOfHistogram(const Latencies& histogram) {
    RunLatency latency;
    latency.measured = histogram.requests > 0;
    latency.histogram = histogram;
    auto us = [&](double percent) { return static_cast<double>(LatencyPercentileNs(histogram, percent)) / 1000.0; };
    latency.p50Us = us(50);
    latency.p90Us = us(90);
    latency.p99Us = us(99);
    latency.p99_9Us = us(99.9);
    latency.maxUs = static_cast<double>(histogram.maxNs) / 1000.0;
    return latency;
}

bool FieldsToRun(const std::vector<std::string>& fields, RunRecord* run, std::string* error) {
    std::vector<size_t> at(RunColumns().size());
    for (size_t k = 0; k < at.size(); ++k) at[k] = k;
    RunRecord record;
    if (!RowToRun(fields, at, at.size(), &record, error)) return false;
    *run = std::move(record);
    return true;
}

namespace {

// Room for the runs of text, whose header has columns fields: one a line
// (a field holding a line break makes it more than enough), and never more
// than the text has room for, at a comma a field. Room that cannot be had
// is left to the vector to find as it grows: then the runs are moved on
// the way, at a cost of time rather than of a failure.
void ReserveRuns(const std::string& text, size_t columns, std::vector<RunRecord>* runs) {
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    runs->reserve(std::min({lines, text.size() / std::max<size_t>(columns, 1), kMostCsvRuns}));
}

}  // namespace

std::vector<std::string> CsvRows::operator[](size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    const std::string text = text_.substr(begin, ends_[i] - begin);
    CsvReader reader(text);
    std::vector<std::string> row;
    size_t line = 0;
    std::string error;
    reader.Next(&row, &line, &error);  // read once already: it reads again
    return row;
}

void CsvRows::Add(const char* row, size_t size) {
    text_.append(row, size);
    ends_.push_back(text_.size());
}

bool ParseRunsCsv(const std::string& text, RunsCsv* csv, std::string* error) {
    *csv = RunsCsv();
    // Row by row, each read straight into its record: a long file is held
    // as its text and its records, never also as a table of its fields.
    CsvReader reader(text);
    std::vector<std::string> row;
    size_t line = 0;
    if (!reader.Next(&row, &line, error)) {
        csv->endsInLineBreak = reader.EndsInLineBreak();
        return error->empty();  // an empty file: nothing recorded yet
    }
    std::vector<size_t> at;
    if (!MapColumns(row, &at, error)) return false;
    csv->header = row;
    const bool keepRows = csv->header != RunColumns();
    // A row given twice (files joined by hand) would count its run twice,
    // and make a difference out of none.
    ReserveRuns(text, csv->header.size(), &csv->runs);
    RunsSeen seen(csv->runs);
    std::vector<size_t> lines;
    for (size_t start = reader.Position(); reader.Next(&row, &line, error); start = reader.Position()) {
        if (csv->runs.size() == kMostCsvRuns) {
            *error = "line " + std::to_string(line) + ": more than the " + std::to_string(kMostCsvRuns) +
                     " runs the sweep reads of one CSV (each takes a few kilobytes of memory, several times over "
                     "for a report: a gigabyte at that count); split it by point, or go on in a new file";
            return false;
        }
        // A line break, a tab or an escape in a field would start a line of
        // its own, or act on the terminal, wherever the field is shown: the
        // sweep writes none (it refuses names that hold one), and reads one
        // as "?". The rows kept as they were keep theirs.
        for (std::string& field : row) {
            for (char& c : field) {
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
            }
        }
        csv->runs.emplace_back();
        if (!RowToRun(row, at, csv->header.size(), &csv->runs.back(), error)) {
            *error = "line " + std::to_string(line) + ": " + *error;
            csv->runs.pop_back();
            return false;
        }
        lines.push_back(line);
        size_t first = 0;
        if (!seen.Add(csv->runs.size() - 1, &first)) {
            *error = "line " + std::to_string(line) + ": the same run as line " + std::to_string(lines[first]) +
                     " (" + RunName(csv->runs.back()) +
                     "): a run recorded twice would count twice; remove one of the two rows";
            csv->runs.pop_back();
            return false;
        }
        if (keepRows) csv->rows.Add(text.data() + start, reader.Position() - start);
    }
    csv->endsInLineBreak = reader.EndsInLineBreak();
    return error->empty();
}

bool ReadRunsCsvFile(const std::string& path, RunsCsv* csv, std::string* error) {
    std::string text;
    if (!ReadInputFile(path, &text, error)) return false;
    if (!ParseRunsCsv(text, csv, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

std::vector<std::string> FieldsInHeader(const RunRecord& run, const std::vector<std::string>& header) {
    const std::vector<std::string> fields = RunToFields(run);
    const std::vector<std::string>& columns = RunColumns();
    std::vector<std::string> laidOut(header.size());
    for (size_t i = 0; i < header.size(); ++i) {
        for (size_t k = 0; k < columns.size(); ++k) {
            if (header[i] == columns[k]) laidOut[i] = fields[k];
        }
    }
    return laidOut;
}

double RequestsPerSecond(const RunRecord& run) {
    const double request = static_cast<double>(RequestBytes(run.point));
    return run.ok && request > 0 ? run.mbPerS * 1048576.0 / request : 0;
}

std::vector<double> MeasuredThroughputs(const PointResult& result) {
    std::vector<double> samples;
    for (const RunRecord& run : result.runs) {
        if (!run.warmup && run.ok) samples.push_back(run.mbPerS);
    }
    return samples;
}

std::vector<double> MeasuredRequestRates(const PointResult& result) {
    std::vector<double> samples;
    for (const RunRecord& run : result.runs) {
        if (!run.warmup && run.ok) samples.push_back(RequestsPerSecond(run));
    }
    return samples;
}

double RunLatency::*LatencyOfMetric(const std::string& metric) {
    return metric == "p50" ? &RunLatency::p50Us : metric == "p99" ? &RunLatency::p99Us : &RunLatency::maxUs;
}

bool IsLatencyMetric(const std::string& metric) { return metric != "mbps" && metric != "iops" && !metric.empty(); }

std::string MetricUnit(const std::string& metric) {
    if (metric == "iops") return "IOPS";
    return IsLatencyMetric(metric) ? metric + " us" : "MB/s";
}

std::vector<double> MeasuredLatencies(const PointResult& result, double RunLatency::*percentile) {
    std::vector<double> samples;
    for (const RunRecord& run : result.runs) {
        if (!run.warmup && run.ok && run.latency.measured) samples.push_back(run.latency.*percentile);
    }
    return samples;
}

Latencies MergedLatency(const PointResult& result, size_t* runs) {
    std::vector<Latencies> histograms;
    for (const RunRecord& run : result.runs) {
        if (!run.warmup && run.ok && run.latency.histogram.requests > 0) histograms.push_back(run.latency.histogram);
    }
    *runs = histograms.size();
    return MergeLatencies(histograms);
}

int64_t MeasuredRuns(const PointResult& result) { return static_cast<int64_t>(MeasuredThroughputs(result).size()); }

int64_t WarmupRuns(const PointResult& result) {
    int64_t count = 0;
    for (const RunRecord& run : result.runs) count += run.warmup ? 1 : 0;
    return count;
}

std::string PointStatusKey(const PointResult& result) {
    if (result.failed) return "failed";
    if (result.unsettled) return "unsettled";
    if (result.noisy) return "noisy";
    return "ok";
}

void JudgeSpread(PointResult* result, double untilCi, double maxCv) {
    const Summary& s = result->summary;
    result->unsettled = untilCi > 0 && !result->failed && !MedianWithin(s, untilCi);
    result->noisy = maxCv > 0 && !result->failed && HasCv(s) && s.cvPercent > maxCv;
}

void AddRun(PointResult* result, const RunRecord& run) { AddRuns(result, {run}); }

void AddRuns(PointResult* result, std::vector<RunRecord> runs) {
    for (const RunRecord& run : runs) {
        if (!run.ok && !result->failed) {
            result->failed = true;
            result->firstError = run.error;
        }
    }
    result->runs.insert(result->runs.end(), std::make_move_iterator(runs.begin()), std::make_move_iterator(runs.end()));
    result->summary = Summarize(MeasuredThroughputs(*result));
}

}  // namespace sweep
