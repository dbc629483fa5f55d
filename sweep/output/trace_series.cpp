/*
 * Reads a JSON latency trace written by the measured program into a TraceSeries, checks it against
 * the run it is meant to belong to, and derives the series that charts plot. ParseTrace first
 * walks the text with a counting SAX handler that stops at too many values or too deep a nesting.
 * Only then does it build a document, which FromJson copies field by field through typed readers
 * that throw Malformed; that is turned into a "path: reason" error. TraceMismatch compares
 * settings, then request and byte totals, then the timed span, and reports the first difference.
 * IntervalThroughputs and IntervalsPerPoint turn each direction's bytes per interval into a
 * bounded number of MiB/s points.
 */
#include "output/trace_series.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "output/output_check.h"
#include "output/table.h"
#include "plan/workloads.h"
#include "src/measure/trace_file_name.h"

namespace sweep {

namespace {

// A trace of the program holds fewer than 50,000 values (4,096 intervals
// and some 4,350 buckets of three numbers in each direction) nested four
// deep: a text past these is no trace, and is refused before it is taken
// apart into far more memory than it takes itself.
constexpr size_t kMostValues = size_t{1} << 17;
// Twice the depth a trace uses, counted each time an object or array opens.
constexpr size_t kDeepest = 8;

// Counts the values and depth of a JSON text without keeping any of it.
class TraceShape : public nlohmann::json_sax<nlohmann::json> {
public:
    // Set once either limit is passed and never cleared. ParseTrace reads it to tell an oversized
    // text from one that is not JSON.
    bool tooBig = false;

    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool string(string_t&) override { return Value(); }
    // Returning false from any callback stops the parse, and a parse error does the same here.
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return Open(); }
    // Keys count as values too, so an object of n scalar members counts 2n + 1 toward the limit.
    bool key(string_t&) override { return Value(); }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(); }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool Value() {
        // Once over the limit, every later callback returns false at once.
        tooBig = tooBig || ++values_ > kMostValues;
        return !tooBig;
    }
    bool Open() {
        // Opening counts toward the depth and as one value; the depth is checked on each open, so
        // exceeding it anywhere fails the parse.
        tooBig = tooBig || ++depth_ > kDeepest;
        return Value();
    }
    bool Close() {
        // Closing never fails. The parser pairs each close with an earlier open, so depth_ returns
        // to where it was.
        --depth_;
        return true;
    }
    size_t values_ = 0;
    size_t depth_ = 0;
};

// A field that is not what a trace holds there; its reason is the message.
struct Malformed {
    // Thrown by the field readers below and caught in ParseTrace and ReadBuckets, which hand the
    // reason on as error text.
    std::string reason;
};

// The field name of object, which must be there.
const nlohmann::json& Field(const nlohmann::json& object, const char* name) {
    // A value that is not an object is treated like a missing field, so the message names the
    // field that was asked for.
    if (!object.is_object() || !object.contains(name)) throw Malformed{std::string("no field ") + name};
    return object.at(name);
}

// A whole number from least to most.
int64_t Whole(const nlohmann::json& value, const char* name, int64_t least, int64_t most = INT64_MAX) {
    // nlohmann reports an unsigned number as an integer as well, so this branch excludes it first;
    // a value above INT64_MAX can only arrive as unsigned.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const int64_t number = value.get<int64_t>();
        if (number >= least && number <= most) return number;
    } else if (value.is_number_unsigned()) {
        const uint64_t number = value.get<uint64_t>();
        // Compared as uint64, so a value above most is rejected rather than wrapped. With least at
        // 0 or below, any unsigned value passes the lower bound; with least 1, a 0 is refused and
        // 7 is accepted.
        if (least <= 0 && number <= static_cast<uint64_t>(most)) return static_cast<int64_t>(number);
        if (least > 0 && number >= static_cast<uint64_t>(least) && number <= static_cast<uint64_t>(most)) {
            return static_cast<int64_t>(number);
        }
    }
    // Floats, strings and out-of-range numbers all end here. A page size of 0 gives "a page size
    // that is not a whole number from 1 to 9223372036854775807".
    throw Malformed{std::string(name) + " that is not a whole number from " + std::to_string(least) + " to " +
                    std::to_string(most)};
}

