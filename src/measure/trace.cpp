/*
 * Records each traced request's duration into a histogram per direction and its bytes into a
 * series of intervals, then writes the whole trace as a JSON document after the report. SetUpTrace
 * fills the one static trace before the clock starts, and the request loop passes the reading from
 * MarkRequest to RecordCompletion. WriteTrace checks the destination with TraceRefusal, prints
 * through PrintTrace into a new file from CreateTemporaryBeside, and renames that file over the
 * destination. PrintTrace first widens both directions' series to one shared interval that covers
 * the span, so their arrays line up. Counter ticks become nanoseconds through nanosecondsPerTick,
 * and wall times come from the one counter and wall-clock pair read at set-up.
 */
#include "measure/trace.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include "measure/trace_file_name.h"

namespace {

// The C runtime's descriptors, as each system names them: a file made new
// (never one that is there, nor through a link), and its stream.
#ifdef _WIN32
int OpenNewFile(const char* path) {
    // _O_CREAT with _O_EXCL fails with EEXIST when anything is already at the path, which
    // CreateTemporaryBeside takes as a sign to try the next name.
    return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
FILE* WritingStream(int descriptor) { return _fdopen(descriptor, "wb"); }
void CloseDescriptor(int descriptor) { _close(descriptor); }
int ProcessId() { return _getpid(); }
#else
// O_EXCL also refuses a symbolic link at the path instead of following it, and O_CLOEXEC keeps the
// descriptor from passing to a started program.
int OpenNewFile(const char* path) { return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }
FILE* WritingStream(int descriptor) { return fdopen(descriptor, "wb"); }
void CloseDescriptor(int descriptor) { close(descriptor); }
int ProcessId() { return static_cast<int>(getpid()); }
#endif

// The one trace of the process. It lives in static storage so that setting
// it up allocates nothing and no path of a workload has to release it; the
// pages it takes are touched only when a trace is set up.
RequestTrace traceStorage;

constexpr double kNanosecondsPerSecond = 1e9;
// From 1601-01-01, where the system time counts from, to 1970-01-01, in
// the system time's units of 100 ns.
constexpr uint64_t kUnixEpochInSystemTime = 116444736000000000u;

const char* const kPercentileNames[] = {"p50", "p90", "p99", "p99.9", "p99.99"};
const double kPercentiles[] = {50, 90, 99, 99.9, 99.99};

// A difference of zero or fewer ticks gives 0 instead of a negative value cast to a huge unsigned
// one. Example: 2,500 ticks at 100 ns per tick (a 10 MHz counter) give 250,000 ns.
uint64_t TicksToNs(const RequestTrace& trace, LONGLONG ticks) {
    if (ticks <= 0) return 0;
    return static_cast<uint64_t>(static_cast<double>(ticks) * trace.nanosecondsPerTick);
}

int64_t WallClockNs() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    const uint64_t units = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // The FILETIME counts 100 ns units; taking off the offset and multiplying by 100 gives
    // nanoseconds since 1970. Example: 116444736000000003 units give 300 ns.
    return (static_cast<int64_t>(units) - static_cast<int64_t>(kUnixEpochInSystemTime)) * 100;
}

// Slot i takes slots 2i and 2i+1; working upward in place is sound because each source index is at
// least i, so none is overwritten before it is read. Example: [5, 3, 2, 0, ...] becomes [8, 2,
// ...], and a 2^17 ns interval becomes 2^18 ns.
void MergeSlotPairs(ByteSeries* series) {
    for (int i = 0; i < kSeriesSlots / 2; ++i) {
        series->bytes[i] = series->bytes[2 * i] + series->bytes[2 * i + 1];
    }
    for (int i = kSeriesSlots / 2; i < kSeriesSlots; ++i) series->bytes[i] = 0;
    ++series->intervalShift;
}

const char* WorkloadName(WorkloadKind kind) {
    switch (kind) {
        case WorkloadKind::SequentialRead: return "sequential-read";
        case WorkloadKind::SequentialWrite: return "sequential-write";
        case WorkloadKind::RandomRead: return "random-read";
        case WorkloadKind::RandomReadWrite: return "random-read-write";
        case WorkloadKind::ScatterRead: return "scatter-read";
        case WorkloadKind::GatherWrite: return "gather-write";
    }
    // Reached only by a value outside the named enumerators.
    return "unknown";
}

// These two tests set each stream's used flag; RandomReadWrite is counted in both directions.
bool Reads(WorkloadKind kind) {
    return kind == WorkloadKind::SequentialRead || kind == WorkloadKind::RandomRead ||
           kind == WorkloadKind::RandomReadWrite || kind == WorkloadKind::ScatterRead;
}

bool Writes(WorkloadKind kind) {
    return kind == WorkloadKind::SequentialWrite || kind == WorkloadKind::RandomReadWrite ||
           kind == WorkloadKind::GatherWrite;
}

const char* Boolean(bool value) { return value ? "true" : "false"; }

// text as a JSON string, by the rule of trace_file_name.h: what is not
// UTF-8 as \ufffd, so that the trace is JSON whatever the name's bytes.
void PrintJsonString(FILE* out, const char* text) {
    fputc('"', out);
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
    size_t left = std::strlen(text);
    while (left > 0) {
        bool whole = false;
        const size_t unit = Utf8Unit(c, left, &whole);
        if (!whole) {
            fprintf(out, "\\ufffd");
        } else if (*c == '"' || *c == '\\') {
            fprintf(out, "\\%c", *c);
        } else if (*c < 0x20) {
            fprintf(out, "\\u%04x", *c);
        } else {
            // A whole character of several bytes is copied as it is.
            fwrite(c, 1, unit, out);
        }
        c += unit;
        left -= unit;
    }
    fputc('"', out);
}

void PrintSettings(FILE* out, const RequestTrace& trace) {
    const RunSettings& settings = trace.settings;
    fprintf(out, "  \"settings\": {\"file\": ");
    PrintJsonString(out, settings.fileName);
    // pages_per_request comes from the trace, as SetUpTrace was given it, not from the settings.
    fprintf(out,
            ", \"file_size\": %" PRId64 ", \"page_size\": %d, \"pages_per_request\": %d"
            ", \"sequential\": %s, \"unbuffered\": %s, \"write_through\": %s, \"sgio\": %s"
            ", \"debug\": %s, \"detailed_debug\": %s},\n",
            settings.fileSize, settings.pageSize, trace.pagesPerRequest,
            Boolean(settings.sequential), Boolean(settings.unbuffered),
            Boolean(settings.writeThrough), Boolean(settings.sgio), Boolean(settings.debug),
            Boolean(settings.detailedDebug));
}

void PrintSpan(FILE* out, const RequestTrace& trace, const LARGE_INTEGER& start,
               const LARGE_INTEGER& stop) {
    const int64_t startNs = static_cast<int64_t>(TicksToNs(trace, start.QuadPart));
    const int64_t endNs = static_cast<int64_t>(TicksToNs(trace, stop.QuadPart));
    // The wall start is the set-up wall time plus the counter's distance from its set-up reading,
    // and the wall end adds the elapsed time to it, so both use one conversion. Example: origin
    // 1,000 ticks, start 1,500 ticks, 100 ns per tick: originWallNs plus 50,000.
    const int64_t startWallNs =
        trace.originWallNs + static_cast<int64_t>(TicksToNs(trace, start.QuadPart - trace.originTicks));
    const int64_t elapsedNs = static_cast<int64_t>(TicksToNs(trace, stop.QuadPart - start.QuadPart));
    fprintf(out,
            "  \"span\": {\"start_monotonic_ns\": %" PRId64 ", \"end_monotonic_ns\": %" PRId64
            ", \"start_wall_ns\": %" PRId64 ", \"end_wall_ns\": %" PRId64
            ", \"elapsed_ns\": %" PRId64 "},\n",
            startNs, endNs, startWallNs, startWallNs + elapsedNs, elapsedNs);
}

void PrintDurations(FILE* out, const LatencyHistogram& durations) {
    fprintf(out, "    \"duration_ns\": {");
    // With no requests minNs is still UINT64_MAX and the mean would divide by zero, so every
    // statistic but the sum is null.
    if (durations.requests == 0) {
        fprintf(out, "\"min\": null, \"max\": null, \"mean\": null, \"sum\": 0");
        for (const char* name : kPercentileNames) fprintf(out, ", \"%s\": null", name);
    } else {
        fprintf(out, "\"min\": %" PRIu64 ", \"max\": %" PRIu64 ", \"mean\": %.1f, \"sum\": %" PRIu64,
                durations.minNs, durations.maxNs,
                static_cast<double>(durations.sumNs) / static_cast<double>(durations.requests),
                durations.sumNs);
        for (size_t i = 0; i < sizeof kPercentiles / sizeof kPercentiles[0]; ++i) {
            fprintf(out, ", \"%s\": %" PRIu64, kPercentileNames[i],
                    DurationPercentile(durations, kPercentiles[i]));
        }
    }
    fprintf(out, "},\n");
}

// The buckets that hold requests, as [lower_ns, upper_ns, count].
void PrintHistogram(FILE* out, const LatencyHistogram& durations) {
    fprintf(out, "    \"histogram\": [");
    const char* separator = "";
    for (int i = 0; i < kHistogramBuckets; ++i) {
        // Empty buckets are skipped, so the array stays short for a run whose durations cluster.
        if (durations.counts[i] == 0) continue;
        fprintf(out, "%s[%" PRIu64 ", %" PRIu64 ", %" PRIu64 "]", separator, BucketLowerNs(i),
                BucketUpperNs(i), durations.counts[i]);
        separator = ", ";
    }
    fprintf(out, "],\n");
}

void PrintSeries(FILE* out, const ByteSeries& series, int intervals) {
    fprintf(out, "    \"bytes_per_interval\": [");
    // Prints exactly intervals slots, a count the caller derives once for both directions.
    for (int i = 0; i < intervals; ++i) {
        fprintf(out, "%s%" PRIu64, i == 0 ? "" : ", ", series.bytes[i]);
    }
    fprintf(out, "]\n");
}

// Why the trace may not be written at path, or empty when it may; then
// *destination is the file to replace: path, or the file a link at path
// points to. The test file is never replaced, whatever name or link leads
// to it, nor anything but a regular file (a device, a pipe, a folder),
// which is never even opened.
std::string TraceRefusal(const char* path, const char* testFile, std::string* destination) {
    namespace fs = std::filesystem;
    const fs::path place(path);
    std::error_code placeError;
    std::error_code testFileError;
    const fs::path resolvedPlace = fs::weakly_canonical(place, placeError);
    const fs::path resolvedTestFile = fs::weakly_canonical(fs::path(testFile), testFileError);
    // The text comparison catches an identical string even when resolution fails; weakly_canonical
    // resolves paths whose last parts need not exist yet, so a new name that reaches the test file
    // through ".." or a relative form is caught too.
    if (std::strcmp(path, testFile) == 0 || (!placeError && !testFileError && resolvedPlace == resolvedTestFile)) {
        return "it is the test file";
    }
    std::error_code error;
    // symlink_status describes the path itself and status what a link leads to; both write into
    // the one error_code, and only the existence tests below decide.
    const fs::file_status link = fs::symlink_status(place, error);
    const fs::file_status target = fs::status(place, error);
    *destination = path;
    // Nothing at the path: the trace may be made there as a new file.
    if (!fs::exists(link)) return std::string();
    if (!fs::exists(target)) {
        return "it is a link to " + fs::read_symlink(place, error).string() + ", which does not exist";
    }
    if (!fs::is_regular_file(target)) return "it is not a regular file";
    // equivalent catches a hard link or any other name for the test file that the path comparison
    // missed.
    if (fs::equivalent(place, fs::path(testFile), error)) return "it is the test file";
    if (fs::is_symlink(link)) {
        // For a link, the destination becomes its resolved target, so the rename replaces that
        // file and leaves the link in place.
        const fs::path resolved = fs::canonical(place, error);
        if (error) return "the file its link points to cannot be found: " + error.message();
        *destination = resolved.string();
    }
    return std::string();
}

// A new file beside path, made only where no file or link is, opened for
// writing; null with errno set when none can be made.
FILE* CreateTemporaryBeside(const std::string& path, std::string* temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        // Names are the path plus process id and attempt, as in "trace.json.4242-0.tmp"; only
        // EEXIST moves to the next attempt, any other failure ends the search.
        std::snprintf(suffix, sizeof suffix, ".%d-%d.tmp", ProcessId(), attempt);
        *temporary = path + suffix;
        const int descriptor = OpenNewFile(temporary->c_str());
        if (descriptor < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        FILE* out = WritingStream(descriptor);
        if (out != nullptr) return out;
        const int openError = errno;
        CloseDescriptor(descriptor);
        // When no stream can be made, the descriptor is closed and the empty file removed; errno
        // is saved and restored because those calls may change it.
        std::remove(temporary->c_str());
        errno = openError;
        return nullptr;
    }
    // All 100 names were taken.
    errno = EEXIST;
    return nullptr;
}

}  // namespace

