// The trace's histogram of durations and its series of bytes over time, on
// hand values; and the test file's name in the trace's JSON, whatever its
// bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "command_line.h"
#include "fake_platform.h"
#include "measure/trace.h"
#include "measure/trace_file_name.h"
#include "scoped_variable.h"

namespace {

TEST(TraceHistogram, BucketsOfHandValues) {
    struct Case {
        uint64_t ns;
        uint64_t lower;
        uint64_t upper;
    };
    const std::vector<Case> cases = {
        {0, 0, 1},
        {10, 10, 11},
        {255, 255, 256},
        {256, 256, 258},  // the first split doubling: buckets of 2 ns
        {511, 510, 512},
        {512, 512, 516},
        {1000, 1000, 1004},
        {100000000000, 99857989632, 100394860544},  // 100 s, in a bucket of 2^29 ns
        {kHistogramTopNs - 1, kHistogramTopNs - (uint64_t{1} << 32), kHistogramTopNs},
    };
    for (const Case& c : cases) {
        const int bucket = HistogramBucket(c.ns);
        EXPECT_EQ(BucketLowerNs(bucket), c.lower) << c.ns;
        EXPECT_EQ(BucketUpperNs(bucket), c.upper) << c.ns;
    }
    EXPECT_EQ(HistogramBucket(kHistogramTopNs), kHistogramBuckets - 1);
    EXPECT_EQ(HistogramBucket(UINT64_MAX), kHistogramBuckets - 1);
}

TEST(TraceHistogram, BucketsTileTheRangeWithinOnePercent) {
    EXPECT_EQ(BucketLowerNs(0), 0u);
    EXPECT_EQ(BucketUpperNs(kHistogramBuckets - 1), kHistogramTopNs);
    for (int i = 0; i < kHistogramBuckets; ++i) {
        const uint64_t lower = BucketLowerNs(i);
        const uint64_t upper = BucketUpperNs(i);
        ASSERT_LT(lower, upper) << i;
        if (i > 0) {
            ASSERT_EQ(BucketUpperNs(i - 1), lower) << i;
        }
        ASSERT_EQ(HistogramBucket(lower), i);
        ASSERT_EQ(HistogramBucket(upper - 1), i);
        // The value a percentile reports for the bucket, against both of
        // its ends.
        LatencyHistogram one;
        ClearHistogram(&one);
        AddDuration(&one, lower);
        AddDuration(&one, upper - 1);
        one.minNs = 0;
        one.maxNs = UINT64_MAX;
        const double reported = static_cast<double>(DurationPercentile(one, 50));
        for (const uint64_t end : {lower, upper - 1}) {
            if (end == 0) continue;
            ASSERT_LE(std::abs(reported - static_cast<double>(end)) / static_cast<double>(end), 0.01)
                << "bucket " << i << " at " << end;
        }
    }
}

TEST(TraceHistogram, PercentilesOfHandValues) {
    LatencyHistogram histogram;
    ClearHistogram(&histogram);
    EXPECT_EQ(DurationPercentile(histogram, 50), 0u);
    // 1 to 10,000 ns, one request each.
    for (uint64_t ns = 1; ns <= 10000; ++ns) AddDuration(&histogram, ns);
    struct Case {
        double percent;
        uint64_t exact;  // the duration of nearest rank
    };
    for (const Case c : {Case{50, 5000}, Case{90, 9000}, Case{99, 9900}, Case{99.9, 9990},
                         Case{99.99, 9999}, Case{100, 10000}}) {
        const double reported = static_cast<double>(DurationPercentile(histogram, c.percent));
        EXPECT_NEAR(reported, static_cast<double>(c.exact), 0.01 * static_cast<double>(c.exact))
            << c.percent;
    }
    EXPECT_EQ(histogram.requests, 10000u);
    EXPECT_EQ(histogram.minNs, 1u);
    EXPECT_EQ(histogram.maxNs, 10000u);
    EXPECT_EQ(histogram.sumNs, 50005000u);
}

TEST(TraceHistogram, ATailOfOneRequestInAHundredAndTheExactExtremes) {
    LatencyHistogram histogram;
    ClearHistogram(&histogram);
    for (int i = 1; i <= 1000; ++i) AddDuration(&histogram, i % 100 == 0 ? 20000123 : 1500);
    // The middle of the bucket [1496, 1504) is 1499, held to the exact minimum.
    EXPECT_EQ(DurationPercentile(histogram, 50), 1500u);
    EXPECT_EQ(DurationPercentile(histogram, 99), 1500u);  // rank 990: the last fast one
    // Rank 999, in the bucket [19922944, 20054016): its middle.
    EXPECT_EQ(DurationPercentile(histogram, 99.9), 19988479u);
    EXPECT_EQ(histogram.minNs, 1500u);
    EXPECT_EQ(histogram.maxNs, 20000123u);

    // One request at the bottom of its bucket: the middle, 1499, held to
    // the exact maximum.
    ClearHistogram(&histogram);
    AddDuration(&histogram, 1496);
    EXPECT_EQ(DurationPercentile(histogram, 50), 1496u);
}

TEST(TraceSeries, CompletionsFillTheirIntervalsAndWidenPastTheLast) {
    ByteSeries series;
    ClearSeries(&series);
    const uint64_t interval = uint64_t{1} << kFirstIntervalShift;
    AddCompletion(&series, 0, 1);
    AddCompletion(&series, interval - 1, 2);
    AddCompletion(&series, interval, 4);
    AddCompletion(&series, 3 * interval, 8);
    EXPECT_EQ(series.bytes[0], 3u);
    EXPECT_EQ(series.bytes[1], 4u);
    EXPECT_EQ(series.bytes[3], 8u);
    EXPECT_EQ(SeriesIntervals(series, 3 * interval + 5), 4);

    // Past the last slot: the interval doubles and the slots merge in pairs.
    AddCompletion(&series, kSeriesSlots * interval, 16);
    EXPECT_EQ(series.intervalShift, kFirstIntervalShift + 1);
    EXPECT_EQ(series.bytes[0], 7u);
    EXPECT_EQ(series.bytes[1], 8u);
    EXPECT_EQ(series.bytes[kSeriesSlots / 2], 16u);
    uint64_t total = 0;
    for (const uint64_t bytes : series.bytes) total += bytes;
    EXPECT_EQ(total, 31u);

    // Far past: as many doublings as it takes, at once.
    AddCompletion(&series, 1000 * kSeriesSlots * interval, 32);
    EXPECT_EQ(series.intervalShift, kFirstIntervalShift + 10);
    EXPECT_EQ(series.bytes[0], 15u);
    EXPECT_EQ(series.bytes[kSeriesSlots >> 10], 16u);
    EXPECT_EQ(series.bytes[1000 * kSeriesSlots >> 10], 32u);
    EXPECT_EQ(SeriesIntervals(series, UINT64_MAX), kSeriesSlots);

    // A span that ends past the slots after the last completion (a write's
    // flush) widens the interval until the series covers it.
    const uint64_t wide = uint64_t{1} << (kFirstIntervalShift + 10);
    EXPECT_EQ(SpanShift(series.intervalShift, kSeriesSlots * wide - 1), kFirstIntervalShift + 10);
    EXPECT_EQ(SpanShift(series.intervalShift, kSeriesSlots * wide), kFirstIntervalShift + 11);
    EXPECT_EQ(SpanShift(kFirstIntervalShift, 0), kFirstIntervalShift);
    EXPECT_EQ(SpanShift(kFirstIntervalShift, UINT64_MAX), 64 - 12);

    WidenSeries(&series, kFirstIntervalShift + 12);
    EXPECT_EQ(series.intervalShift, kFirstIntervalShift + 12);
    EXPECT_EQ(series.bytes[0], 15u);
    EXPECT_EQ(series.bytes[1], 16u);
    EXPECT_EQ(series.bytes[1000], 32u);
}

// The trace the program writes of a run on the file named name, as text.
std::string TraceOfFileNamed(const std::string& name) {
    ResetFakePlatform();
    Fake().systemTime = 133500000000000000;  // 2024, in 100 ns units since 1601
    ScopedVariable variable("ZUZUZAVEV_TRACE", "unused.trace.json");
    RunSettings settings = InitialRunSettings();
    std::snprintf(settings.fileName, sizeof settings.fileName, "%s", name.c_str());
    settings.fileSize = 8192;
    settings.pageSize = 8192;
    RequestTrace* trace = SetUpTrace(settings, WorkloadKind::SequentialRead, 1);
    if (trace == nullptr) {
        ADD_FAILURE() << "no trace set up";
        return std::string();
    }
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    StartTrace(trace, start);
    RecordRequest(trace, TraceDirection::Read, MarkRequest(trace), 8192);
    LARGE_INTEGER stop;
    QueryPerformanceCounter(&stop);
    std::FILE* out = std::tmpfile();
    if (out == nullptr) {
        ADD_FAILURE() << "no temporary file";
        return std::string();
    }
    EXPECT_TRUE(PrintTrace(out, trace, start, stop));
    std::string text;
    std::rewind(out);
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) text += static_cast<char>(c);
    std::fclose(out);
    return text;
}