// A count: a whole number of 0 or more, as far as 64 bits go.
uint64_t Count(const nlohmann::json& value, const char* name) {
    // An unsigned value is taken whole, up to UINT64_MAX. A negative one goes through Whole and is
    // refused with the 0-to-INT64_MAX message.
    if (value.is_number_unsigned()) return value.get<uint64_t>();
    return static_cast<uint64_t>(Whole(value, name, 0));
}

std::string Text(const nlohmann::json& value, const char* name) {
    if (!value.is_string()) throw Malformed{std::string(name) + " that is not a string"};
    return value.get<std::string>();
}

bool Boolean(const nlohmann::json& value, const char* name) {
    if (!value.is_boolean()) throw Malformed{std::string(name) + " that is not true or false"};
    return value.get<bool>();
}

// The sweep's name of the workload the trace's settings describe.
std::string SweepWorkload(const std::string& traced, const TraceSeries& series) {
    // A flag counts as set only when it is listed as true; an absent flag leaves these false.
    bool unbuffered = false;
    bool writeThrough = false;
    for (const auto& flag : series.flags) {
        unbuffered = unbuffered || (flag.first == "unbuffered" && flag.second);
        writeThrough = writeThrough || (flag.first == "write_through" && flag.second);
    }
    if (traced == "sequential-read") return unbuffered ? "read-unbuffered" : "read";
    if (traced == "sequential-write") {
        if (writeThrough) return "write-through";
        return unbuffered ? "write-unbuffered" : "write";
    }
    if (traced == "random-read") return unbuffered ? "random-read-history" : "random-read";
    if (traced == "random-read-write") return "read-write";
    if (traced == "scatter-read") return "scatter";
    if (traced == "gather-write") return "gather";
    // Empty for any other traced workload, which FromJson refuses as unknown.
    return std::string();
}

void BucketsOf(const nlohmann::json& histogram, std::vector<LatencyBucket>* buckets) {
    if (!histogram.is_array()) throw Malformed{"a histogram that is not a list"};
    for (const nlohmann::json& bucket : histogram) {
        // Each bucket must be a list of exactly three counts: lower bound, upper bound and
        // requests. Buckets are appended after any already present.
        if (!bucket.is_array() || bucket.size() != 3) throw Malformed{"a bucket that is not [lower, upper, count]"};
        buckets->push_back(
            {Count(bucket[0], "a bucket bound"), Count(bucket[1], "a bucket bound"), Count(bucket[2], "a count")});
    }
}

// Whether the buckets ascend, each with its bounds in order, and hold every
// request once.
bool WholeHistogram(const Latencies& latencies) {
    uint64_t counted = 0;
    uint64_t previous = 0;
    for (const LatencyBucket& bucket : latencies.buckets) {
        // Bounds must rise within a bucket, and buckets may touch but not overlap:
        // [0,10,3],[10,20,2] passes, [0,10,3],[5,20,2] fails. The sum is checked before adding so
        // it cannot wrap.
        if (bucket.upper <= bucket.lower || bucket.lower < previous || bucket.count > UINT64_MAX - counted) {
            return false;
        }
        previous = bucket.upper;
        counted += bucket.count;
    }
    // The counts must add up to exactly the stated requests. With 5 requests the passing example
    // above holds; with 6 it does not.
    return counted == latencies.requests;
}