void ClearHistogram(LatencyHistogram* histogram) {
    // Zeroing sets counts, requests, sum and maximum; the minimum starts at UINT64_MAX so the
    // first AddDuration replaces it.
    std::memset(histogram, 0, sizeof *histogram);
    histogram->minNs = UINT64_MAX;
}

void AddDuration(LatencyHistogram* histogram, uint64_t ns) {
    ++histogram->counts[HistogramBucket(ns)];
    ++histogram->requests;
    histogram->sumNs += ns;
    if (ns < histogram->minNs) histogram->minNs = ns;
    if (ns > histogram->maxNs) histogram->maxNs = ns;
}

// Walks the buckets adding counts until they reach the rank. Example: 10 requests at 90 percent
// give rank 9, so the answer is the bucket holding the ninth shortest request.
uint64_t DurationPercentile(const LatencyHistogram& histogram, double percent) {
    if (histogram.requests == 0) return 0;
    const uint64_t rank = PercentileRank(histogram.requests, percent);
    uint64_t below = 0;
    for (int i = 0; i < kHistogramBuckets; ++i) {
        below += histogram.counts[i];
        if (below >= rank) {
            return BucketDurationNs(BucketLowerNs(i), BucketUpperNs(i), histogram.minNs, histogram.maxNs);
        }
    }
    // The counts sum to requests and the rank is at most requests, so the loop returns first; this
    // line only ends the function.
    return histogram.maxNs;
}