// A file name of any bytes: the trace is JSON a strict reader takes
// (nlohmann-json's, the sweep's), a name that is UTF-8 is written as it
// always was, and what is not is written as \ufffd by the rule of
// trace_file_name.h, which the sweep applies to the name it gave.
TEST(TraceFileName, EveryNameGivesJsonAndTheSweepsReadingOfIt) {
    struct Case {
        const char* what;
        std::string name;
        std::string written;  // between the quotes of "file" in the trace
        std::string read;     // what a JSON reader takes it for
    };
    const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
    const std::vector<Case> cases = {
        {"ASCII", "t.dat", "t.dat", "t.dat"},
        {"a path", "/tmp/a b/t-1.dat", "/tmp/a b/t-1.dat", "/tmp/a b/t-1.dat"},
        // é, €, an emoji (4 bytes), DEL: kept byte for byte.
        {"multi-byte UTF-8", "caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80\x7F.dat",
         "caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80\x7F.dat", "caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80\x7F.dat"},
        // U+FFFD itself is UTF-8, written as it is: a reader cannot tell it
        // from a replaced byte.
        {"U+FFFD in the name", "t" + replacement + ".dat", "t" + replacement + ".dat", "t" + replacement + ".dat"},
        {"a lone 0xFF", "t\xFF.dat", "t\\ufffd.dat", "t" + replacement + ".dat"},
        {"a lone continuation byte", "\x80t.dat", "\\ufffdt.dat", replacement + "t.dat"},
        {"Latin-1 bytes", "caf\xE9.dat", "caf\\ufffd.dat", "caf" + replacement + ".dat"},
        // A character begun and not finished: one U+FFFD for its bytes.
        {"a truncated sequence", "t\xE2\x82.dat", "t\\ufffd.dat", "t" + replacement + ".dat"},
        {"a truncated sequence at the end", "t\xF0\x9F\x98", "t\\ufffd", "t" + replacement},
        {"two truncated sequences", "\xE2\x82\xE2\x82", "\\ufffd\\ufffd", replacement + replacement},
        // Overlong '/' in two and in three bytes: no byte begins a
        // character that can finish, so one U+FFFD each.
        {"an overlong encoding", "t\xC0\xAF.dat", "t\\ufffd\\ufffd.dat", "t" + replacement + replacement + ".dat"},
        {"an overlong encoding of three bytes", "\xE0\x80\xAF", "\\ufffd\\ufffd\\ufffd",
         replacement + replacement + replacement},
        {"a surrogate in UTF-8", "t\xED\xA0\x80.dat", "t\\ufffd\\ufffd\\ufffd.dat",
         "t" + replacement + replacement + replacement + ".dat"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd",
         replacement + replacement + replacement + replacement},
        {"0xF5", "\xF5.dat", "\\ufffd.dat", replacement + ".dat"},
        // JSON's own escapes, as before, beside a byte that is not UTF-8.
        {"a quote and a backslash", "a\"b\\c.dat", "a\\\"b\\\\c.dat", "a\"b\\c.dat"},
        {"control characters", "t\x01\t\n\x1F.dat", "t\\u0001\\u0009\\u000a\\u001f.dat", "t\x01\t\n\x1F.dat"},
        {"a control character and 0xFF", "\x1F\xFF\"", "\\u001f\\ufffd\\\"", "\x1F" + replacement + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = TraceOfFileNamed(c.name);
        EXPECT_NE(text.find("  \"settings\": {\"file\": \"" + c.written + "\", \"file_size\": 8192,"),
                  std::string::npos)
            << text.substr(0, 400);
        const nlohmann::json trace = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(trace.is_discarded()) << text.substr(0, 400);
        EXPECT_EQ(trace["settings"]["file"], c.read);
        EXPECT_EQ(TraceFileName(c.name), c.read);
        EXPECT_EQ(trace["reads"]["requests"], 1);
    }
}

}  // namespace