bool ReadDirections(const nlohmann::json& trace, TraceSeries* series, std::string* reason) {
    for (const char* name : {"reads", "writes"}) {
        // A missing direction is skipped, but a direction that is present must have every field
        // read below.
        if (!trace.contains(name)) continue;
        const nlohmann::json& stream = trace.at(name);
        TraceDirection direction{name, {}, {}, 0};
        const nlohmann::json& durations = Field(stream, "duration_ns");
        direction.latencies.requests = Count(Field(stream, "requests"), "requests");
        direction.bytes = stream.contains("bytes") ? Count(stream.at("bytes"), "bytes") : 0;
        // Minimum and maximum are required only when there were requests; an idle direction leaves
        // them as initialised.
        if (direction.latencies.requests > 0) {
            direction.latencies.minNs = Count(Field(durations, "min"), "a minimum");
            direction.latencies.maxNs = Count(Field(durations, "max"), "a maximum");
        }
        BucketsOf(Field(stream, "histogram"), &direction.latencies.buckets);
        if (!WholeHistogram(direction.latencies)) {
            *reason = std::string("a histogram of ") + name + " that does not hold its requests in ascending buckets";
            return false;
        }
        const nlohmann::json& counts = Field(stream, "bytes_per_interval");
        if (!counts.is_array()) throw Malformed{"bytes_per_interval that is not a list"};
        for (const nlohmann::json& bytes : counts) {
            // Anything that is not a number becomes -1 and fails the test. !(value >= 0) also
            // catches NaN, which compares false.
            const double value = bytes.is_number() ? bytes.get<double>() : -1;
            if (!(value >= 0) || !std::isfinite(value)) {
                *reason = std::string("a negative or non-finite byte count in ") + name;
                return false;
            }
            direction.bytesPerInterval.push_back(value);
        }
        // Directions are pushed reads first, then writes, the order in which WorkMismatch names
        // the ones it expects.
        series->directions.push_back(direction);
    }
    // A trace must hold at least one direction; otherwise this is the reason given.
    if (series->directions.empty()) *reason = "neither reads nor writes";
    return !series->directions.empty();
}

// The flags of the trace's settings, in the order the program writes them.
TraceFlags FlagsOf(const nlohmann::json& settings) {
    TraceFlags flags;
    // Only the flags present are kept, in this fixed order. SettingsMismatch later requires each
    // flag it expects to be among them.
    for (const char* name : {"sequential", "unbuffered", "write_through", "sgio", "debug", "detailed_debug"}) {
        if (settings.contains(name)) flags.emplace_back(name, Boolean(settings.at(name), name));
    }
    return flags;
}

// Fills series from the document; false with the reason.
bool FromJson(const nlohmann::json& trace, TraceSeries* series, std::string* reason) {
    // The format name and a version of exactly 1 must both match. Any other value, including a
    // version written as a string, is refused before any other field is read.
    if (!trace.contains("format") || trace.at("format") != "zuzuzavev-trace" || !trace.contains("version") ||
        trace.at("version") != 1) {
        *reason = "not a zuzuzavev trace of version 1";
        return false;
    }
    const nlohmann::json& settings = Field(trace, "settings");
    if (!settings.is_object()) throw Malformed{"settings that are not an object"};
    series->flags = FlagsOf(settings);
    // The flags are read first because the sweep's workload name depends on unbuffered and
    // write_through.
    series->workload = SweepWorkload(Text(Field(trace, "workload"), "a workload"), *series);
    if (series->workload.empty()) {
        *reason = "an unknown workload";
        return false;
    }
    series->file = settings.contains("file") ? Text(settings.at("file"), "a file") : std::string();
    series->fileSize = Whole(Field(settings, "file_size"), "a file size", 1);
    series->pageSize = Whole(Field(settings, "page_size"), "a page size", 1);
    series->pagesPerRequest =
        settings.contains("pages_per_request") ? Whole(settings.at("pages_per_request"), "pages per request", 1) : 1;
    // The overall requests and bytes default to 0; WorkMismatch then compares them with the run's
    // totals.
    series->requests = trace.contains("requests") ? Count(trace.at("requests"), "requests") : 0;
    series->bytes = trace.contains("bytes") ? Count(trace.at("bytes"), "bytes") : 0;
    series->intervalNs = Whole(Field(trace, "interval_ns"), "an interval", 1);
    const nlohmann::json& span = Field(trace, "span");
    series->elapsedNs = Whole(Field(span, "elapsed_ns"), "an elapsed time", 1);
    // Its clocks only time the ranks of a sweep together: a trace without
    // them still gives its requests.
    const auto clock = [&](const char* name) {
        // INT64_MIN as the lower bound accepts any signed value, so a clock may be negative; an
        // absent clock is 0.
        return span.contains(name) ? Whole(span.at(name), name, INT64_MIN) : int64_t{0};
    };
    series->span = {clock("start_monotonic_ns"), clock("end_monotonic_ns"), clock("start_wall_ns"),
                    clock("end_wall_ns")};
    // The directions are read last, and their result is the result of the whole parse.
    return ReadDirections(trace, series, reason);
}

}  // namespace

