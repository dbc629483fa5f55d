/*
 * Turns run records into CSV fields and back, and reads a whole sweep CSV from text or a file into
 * records. It also counts a point's runs and keeps its summary current as runs are added.
 * RunToFields writes fields in RunColumns' order and FieldsToRun reads them back by the same
 * positions, so a column added to one must be added to the other and to the header list.
 */
#include "results.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "csv.h"

namespace sweep {

const std::vector<std::string>& RunColumns() {
    static const std::vector<std::string> columns = {
        "format_version", "started_utc", "host", "os", "filesystem", "file", "workload",
        "page_size", "pages_per_request", "file_size", "cache", "cache_resident_fraction",
        "round", "run", "kind", "mb_per_s", "elapsed_s", "status", "error", "command"};
    return columns;
}

namespace {

// Six decimals, as the program prints its numbers: the text read from it
// comes out the same.
std::string Decimal(double value) {
    // snprintf cuts off anything longer than the buffer instead of writing past it.
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

bool ToInteger(const std::string& text, int64_t* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be consumed: "12k" fails rather than reading as 12.
    if (end != text.c_str() + text.size()) return false;
    *value = number;
    return true;
}

bool ToDouble(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // The same rule: any trailing text makes the field unreadable.
    return end == text.c_str() + text.size();
}

}  // namespace

std::vector<std::string> RunToFields(const RunRecord& run) {
    // A failed run writes empty throughput and time fields, and a negative resident fraction
    // writes an empty field. FieldsToRun skips parsing those empties, so the record's defaults
    // stand in for them.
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
            run.command};
}

bool FieldsToRun(const std::vector<std::string>& fields, RunRecord* run, std::string* error) {
    // The count is checked first, so every fixed index below, up to 19, is in range.
    if (fields.size() != RunColumns().size()) {
        *error = "a row of " + std::to_string(fields.size()) + " fields instead of " +
                 std::to_string(RunColumns().size());
        return false;
    }
    int64_t version = 0;
    // Only the exact current version is accepted. A file of any other version fails rather than
    // being read by the wrong columns.
    if (!ToInteger(fields[0], &version) || version != kFormatVersion) {
        *error = "format version '" + fields[0] + "' instead of " + std::to_string(kFormatVersion);
        return false;
    }
    RunRecord record;
    record.startedUtc = fields[1];
    record.host = fields[2];
    record.os = fields[3];
    record.filesystem = fields[4];
    record.file = fields[5];
    record.point.workload = fields[6];
    record.point.cache = fields[10];
    // The && chain stops at the first bad integer. Each parse writes straight into record, which
    // is dropped on failure, so *run is left untouched.
    bool good = ToInteger(fields[7], &record.point.pageSize) && ToInteger(fields[8], &record.point.pagesPerRequest) &&
                ToInteger(fields[9], &record.point.fileSize) && ToInteger(fields[12], &record.round) &&
                ToInteger(fields[13], &record.run);
    // An empty fraction is allowed and keeps the record's default.
    if (!fields[11].empty()) good = good && ToDouble(fields[11], &record.cacheResidentFraction);
    good = good && (fields[14] == "warmup" || fields[14] == "measured") &&
           (fields[17] == "ok" || fields[17] == "failed");
    record.warmup = fields[14] == "warmup";
    record.ok = fields[17] == "ok";
    // Throughput and time are required only for ok rows; failed rows may leave them empty, as
    // RunToFields writes them.
    if (record.ok) good = good && ToDouble(fields[15], &record.mbPerS) && ToDouble(fields[16], &record.elapsedS);
    if (!good) {
        *error = "a row whose numbers, kind or status cannot be read";
        return false;
    }
    record.error = fields[18];
    record.command = fields[19];
    *run = record;
    return true;
}

bool ParseRunsCsv(const std::string& text, std::vector<RunRecord>* runs, size_t* wholeBytes, std::string* error) {
    CsvTable table;
    if (!ParseCsv(text, &table, error)) return false;
    runs->clear();
    *wholeBytes = table.wholeBytes;
    // compare takes the header's first text.size() characters. Empty text, or any prefix of the
    // header, therefore counts as a file with no runs yet and succeeds with runs empty; any other
    // text with no whole row fails.
    if (table.rows.empty()) {
        // Nothing but a header cut short: nothing recorded yet.
        if (CsvRow(RunColumns()).compare(0, text.size(), text) == 0) return true;
        *error = "no whole header row";
        return false;
    }
    // The header must match every column name in order; a reordered or renamed header is refused,
    // not mapped.
    if (table.rows[0] != RunColumns()) {
        *error = "not a sweep's CSV: its first row is not the header " + CsvRow(RunColumns()).substr(0, 40) + "...";
        return false;
    }
    for (size_t i = 1; i < table.rows.size(); ++i) {
        RunRecord run;
        // On a bad row parsing stops, and runs keeps only the rows read before it.
        if (!FieldsToRun(table.rows[i], &run, error)) {
            *error = "row " + std::to_string(i + 1) + ": " + *error;
            return false;
        }
        runs->push_back(run);
    }
    return true;
}

bool ReadRunsCsvFile(const std::string& path, std::vector<RunRecord>* runs, size_t* wholeBytes, std::string* error) {
    // Binary mode hands the bytes to the parser with their line endings unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only bad() counts as a read error; reaching the end of the file is not one.
    if (in.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    if (!ParseRunsCsv(text, runs, wholeBytes, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

// Only measured runs that succeeded count. Warmups and failures are left out, so a point whose
// measured runs all failed gives no samples.
std::vector<double> MeasuredThroughputs(const PointResult& result) {
    std::vector<double> samples;
    for (const RunRecord& run : result.runs) {
        if (!run.warmup && run.ok) samples.push_back(run.mbPerS);
    }
    return samples;
}

int64_t MeasuredRuns(const PointResult& result) { return static_cast<int64_t>(MeasuredThroughputs(result).size()); }

// Warmups count whether or not they succeeded, unlike in MeasuredRuns.
int64_t WarmupRuns(const PointResult& result) {
    int64_t count = 0;
    for (const RunRecord& run : result.runs) count += run.warmup ? 1 : 0;
    return count;
}

void AddRun(PointResult* result, const RunRecord& run) {
    result->runs.push_back(run);
    // Only the first failure's error is kept; later failures leave it as it was.
    if (!run.ok && !result->failed) {
        result->failed = true;
        result->firstError = run.error;
    }
    // The summary is rebuilt from all measured samples each time, so it always matches runs as it
    // stands. Gathering the samples alone takes time linear in the runs on every call.
    result->summary = Summarize(MeasuredThroughputs(*result));
}

}  // namespace sweep
