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
#include "plan/options.h"

namespace sweep {

const std::vector<std::string>& RunColumns() {
    static const std::vector<std::string> columns = {
        "format_version", "started_utc", "host", "os", "filesystem", "file", "workload",
        "page_size", "pages_per_request", "file_size", "cache", "cache_resident_fraction",
        "round", "run", "kind", "mb_per_s", "elapsed_s", "status", "error", "command", "ranks", "rank",
        "program", "seed", "note", "p50_us", "p90_us", "p99_us", "p99_9_us", "max_us", "trace"};
    return columns;
}

namespace {

// Microseconds to the nanosecond, as the trace counts them.
std::string Microseconds(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// A whole number from least to most: one past them, or past what 64 bits
// hold, is refused, never clamped or wrapped.
bool ToInteger(const std::string& text, int64_t* value, int64_t least = std::numeric_limits<int64_t>::min(),
               int64_t most = std::numeric_limits<int64_t>::max()) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    if (end != text.c_str() + text.size() || errno == ERANGE || number < least || number > most) return false;
    *value = number;
    return true;
}

// The limits the command line puts on a page size and a count of pages.
constexpr int64_t kMostInt32 = std::numeric_limits<int32_t>::max();

// The columns every version has: the first ones of RunColumns(). Those
// after them may be absent from an older file.
constexpr size_t kColumnsOfOldestVersion = 20;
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
        if ((*at)[k] == kAbsent && k < kColumnsOfOldestVersion) {
            *error = "not a sweep's CSV: its first row is not a header with the column '" + columns[k] + "'";
            return false;
        }
    }
    return true;
}

// The latency columns of a row (RunColumns() 25 to 29): all empty for a
// run without latency, else all numbers, none negative.
bool RowToLatency(const std::vector<std::string>& fields, RunLatency* latency, std::string* error) {
    bool any = false;
    for (size_t k = 25; k < 30; ++k) any = any || !fields[k].empty();
    if (!any) return true;
    double* values[] = {&latency->p50Us, &latency->p90Us, &latency->p99Us, &latency->p99_9Us, &latency->maxUs};
    for (size_t k = 25; k < 30; ++k) {
        if (!ParseDecimal(fields[k], values[k - 25]) || *values[k - 25] < 0) {
            *error = "a latency '" + fields[k] + "' in " + RunColumns()[k] + " that is not a number of microseconds";
            return false;
        }
    }
    latency->measured = true;
    return true;
}

// The record of a row, its fields found where at says.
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
    int64_t version = 0;
    if (!ToInteger(fields[0], &version) || version < kOldestFormatVersion || version > kFormatVersion) {
        *error = "format version '" + fields[0] + "' instead of " + std::to_string(kOldestFormatVersion) + " to " +
                 std::to_string(kFormatVersion);
        return false;
    }
    RunRecord record;
    record.formatVersion = static_cast<int>(version);
    record.startedUtc = fields[1];
    record.host = fields[2];
    record.os = fields[3];
    record.filesystem = fields[4];
    record.file = fields[5];
    record.point.workload = fields[6];
    record.point.cache = fields[10];
    for (size_t k : {size_t{12}, size_t{13}}) {
        if (!ToInteger(fields[k], k == 12 ? &record.round : &record.run, 1, kMostRoundNumber)) {
            *error = "a " + RunColumns()[k] + " '" + fields[k] + "' that is not a whole number from 1 to " +
                     std::to_string(kMostRoundNumber);
            return false;
        }
    }
    bool good = ToInteger(fields[7], &record.point.pageSize, 1, kMostInt32) &&
                ToInteger(fields[8], &record.point.pagesPerRequest, 0, kMostInt32) &&
                ToInteger(fields[9], &record.point.fileSize, 1);
    if (!fields[11].empty()) good = good && ParseDecimal(fields[11], &record.cacheResidentFraction);
    good = good && (fields[14] == "warmup" || fields[14] == "measured") &&
           (fields[17] == "ok" || fields[17] == "failed");
    record.warmup = fields[14] == "warmup";
    record.ok = fields[17] == "ok";
    if (record.ok) {
        // A throughput that is not a positive number is no measurement: no
        // chart, median or ratio can be made of it.
        if (!ParseDecimal(fields[15], &record.mbPerS) || !(record.mbPerS > 0)) {
            *error = "the MB/s of an ok run is '" + fields[15] + "', not a positive number";
            return false;
        }
        good = good && ParseDecimal(fields[16], &record.elapsedS) && record.elapsedS >= 0 && record.elapsedS <= kMostSeconds;
    }
    // A file without the rank columns was written by a world of one.
    if (at[20] != kAbsent || at[21] != kAbsent) {
        good = good && ToInteger(fields[20], &record.ranks, 1, kMostInt32);
        if (fields[21] == "all") {
            record.rank = kAllRanks;
        } else {
            good = good && ToInteger(fields[21], &record.rank) && record.rank >= 0 && record.rank < record.ranks;
        }
    }
    if (!good) {
        *error = "a row whose numbers, kind, status or rank cannot be read";
        return false;
    }
    record.error = fields[18];
    record.command = fields[19];
    record.point.file = record.file;
    record.point.program = fields[22];
    record.seed = fields[23];
    record.note = fields[24];
    if (!record.seed.empty() && record.seed.find_first_not_of("0123456789") != std::string::npos) {
        *error = "a seed '" + record.seed + "' that is not digits";
        return false;
    }
    if (!RowToLatency(fields, &record.latency, error)) return false;
    record.trace = fields[30];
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