nlohmann::json BucketsJson(const std::vector<LatencyBucket>& buckets) {
    nlohmann::json list = nlohmann::json::array();
    // Each bucket becomes [lower, upper, count], the shape BucketsOf reads back.
    for (const LatencyBucket& bucket : buckets) list.push_back({bucket.lower, bucket.upper, bucket.count});
    return list;
}

bool ReadBuckets(const nlohmann::json& json, std::vector<LatencyBucket>* buckets, std::string* reason) {
    try {
        // On failure, the buckets appended before the malformed one remain in the vector.
        BucketsOf(json, buckets);
    } catch (const Malformed& malformed) {
        *reason = malformed.reason;
        return false;
    }
    return true;
}

bool ParseTrace(const std::string& text, const std::string& path, TraceSeries* series, std::string* error) {
    *series = TraceSeries();
    // The series was reset just above, so nothing from an earlier parse remains; the path is kept
    // for TraceMismatch's messages.
    series->path = path;
    std::string reason;
    // The JSON reader takes a NUL for the end of its input: what follows
    // one would go unseen.
    const size_t nul = text.find('\0');
    TraceShape shape;
    if (nul != std::string::npos) {
        reason = "not JSON: a NUL byte at offset " + std::to_string(nul);
    } else if (!nlohmann::json::sax_parse(text, &shape, nlohmann::json::input_format_t::json, true)) {
        reason = shape.tooBig ? "not a trace: more values, or deeper, than a trace of the program holds" : "not JSON";
    }
    if (reason.empty()) {
        // Parsed a second time, now into a document, only after the SAX pass succeeded. The false
        // argument yields a discarded value instead of throwing.
        const nlohmann::json trace = nlohmann::json::parse(text, nullptr, false);
        // This default is kept for JSON that is not an object; FromJson overwrites it on every
        // other failure.
        reason = "not a zuzuzavev trace of version 1";
        if (!trace.is_discarded() && trace.is_object()) {
            try {
                if (FromJson(trace, series, &reason)) return true;
            } catch (const Malformed& malformed) {
                reason = malformed.reason;
            } catch (const nlohmann::json::exception&) {
                // Type errors that nlohmann throws from at() or get() on fields the readers above
                // do not check end here.
                reason = "a field of the wrong type";
            }
        }
    }
    *error = path + ": " + reason;
    // Every failure is reported as "path: reason".
    return false;
}

bool ReadTraceFile(const std::string& path, TraceSeries* series, std::string* error) {
    // As every input: a FIFO or a device is refused, not waited on.
    std::string text;
    // On a read failure the series is reset, and the error comes from ReadInputFile.
    if (!ReadInputFile(path, &text, error)) {
        *series = TraceSeries();
        return false;
    }
    return ParseTrace(text, path, series, error);
}