void ClearSeries(ByteSeries* series) {
    std::memset(series, 0, sizeof *series);
    series->intervalShift = kFirstIntervalShift;
}

void AddCompletion(ByteSeries* series, uint64_t sinceStartNs, uint64_t bytes) {
    // Merges until the offset's slot fits. Example: at shift 17 the 4,096 slots cover about 0.54
    // s; a completion at 600,000,000 ns gives slot 4,577, so one merge to shift 18 puts it in slot
    // 2,288.
    while ((sinceStartNs >> series->intervalShift) >= static_cast<uint64_t>(kSeriesSlots)) {
        MergeSlotPairs(series);
    }
    series->bytes[sinceStartNs >> series->intervalShift] += bytes;
}

void WidenSeries(ByteSeries* series, int shift) {
    while (series->intervalShift < shift) MergeSlotPairs(series);
}

int SeriesIntervals(const ByteSeries& series, uint64_t spanNs) {
    // The added one counts the partial last interval, so a span of 0 ns still has one interval;
    // the result is capped at the slot count.
    const uint64_t intervals = (spanNs >> series.intervalShift) + 1;
    return intervals > static_cast<uint64_t>(kSeriesSlots) ? kSeriesSlots
                                                           : static_cast<int>(intervals);
}

int SpanShift(int shift, uint64_t spanNs) {
    while ((spanNs >> shift) >= static_cast<uint64_t>(kSeriesSlots)) ++shift;
    return shift;
}