std::vector<std::string> RunToFields(const RunRecord& run) {
    return {std::to_string(run.formatVersion),
            run.startedUtc,
            run.host,
            run.os,
            run.filesystem,
            run.file,
            run.point.workload,
            std::to_string(run.point.pageSize),
            std::to_string(run.point.pagesPerRequest),
            std::to_string(run.point.fileSize),
            run.point.cache,
            run.cacheResidentFraction < 0 ? std::string() : Decimal(run.cacheResidentFraction),
            std::to_string(run.round),
            std::to_string(run.run),
            run.warmup ? "warmup" : "measured",
            run.ok ? Decimal(run.mbPerS) : std::string(),
            run.ok ? Decimal(run.elapsedS) : std::string(),
            run.ok ? "ok" : "failed",
            run.error,
            run.command,
            std::to_string(run.ranks),
            run.rank == kAllRanks ? std::string("all") : std::to_string(run.rank),
            run.point.program,
            run.seed,
            run.note,
            run.latency.measured ? Microseconds(run.latency.p50Us) : std::string(),
            run.latency.measured ? Microseconds(run.latency.p90Us) : std::string(),
            run.latency.measured ? Microseconds(run.latency.p99Us) : std::string(),
            run.latency.measured ? Microseconds(run.latency.p99_9Us) : std::string(),
            run.latency.measured ? Microseconds(run.latency.maxUs) : std::string(),
            run.trace};
}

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

std::vector<double> MeasuredThroughputs(const PointResult& result) {
    std::vector<double> samples;
    for (const RunRecord& run : result.runs) {
        if (!run.warmup && run.ok) samples.push_back(run.mbPerS);
    }
    return samples;
}

double RunLatency::*LatencyOfMetric(const std::string& metric) {
    return metric == "p50" ? &RunLatency::p50Us : metric == "p99" ? &RunLatency::p99Us : &RunLatency::maxUs;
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

void JudgeSpread(PointResult* result, double untilCv, double maxCv) {
    const Summary& s = result->summary;
    auto above = [&](double limit) { return limit > 0 && !result->failed && (!HasCv(s) || s.cvPercent > limit); };
    result->unsettled = above(untilCv);
    result->noisy = above(maxCv) && HasCv(s);
}

void AddRun(PointResult* result, const RunRecord& run) { AddRuns(result, {run}); }

void AddRuns(PointResult* result, const std::vector<RunRecord>& runs) {
    for (const RunRecord& run : runs) {
        result->runs.push_back(run);
        if (!run.ok && !result->failed) {
            result->failed = true;
            result->firstError = run.error;
        }
    }
    result->summary = Summarize(MeasuredThroughputs(*result));
}

}  // namespace sweep