namespace {

// The flags the program sets for a workload's options.
TraceFlags FlagsOfWorkload(const WorkloadInfo& workload) {
    const auto has = [&](const char* option) {
        return std::find(workload.options.begin(), workload.options.end(), option) != workload.options.end();
    };
    // Sequential unless "-ran" is among the options. Both debug flags are expected false, so a
    // trace written with debugging on never matches a run.
    return {{"sequential", !has("-ran")}, {"unbuffered", has("-unbuffered")}, {"write_through", has("-writethru")},
            {"sgio", has("-sgio")},       {"debug", false},                     {"detailed_debug", false}};
}

std::string Number(int64_t value) { return std::to_string(value); }

// The first of the settings that differs, as "its X is A, the run's B".
std::string SettingsMismatch(const TraceSeries& series, const TracedRun& run, const WorkloadInfo& workload) {
    const Point& point = run.point;
    if (series.workload != point.workload) return "its workload is " + series.workload + ", the run's " + point.workload;
    // The program writes a name that is not UTF-8 with U+FFFD for what is
    // not (trace_file_name.h): the run's name is compared so written.
    const std::string file = TraceFileName(run.file);
    if (series.file != file) return "its file is \"" + series.file + "\", the run's \"" + file + "\"";
    if (series.fileSize != point.fileSize) {
        return "its file size is " + Number(series.fileSize) + ", the run's " + Number(point.fileSize);
    }
    if (series.pageSize != point.pageSize) {
        return "its page size is " + Number(series.pageSize) + ", the run's " + Number(point.pageSize);
    }
    // A point's pages per request of 0 or less compares as 1, the default FromJson gives a trace
    // without that field.
    const int64_t pages = std::max<int64_t>(point.pagesPerRequest, 1);
    if (series.pagesPerRequest != pages) {
        return "its pages per request are " + Number(series.pagesPerRequest) + ", the run's " + Number(pages);
    }
    for (const auto& flag : FlagsOfWorkload(workload)) {
        const auto stated = std::find_if(series.flags.begin(), series.flags.end(),
                                         [&](const auto& one) { return one.first == flag.first; });
        // A trace that omits any expected flag is a mismatch, even when the run sets that flag
        // false.
        if (stated == series.flags.end()) return "it does not state " + flag.first;
        if (stated->second != flag.second) {
            return "its " + flag.first + " is " + (stated->second ? "true" : "false") + ", the run's " +
                   (flag.second ? "true" : "false");
        }
    }
    return std::string();
}

// The first of the requests and bytes that differs from what the run moves:
// the file size in each direction, in requests of the page size times the
// pages per request.
std::string WorkMismatch(const TraceSeries& series, const TracedRun& run, const WorkloadInfo& workload) {
    const Point& point = run.point;
    std::vector<std::string> directions;
    // A report kind of "Write" means writes only, "Read" means reads only, and any other kind
    // means both, always named reads before writes.
    if (workload.reportKind != "Write") directions.push_back("reads");
    if (workload.reportKind != "Read") directions.push_back("writes");
    std::string stated;
    for (const TraceDirection& direction : series.directions) stated += (stated.empty() ? "" : " and ") + direction.name;
    std::string expected;
    for (const std::string& name : directions) expected += (expected.empty() ? "" : " and ") + name;
    // The joined names are compared, so a trace holding writes for a read run gives "it holds
    // writes, the run makes reads".
    if (stated != expected) return "it holds " + stated + ", the run makes " + expected;
    const int64_t perRequest = point.pageSize * std::max<int64_t>(point.pagesPerRequest, 1);
    if (perRequest <= 0 || point.fileSize <= 0) return "the run moves no bytes";
    const uint64_t bytes = static_cast<uint64_t>(point.fileSize);
    // Integer division: a 256 MiB file in 4 KiB pages, one per request, gives 65,536 requests.
    // Each direction must still report the whole 268,435,456 bytes.
    const uint64_t requests = bytes / static_cast<uint64_t>(perRequest);
    for (const TraceDirection& direction : series.directions) {
        if (direction.latencies.requests != requests) {
            return "its " + direction.name + " are " + std::to_string(direction.latencies.requests) +
                   " requests, the run's " + std::to_string(requests);
        }
        if (direction.bytes != bytes) {
            return "its " + direction.name + " moved " + std::to_string(direction.bytes) + " bytes, the run " +
                   std::to_string(bytes);
        }
    }
    const uint64_t count = series.directions.size();
    // The totals are the per-direction values times the number of directions: a run with both
    // directions and 65,536 requests each way must state 131,072.
    if (series.requests != requests * count) {
        return "its requests are " + std::to_string(series.requests) + ", the run's " + std::to_string(requests * count);
    }
    if (series.bytes != bytes * count) {
        return "its bytes are " + std::to_string(series.bytes) + ", the run's " + std::to_string(bytes * count);
    }
    return std::string();
}

// Whether the trace's span lies within the program's lifetime and is the
// time its report gives, to the microsecond the report prints.
std::string SpanMismatch(const TraceSeries& series, const TracedRun& run) {
    const TimedSpan& span = series.span;
    // The monotonic start and end must lie within the run's start and end, and must be in order.
    if (span.startMonotonicNs < run.startNs || span.endMonotonicNs > run.endNs ||
        span.endMonotonicNs < span.startMonotonicNs) {
        return "its span (" + Number(span.startMonotonicNs) + " to " + Number(span.endMonotonicNs) +
               " ns) is not within the run's (" + Number(run.startNs) + " to " + Number(run.endNs) + " ns)";
    }
    const double spanS = static_cast<double>(span.endMonotonicNs - span.startMonotonicNs) / 1e9;
    const double elapsedS = static_cast<double>(series.elapsedNs) / 1e9;
    // The report prints microseconds; the span's ends and its length are
    // each rounded to the nanosecond.
    constexpr double kSlackS = 2e-6;
    // The span's own length must agree with elapsed_ns, and elapsed_ns with the run's reported
    // time, each within 2 µs: 1.0000015 s against 1.000000 s passes, 1.000003 s does not.
    if (std::fabs(spanS - elapsedS) > kSlackS || std::fabs(elapsedS - run.elapsedS) > kSlackS) {
        return "its span of " + Format("%.9f", elapsedS) + " s is not the run's elapsed time of " +
               Format("%.6f", run.elapsedS) + " s";
    }
    return std::string();
}

}  // namespace