// Without the variable nothing is touched and null is returned; the pointer from getenv is kept,
// not copied.
RequestTrace* SetUpTrace(const RunSettings& settings, WorkloadKind kind, int32_t pagesPerRequest) {
    const char* path = std::getenv("ZUZUZAVEV_TRACE");
    if (path == nullptr || path[0] == '\0') return nullptr;
    RequestTrace* trace = &traceStorage;
    // Clearing the whole static trace removes anything from an earlier set-up.
    std::memset(trace, 0, sizeof *trace);
    trace->path = path;
    trace->settings = settings;
    trace->kind = kind;
    trace->pagesPerRequest = pagesPerRequest;
    for (RequestStream& stream : trace->streams) {
        ClearHistogram(&stream.durations);
        ClearSeries(&stream.completed);
    }
    trace->streams[static_cast<int>(TraceDirection::Read)].used = Reads(kind);
    trace->streams[static_cast<int>(TraceDirection::Write)].used = Writes(kind);

    LARGE_INTEGER frequency;
    frequency.QuadPart = 0;
    QueryPerformanceFrequency(&frequency);
    trace->nanosecondsPerTick =
        frequency.QuadPart > 0 ? kNanosecondsPerSecond / static_cast<double>(frequency.QuadPart) : 1.0;
    LARGE_INTEGER origin;
    QueryPerformanceCounter(&origin);
    trace->originTicks = origin.QuadPart;
    trace->originWallNs = WallClockNs();
    // The span starts at the set-up reading until StartTrace sets the real start.
    trace->spanStartTicks = origin.QuadPart;
    return trace;
}

