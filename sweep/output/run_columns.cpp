#include "output/run_columns.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "output/csv.h"
#include "plan/options.h"

namespace sweep {

namespace {

using Json = nlohmann::json;
using Fields = ColumnTexts;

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

// Microseconds to the nanosecond, as the trace counts them.
std::string Microseconds(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

const Json kLeftOut = Json(Json::value_t::discarded);

// A column of text held as it is: the CSV field, the JSON string.
template <auto Field>
RunColumn Text(const char* name, int since, const char* jsonKey, bool inMessage) {
    return {name,
            since,
            "",
            [](const RunRecord& run) { return run.*Field; },
            [](const std::string& text, const Fields&, RunRecord* run, std::string*) {
                run->*Field = text;
                return true;
            },
            [](const RunRecord& run) { return Json(run.*Field); },
            [](const Json& value, RunRecord* run) { run->*Field = value.get<std::string>(); },
            jsonKey,
            nullptr,
            inMessage};
}

// A whole number of the run from least to most (not in the messages: the
// leading rank knows them).
template <int64_t RunRecord::*Field, const char* Name, int64_t Least, int64_t Most>
RunColumn Whole() {
    return {Name,
            1,
            "",
            [](const RunRecord& run) { return std::to_string(run.*Field); },
            [](const std::string& text, const Fields&, RunRecord* run, std::string* error) {
                if (ToInteger(text, &(run->*Field), Least, Most)) return true;
                *error = "a " + std::string(Name) + " '" + text + "' that is not a whole number from " +
                         std::to_string(Least) + " to " + std::to_string(Most);
                return false;
            },
            [](const RunRecord& run) { return Json(run.*Field); },
            [](const Json& value, RunRecord* run) { run->*Field = value.get<int64_t>(); },
            Name,
            nullptr,
            false};
}

// A whole number of the point (in bytes, or a count), from least to most.
template <int64_t Point::*Field, int64_t Least, int64_t Most>
RunColumn PointSize(const char* name, const char* unit) {
    return {name,
            1,
            unit,
            [](const RunRecord& run) { return std::to_string(run.point.*Field); },
            [](const std::string& text, const Fields&, RunRecord* run, std::string*) {
                return ToInteger(text, &(run->point.*Field), Least, Most);
            },
            [](const RunRecord& run) { return Json(run.point.*Field); },
            [](const Json& value, RunRecord* run) { run->point.*Field = value.get<int64_t>(); },
            nullptr,
            nullptr,
            false};
}

// A figure of an ok run's report (MB/s, seconds): six decimals, empty and
// null for a failed run, whose figure is not read.
template <auto Field, bool (*Read)(const std::string&, RunRecord*, std::string*)>
RunColumn Figure(const char* name, const char* unit) {
    return {name,
            1,
            unit,
            [](const RunRecord& run) { return run.ok ? Decimal(run.*Field) : std::string(); },
            [](const std::string& text, const Fields& fields, RunRecord* run, std::string* error) {
                static const size_t status = ColumnIndex("status");
                return fields[status] != "ok" || Read(text, run, error);
            },
            [](const RunRecord& run) { return run.ok ? Json(run.*Field) : Json(nullptr); },
            [](const Json& value, RunRecord* run) { run->*Field = value.is_null() ? 0 : value.get<double>(); },
            name,
            nullptr,
            true};
}

// The latency columns: all empty for a run without latency, else all
// numbers of microseconds, none negative. In the run's JSON under
// "latency_us"; not in the messages, which carry the histogram instead.
template <double RunLatency::*Field, const char* Name>
RunColumn Latency(const char* jsonKey) {
    return {Name,
            4,
            "µs",
            [](const RunRecord& run) { return run.latency.measured ? Microseconds(run.latency.*Field) : std::string(); },
            [](const std::string& text, const Fields& fields, RunRecord* run, std::string* error) {
                static const size_t first = ColumnIndex("p50_us");
                static const size_t last = ColumnIndex("max_us");
                bool any = false;
                for (size_t k = first; k <= last; ++k) any = any || !fields[k].empty();
                if (!any) return true;
                double& value = run->latency.*Field;
                if (!ParseDecimal(text, &value) || value < 0 || value > kCsvMostLatencyUs) {
                    *error = "a latency '" + text + "' in " + Name +
                             " that is not a number of microseconds from 0 to 1000000000000000 (10^9 s, the longest "
                             "a run may last)";
                    return false;
                }
                run->latency.measured = true;
                return true;
            },
            [](const RunRecord& run) { return run.latency.measured ? Json(run.latency.*Field) : kLeftOut; },
            [](const Json&, RunRecord*) {},
            jsonKey,
            "latency_us",
            false};
}

// What the numbers past kCsvLeastMbPerS..kCsvMostMbPerS would do.
constexpr char kPastTheRange[] =
    "would leave the range of numbers that the statistics and charts are worked out in";

// The requests per second made of the MB/s stay finite and normal at both
// ends (results.h): the least MB/s over the largest request, the most over
// a request of one byte, and the ratio of the two.
constexpr double kLargestRequest = static_cast<double>(kMostInt32) * static_cast<double>(kMostInt32);
static_assert(kCsvLeastMbPerS * 1048576.0 / kLargestRequest > 1e-20, "the least requests per second");
static_assert(kCsvMostMbPerS * 1048576.0 < 1e22, "the most requests per second");
static_assert(kCsvMostMbPerS / kCsvLeastMbPerS * kLargestRequest < 1e41, "the largest ratio of two of them");

bool ReadMbPerS(const std::string& text, RunRecord* run, std::string* error) {
    // A throughput that is not a positive number is no measurement: no
    // chart, median or ratio can be made of it.
    double& value = run->mbPerS;
    if (!ParseDecimal(text, &value) || !(value > 0)) {
        *error = "the MB/s of an ok run is '" + text + "', not a positive number";
        return false;
    }
    if (value < kCsvLeastMbPerS) {
        *error = "the MB/s of an ok run is '" + text + "', less than 0.000001 in mb_per_s: the program prints its " +
                 "MB/s to six decimals and the CSV keeps them, so no run measures less, and a ratio to so small a " +
                 "number " + kPastTheRange;
        return false;
    }
    if (value > kCsvMostMbPerS) {
        *error = "the MB/s of an ok run is '" + text + "', more than 1000000000000000 (10^15) in mb_per_s: no run " +
                 "moves a billion times what the fastest storage does, and its requests per second (up to " +
                 "1,048,576 times its MB/s) " + kPastTheRange;
        return false;
    }
    return true;
}

bool ReadElapsed(const std::string& text, RunRecord* run, std::string* error) {
    if (ParseDecimal(text, &run->elapsedS) && run->elapsedS >= 0 && run->elapsedS <= kMostSeconds) return true;
    *error = "the elapsed_s of an ok run is '" + text + "', not a number of seconds from 0 to 1000000000 (the " +
             "longest a run may last)";
    return false;
}

// Bytes the system counted for the run's process: empty (null) where the
// platform does not tell, else a whole number of bytes.
template <int64_t RunRecord::*Field, const char* Name>
RunColumn StorageBytes() {
    return {Name,
            5,
            "bytes",
            [](const RunRecord& run) { return run.*Field < 0 ? std::string() : std::to_string(run.*Field); },
            [](const std::string& text, const Fields&, RunRecord* run, std::string* error) {
                run->*Field = -1;
                if (text.empty() || ToInteger(text, &(run->*Field), 0)) return true;
                *error = "a " + std::string(Name) + " '" + text + "' that is not a whole number of bytes";
                return false;
            },
            [](const RunRecord& run) { return run.*Field < 0 ? Json(nullptr) : Json(run.*Field); },
            [](const Json& value, RunRecord* run) { run->*Field = value.is_null() ? -1 : value.get<int64_t>(); },
            Name,
            nullptr,
            true};
}

// One of two words for a flag of the run: Yes for true.
template <auto Field, const char* Name, const char* Yes, const char* No>
RunColumn Word(bool inMessage) {
    return {Name,
            1,
            "",
            [](const RunRecord& run) { return std::string(run.*Field ? Yes : No); },
            [](const std::string& text, const Fields&, RunRecord* run, std::string*) {
                run->*Field = text == Yes;
                return text == Yes || text == No;
            },
            [](const RunRecord& run) { return Json(run.*Field ? Yes : No); },
            [](const Json& value, RunRecord* run) { run->*Field = value.get<std::string>() == Yes; },
            Name,
            nullptr,
            inMessage};
}

// The names the templates above need inside their functions.
constexpr char kRound[] = "round";
constexpr char kRun[] = "run";
constexpr char kKind[] = "kind";
constexpr char kWarmup[] = "warmup";
constexpr char kMeasured[] = "measured";
constexpr char kStatus[] = "status";
constexpr char kOk[] = "ok";
constexpr char kFailed[] = "failed";
constexpr char kP50[] = "p50_us";
constexpr char kP90[] = "p90_us";
constexpr char kP99[] = "p99_us";
constexpr char kP99_9[] = "p99_9_us";
constexpr char kMax[] = "max_us";
constexpr char kDiskRead[] = "disk_read_bytes";
constexpr char kDiskWrite[] = "disk_write_bytes";

// One entry per column, in the CSV's order: long, as it is the whole table
// and nothing else.
std::vector<RunColumn> MakeTable() {
    std::vector<RunColumn> table = {
        {"format_version", 1, "",
         [](const RunRecord& run) { return std::to_string(run.formatVersion); },
         [](const std::string& text, const Fields&, RunRecord* run, std::string* error) {
             int64_t version = 0;
             if (!ToInteger(text, &version) || version < kOldestFormatVersion || version > kFormatVersion) {
                 *error = "format version '" + text + "' instead of " + std::to_string(kOldestFormatVersion) +
                          " to " + std::to_string(kFormatVersion);
                 return false;
             }
             run->formatVersion = static_cast<int>(version);
             return true;
         },
         [](const RunRecord& run) { return Json(run.formatVersion); }, [](const Json&, RunRecord*) {}, nullptr,
         nullptr, false},
        Text<&RunRecord::startedUtc>("started_utc", 1, "started_utc", true),
        Text<&RunRecord::host>("host", 1, nullptr, true),
        Text<&RunRecord::os>("os", 1, nullptr, true),
        Text<&RunRecord::filesystem>("filesystem", 1, nullptr, true),
        // The file the run was given; the point's own but in a rank's row.
        {"file", 1, "",
         [](const RunRecord& run) { return run.file; },
         [](const std::string& text, const Fields&, RunRecord* run, std::string*) {
             run->file = text;
             run->point.file = text;
             return true;
         },
         [](const RunRecord& run) { return Json(run.file); },
         [](const Json& value, RunRecord* run) { run->file = value.get<std::string>(); }, nullptr, nullptr, true},
        {"workload", 1, "",
         [](const RunRecord& run) { return run.point.workload; },
         [](const std::string& text, const Fields&, RunRecord* run, std::string*) {
             run->point.workload = text;
             return true;
         },
         [](const RunRecord& run) { return Json(run.point.workload); },
         [](const Json& value, RunRecord* run) { run->point.workload = value.get<std::string>(); }, nullptr,
         nullptr, false},
        PointSize<&Point::pageSize, 1, kMostInt32>("page_size", "bytes"),
        PointSize<&Point::pagesPerRequest, 0, kMostInt32>("pages_per_request", "pages"),
        PointSize<&Point::fileSize, 1, std::numeric_limits<int64_t>::max()>("file_size", "bytes"),
        {"cache", 1, "",
         [](const RunRecord& run) { return run.point.cache; },
         [](const std::string& text, const Fields&, RunRecord* run, std::string*) {
             run->point.cache = text;
             return true;
         },
         [](const RunRecord& run) { return Json(run.point.cache); },
         [](const Json& value, RunRecord* run) { run->point.cache = value.get<std::string>(); }, nullptr, nullptr,
         false},
        // After a cold eviction: the share of the file's pages still in
        // memory; empty (null) where not measured.
        {"cache_resident_fraction", 1, "0..1",
         [](const RunRecord& run) {
             return run.cacheResidentFraction < 0 ? std::string() : Decimal(run.cacheResidentFraction);
         },
         [](const std::string& text, const Fields&, RunRecord* run, std::string* error) {
             double& share = run->cacheResidentFraction;
             if (text.empty() || (ParseDecimal(text, &share) && share >= 0 && share <= 1)) return true;
             *error = "a cache_resident_fraction '" + text + "' that is not a share from 0 to 1";
             return false;
         },
         [](const RunRecord& run) {
             return run.cacheResidentFraction < 0 ? Json(nullptr) : Json(run.cacheResidentFraction);
         },
         [](const Json& value, RunRecord* run) {
             run->cacheResidentFraction = value.is_null() ? -1 : value.get<double>();
         },
         "cache_resident_fraction", nullptr, true},
        Whole<&RunRecord::round, kRound, 1, kMostRoundNumber>(),
        Whole<&RunRecord::run, kRun, 1, kMostRoundNumber>(),
        Word<&RunRecord::warmup, kKind, kWarmup, kMeasured>(false),
        Figure<&RunRecord::mbPerS, ReadMbPerS>("mb_per_s", "MB/s (1 MB = 1,048,576 bytes)"),
        Figure<&RunRecord::elapsedS, ReadElapsed>("elapsed_s", "s"),
        Word<&RunRecord::ok, kStatus, kOk, kFailed>(true),
        Text<&RunRecord::error>("error", 1, "error", true),
        Text<&RunRecord::command>("command", 1, "command", true),
        // A file without the rank columns was written by a world of one.
        {"ranks", 2, "",
         [](const RunRecord& run) { return std::to_string(run.ranks); },
         [](const std::string& text, const Fields&, RunRecord* run, std::string*) {
             return ToInteger(text, &run->ranks, 1, kMostInt32);
         },
         [](const RunRecord& run) { return Json(run.ranks); }, [](const Json&, RunRecord*) {}, nullptr, nullptr,
         false},
        {"rank", 2, "",
         [](const RunRecord& run) { return run.rank == kAllRanks ? std::string("all") : std::to_string(run.rank); },
         [](const std::string& text, const Fields&, RunRecord* run, std::string*) {
             if (text == "all") {
                 run->rank = kAllRanks;
                 return true;
             }
             return ToInteger(text, &run->rank) && run->rank >= 0 && run->rank < run->ranks;
         },
         [](const RunRecord& run) { return Json(run.rank); }, [](const Json&, RunRecord*) {}, nullptr, nullptr,
         false},
        {"program", 3, "",
         [](const RunRecord& run) { return run.point.program; },
         [](const std::string& text, const Fields&, RunRecord* run, std::string*) {
             run->point.program = text;
             return true;
         },
         [](const RunRecord& run) { return Json(run.point.program); },
         [](const Json& value, RunRecord* run) { run->point.program = value.get<std::string>(); }, nullptr,
         nullptr, false},
        {"seed", 3, "",
         [](const RunRecord& run) { return run.seed; },
         [](const std::string& text, const Fields&, RunRecord* run, std::string* error) {
             run->seed = text;
             if (text.find_first_not_of("0123456789") == std::string::npos) return true;
             *error = "a seed '" + text + "' that is not digits";
             return false;
         },
         [](const RunRecord& run) { return Json(run.seed); }, [](const Json&, RunRecord*) {}, nullptr, nullptr,
         false},
        Text<&RunRecord::note>("note", 3, nullptr, true),
        Latency<&RunLatency::p50Us, kP50>("p50"),
        Latency<&RunLatency::p90Us, kP90>("p90"),
        Latency<&RunLatency::p99Us, kP99>("p99"),
        Latency<&RunLatency::p99_9Us, kP99_9>("p99_9"),
        Latency<&RunLatency::maxUs, kMax>("max"),
        // The name of the run's kept trace in --trace-dir; left out of the
        // JSON where none was kept.
        {"trace", 4, "",
         [](const RunRecord& run) { return run.trace; },
         [](const std::string& text, const Fields&, RunRecord* run, std::string*) {
             run->trace = text;
             return true;
         },
         [](const RunRecord& run) { return run.trace.empty() ? kLeftOut : Json(run.trace); },
         [](const Json& value, RunRecord* run) { run->trace = value.is_null() ? "" : value.get<std::string>(); },
         "trace", nullptr, true},
        // Follows from the MB/s and the request's bytes: written for the
        // reader of the file, checked and not read back (a file of an older
        // version has it all the same).
        {"iops", 5, "requests/s",
         [](const RunRecord& run) { return run.ok ? Decimal(RequestsPerSecond(run)) : std::string(); },
         [](const std::string& text, const Fields& fields, RunRecord* run, std::string* error) {
             static const size_t status = ColumnIndex("status");
             if (fields[status] != "ok") return true;
             double value = 0;
             // Six decimals write fewer than a millionth of a request a
             // second (a slow run of large requests) as 0: that 0 is what
             // the sweep wrote, and reads back.
             const bool writtenAsZero = RequestsPerSecond(*run) < 0.000001;
             if (!ParseDecimal(text, &value) || value < 0 || (value == 0 && !writtenAsZero)) {
                 *error = "the iops of an ok run is '" + text + "', not a positive number";
                 return false;
             }
             if (value <= kCsvMostMbPerS * 1048576.0) return true;
             *error = "the iops of an ok run is '" + text + "', more than 1048576000000000000000: the most MB/s " +
                      "read (10^15) over requests of one byte make fewer, and a larger number " + kPastTheRange;
             return false;
         },
         [](const RunRecord& run) { return run.ok ? Json(RequestsPerSecond(run)) : Json(nullptr); },
         [](const Json&, RunRecord*) {}, "iops", nullptr, false},
        StorageBytes<&RunRecord::diskReadBytes, kDiskRead>(),
        StorageBytes<&RunRecord::diskWriteBytes, kDiskWrite>(),
    };
    return table;
}

}  // namespace

const std::vector<RunColumn>& RunColumnTable() {
    static const std::vector<RunColumn> table = MakeTable();
    return table;
}

size_t ColumnIndex(const char* name) {
    const std::vector<RunColumn>& table = RunColumnTable();
    for (size_t k = 0; k < table.size(); ++k) {
        if (std::string(table[k].name) == name) return k;
    }
    std::abort();  // a name not in the table is the sweep's own mistake
}

const std::vector<std::string>& RunColumns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> names;
        for (const RunColumn& column : RunColumnTable()) names.push_back(column.name);
        return names;
    }();
    return columns;
}

