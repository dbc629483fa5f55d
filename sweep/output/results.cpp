#include "output/results.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <utility>

#include "output/csv.h"
#include "output/output_check.h"
#include "output/run_columns.h"
#include "plan/options.h"

namespace sweep {

namespace {

constexpr size_t kAbsent = static_cast<size_t>(-1);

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
// by the table, in its order.
bool RowToRun(const std::vector<std::string>& row, const std::vector<size_t>& at, size_t headerSize, RunRecord* run,
              std::string* error) {
    if (row.size() != headerSize) {
        *error = "a row of " + std::to_string(row.size()) + " fields instead of " + std::to_string(headerSize);
        return false;
    }
    std::vector<std::string> fields(at.size());
    for (size_t k = 0; k < at.size(); ++k) {
        if (at[k] != kAbsent) fields[k] = row[at[k]];
    }
    RunRecord record;
    const std::vector<RunColumn>& table = RunColumnTable();
    for (size_t k = 0; k < table.size(); ++k) {
        if (at[k] == kAbsent || table[k].read(fields[k], fields, &record, error)) continue;
        if (error->empty()) *error = "a row whose numbers, kind, status or rank cannot be read";
        return false;
    }
    *run = record;
    return true;
}

// What tells a run from every other in a sweep's CSV: its round, point,
// kind, number and rank. Written as a CSV row, so that no two keys run
// together.
std::string RunKey(const RunRecord& run) {
    const Point& p = run.point;
    return CsvRow({std::to_string(run.round), p.workload, std::to_string(p.pageSize), std::to_string(p.pagesPerRequest),
                   std::to_string(p.fileSize), p.cache, run.file, p.program, run.warmup ? "warmup" : "measured",
                   std::to_string(run.run), std::to_string(run.ranks), std::to_string(run.rank)});
}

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
    return RowToRun(fields, at, at.size(), run, error);
}

bool ParseRunsCsv(const std::string& text, RunsCsv* csv, std::string* error) {
    *csv = RunsCsv();
    // Row by row, each turned into its record at once: a long file is held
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
    std::unordered_map<std::string, size_t> lineOfRun;
    while (reader.Next(&row, &line, error)) {
        RunRecord run;
        if (!RowToRun(row, at, csv->header.size(), &run, error)) {
            *error = "line " + std::to_string(line) + ": " + *error;
            return false;
        }
        const auto [first, added] = lineOfRun.emplace(RunKey(run), line);
        if (!added) {
            *error = "line " + std::to_string(line) + ": the same run as line " + std::to_string(first->second) +
                     " (" + RunName(run) + "): a run recorded twice would count twice; remove one of the two rows";
            return false;
        }
        csv->runs.push_back(std::move(run));
        if (keepRows) csv->rows.push_back(row);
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