void RecordCompletion(RequestTrace* trace, TraceDirection direction, LONGLONG issued,
                      uint64_t bytes) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    RequestStream& stream = trace->streams[static_cast<int>(direction)];
    AddDuration(&stream.durations, TicksToNs(*trace, now.QuadPart - issued));
    AddCompletion(&stream.completed, TicksToNs(*trace, now.QuadPart - trace->spanStartTicks), bytes);
    stream.bytes += bytes;
    // With debug lines lastCompletionTicks stays 0, so MarkRequest reads the counter anew for each
    // request after the printing.
    if (!trace->settings.debug) trace->lastCompletionTicks = now.QuadPart;
}

bool PrintTrace(FILE* out, RequestTrace* trace, const LARGE_INTEGER& start,
                const LARGE_INTEGER& stop) {
    // Both directions share one interval, the wider of the two, and wide
    // enough for the whole span.
    const uint64_t spanNs = TicksToNs(*trace, stop.QuadPart - start.QuadPart);
    // Starts from the widest shift of either stream, then from SpanShift a shift wide enough for
    // the whole span; both streams are widened, used or not.
    int shift = kFirstIntervalShift;
    for (const RequestStream& stream : trace->streams) {
        if (stream.completed.intervalShift > shift) shift = stream.completed.intervalShift;
    }
    shift = SpanShift(shift, spanNs);
    uint64_t requests = 0;
    uint64_t bytes = 0;
    for (RequestStream& stream : trace->streams) {
        WidenSeries(&stream.completed, shift);
        if (!stream.used) continue;
        requests += stream.durations.requests;
        bytes += stream.bytes;
    }
    // After widening both streams share one shift, so stream 0's intervals serve for both.
    const int intervals = SeriesIntervals(trace->streams[0].completed, spanNs);

    fprintf(out, "{\n  \"format\": \"zuzuzavev-trace\",\n  \"version\": 1,\n");
    fprintf(out, "  \"workload\": \"%s\",\n", WorkloadName(trace->kind));
    PrintSettings(out, *trace);
    // The frequency is recovered from the stored tick length, so a fallback of 1 ns per tick
    // prints 1,000,000,000.
    fprintf(out, "  \"counter_frequency\": %.0f,\n", kNanosecondsPerSecond / trace->nanosecondsPerTick);
    PrintSpan(out, *trace, start, stop);
    fprintf(out, "  \"requests\": %" PRIu64 ",\n  \"bytes\": %" PRIu64 ",\n", requests, bytes);
    fprintf(out,
            "  \"histogram_layout\": {\"exact_below_ns\": %" PRIu64
            ", \"sub_buckets_per_doubling\": %" PRIu64 ", \"top_ns\": %" PRIu64 "},\n",
            kExactBelowNs, kSubBuckets, kHistogramTopNs);
    fprintf(out, "  \"interval_ns\": %" PRIu64 ",\n  \"intervals\": %d", uint64_t{1} << shift,
            intervals);
    const char* const names[] = {"reads", "writes"};
    for (int d = 0; d < 2; ++d) {
        const RequestStream& stream = trace->streams[d];
        if (!stream.used) continue;
        fprintf(out, ",\n  \"%s\": {\n", names[d]);
        fprintf(out, "    \"requests\": %" PRIu64 ",\n    \"bytes\": %" PRIu64 ",\n",
                stream.durations.requests, stream.bytes);
        PrintDurations(out, stream.durations);
        PrintHistogram(out, stream.durations);
        PrintSeries(out, stream.completed, intervals);
        fprintf(out, "  }");
    }
    fprintf(out, "\n}\n");
    // ferror reports any write on the stream that failed, so each fprintf need not be checked.
    return ferror(out) == 0;
}