std::vector<std::string> RunToFields(const RunRecord& run) {
    std::vector<std::string> fields;
    for (const RunColumn& column : RunColumnTable()) fields.push_back(column.write(run));
    return fields;
}

Json RunJson(const RunRecord& run) {
    Json json = Json::object();
    for (const RunColumn& column : RunColumnTable()) {
        if (column.jsonKey == nullptr) continue;
        const Json value = column.toJson(run);
        if (value.is_discarded()) continue;
        Json& object = column.jsonGroup == nullptr ? json : json[column.jsonGroup];
        object[column.jsonKey] = value;
    }
    return json;
}

Json MessageColumns(const RunRecord& run) {
    Json json = Json::object();
    for (const RunColumn& column : RunColumnTable()) {
        if (!column.inMessage) continue;
        const Json value = column.toJson(run);
        if (!value.is_discarded()) json[column.name] = value;
    }
    return json;
}

bool ReadMessageColumns(const Json& message, RunRecord* run) {
    if (!message.is_object()) return false;
    try {
        for (const RunColumn& column : RunColumnTable()) {
            if (!column.inMessage) continue;
            const auto found = message.find(column.name);
            column.fromJson(found == message.end() ? Json(nullptr) : *found, run);
        }
    } catch (const Json::exception&) {
        return false;
    }
    return true;
}

}  // namespace sweep