std::string TraceMismatch(const TraceSeries& series, const TracedRun& run) {
    const WorkloadInfo* workload = FindWorkload(run.point.workload);
    if (workload == nullptr) return "the run's workload " + run.point.workload + " is unknown";
    std::string mismatch = SettingsMismatch(series, run, *workload);
    // Settings first, then work, then span; only the first kind of difference found is reported.
    if (mismatch.empty()) mismatch = WorkMismatch(series, run, *workload);
    if (mismatch.empty()) mismatch = SpanMismatch(series, run);
    // An empty result means the trace belongs to the run.
    return mismatch.empty() ? mismatch : series.path + " is not the trace of this run: " + mismatch;
}

Latencies AllRequests(const TraceSeries& series) {
    std::vector<Latencies> directions;
    for (const TraceDirection& direction : series.directions) directions.push_back(direction.latencies);
    return MergeLatencies(directions);
}

std::vector<double> IntervalThroughputs(const TraceSeries& series, const TraceDirection& direction,
                                        size_t perPoint) {
    // MB here means MiB: bytes are divided by 1024 × 1024.
    std::vector<double> mbPerS;
    const size_t count = direction.bytesPerInterval.size();
    // The width of one point in ns: with 10 ms intervals and 4 per point, 40 ms.
    const double width = static_cast<double>(series.intervalNs) * static_cast<double>(perPoint);
    for (size_t first = 0; first < count; first += perPoint) {
        double bytes = 0;
        for (size_t k = first; k < std::min(first + perPoint, count); ++k) bytes += direction.bytesPerInterval[k];
        const double start = static_cast<double>(first) * static_cast<double>(series.intervalNs);
        // The last point is cut at the elapsed time, so a group ending past it is not spread over
        // time the run did not last.
        const double end = std::min(start + width, static_cast<double>(series.elapsedNs));
        // A floor of 1 ns keeps a group that starts at or past the end from dividing by zero or by
        // a negative time. 40 MiB over 0.04 s gives 1000 MiB/s.
        const double seconds = std::max(end - start, 1.0) / 1e9;
        mbPerS.push_back(bytes / (1024.0 * 1024.0) / seconds);
    }
    return mbPerS;
}

size_t IntervalsPerPoint(const TraceDirection& direction) {
    constexpr size_t kMostPoints = 400;
    constexpr double kLeastRequestsPerPoint = 8;
    const size_t count = direction.bytesPerInterval.size();
    const double requestsPerInterval =
        count > 0 ? static_cast<double>(direction.latencies.requests) / static_cast<double>(count) : 0;
    size_t perPoint = 1;
    const bool fewRequests = requestsPerInterval > 0;  // a direction without requests has nothing to join
    // Doubles the grouping until there are at most 400 points and each averages at least 8
    // requests, or until one group holds all the intervals.
    while (perPoint < count &&
           ((count + perPoint - 1) / perPoint > kMostPoints ||
            (fewRequests && requestsPerInterval * static_cast<double>(perPoint) < kLeastRequestsPerPoint))) {
        // 4,096 intervals with 65,536 requests (16 each) go 1, 2, 4, 8, 16 and stop at 256 points.
        // 100 intervals with 200 requests stop at 4, the first size that gives 8 requests a point.
        perPoint *= 2;
    }
    return perPoint;
}

}  // namespace sweep