void WriteTrace(RequestTrace* trace, const LARGE_INTEGER& start, const LARGE_INTEGER& stop) {
    if (trace == nullptr) return;
    // The report reaches its reader before anything is done with the trace.
    std::fflush(stdout);

    std::string destination;
    const std::string refusal = TraceRefusal(trace->path, trace->settings.fileName, &destination);
    if (!refusal.empty()) {
        fprintf(stderr, "WARNING: The trace could not be written to %s: %s. Set ZUZUZAVEV_TRACE to "
                        "a new file or to a trace written before.\n",
                trace->path, refusal.c_str());
        return;
    }

    // Written whole beside its place, then renamed into it: the path is
    // never opened for writing, and a failure leaves it as it was.
    std::string temporary;
    FILE* out = CreateTemporaryBeside(destination, &temporary);
    if (out == nullptr) {
        fprintf(stderr,
                "WARNING: The trace could not be written to %s: %s. Set ZUZUZAVEV_TRACE to a "
                "file in a directory that can be written.\n",
                trace->path, std::strerror(errno));
        return;
    }
    // errno is saved right after printing and right after closing, since each later call may
    // overwrite it.
    const bool printed = PrintTrace(out, trace, start, stop) && std::fflush(out) == 0;
    const int printError = errno;
    const bool closed = std::fclose(out) == 0;
    const int closeError = errno;
    std::error_code renameError;
    if (printed && closed) {
        // Renaming in the same directory replaces the destination with the finished file; the
        // destination is never opened for writing.
        std::filesystem::rename(temporary, destination, renameError);
        if (!renameError) return;
    }
    // Any failure removes the temporary, leaving the destination as it was.
    std::remove(temporary.c_str());
    // The first failure is reported: printing, then closing, and only when both succeeded the
    // rename's message.
    const char* reason = !printed  ? std::strerror(printError)
                         : !closed ? std::strerror(closeError)
                                   : nullptr;
    const std::string renameReason = renameError.message();
    fprintf(stderr,
            "WARNING: The trace could not be written to %s: %s. Free space there or set "
            "ZUZUZAVEV_TRACE to a file elsewhere.\n",
            trace->path, reason != nullptr ? reason : renameReason.c_str());
}
