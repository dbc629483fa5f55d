// Reading the program's trace, and telling a trace of the run from one of
// another: every malformed text refused with its reason, and the first
// field that differs from the run named.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "output/trace_series.h"
#include "sample_trace.h"
#include "src/measure/trace_file_name.h"

namespace {

nlohmann::json ReadTrace() {
    return nlohmann::json::parse(kSampleTrace);
}

// The run that trace is of: started at 4.9 s, ended at 5.1 s.
sweep::TracedRun ReadRun() {
    sweep::TracedRun run;
    run.point.workload = "read";
    run.point.fileSize = 1 << 20;
    run.point.pageSize = 8192;
    run.point.cache = "cold";
    run.file = "t.dat";
    run.elapsedS = 0.010000;
    run.startNs = 4900000000;
    run.endNs = 5100000000;
    return run;
}

std::string Mismatch(const nlohmann::json& trace, const sweep::TracedRun& run) {
    sweep::TraceSeries series;
    std::string error;
    EXPECT_TRUE(sweep::ParseTrace(trace.dump(), "x.json", &series, &error)) << error;
    return sweep::TraceMismatch(series, run);
}

}  // namespace

TEST(SweepTraceSeries, ATraceOfItsRunIsTaken) {
    EXPECT_EQ(Mismatch(ReadTrace(), ReadRun()), "");
    // Read-write: both directions, each of the file size.
    nlohmann::json both = ReadTrace();
    both["workload"] = "random-read-write";
    both["requests"] = 256;
    both["bytes"] = 2 << 20;
    both["writes"] = both["reads"];
    sweep::TracedRun run = ReadRun();
    run.point.workload = "read-write";
    EXPECT_EQ(Mismatch(both, run), "");
    // Gather: 4 pages a request, written unbuffered.
    nlohmann::json gather = ReadTrace();
    gather["workload"] = "gather-write";
    gather["settings"]["pages_per_request"] = 4;
    gather["settings"]["sgio"] = true;
    gather["requests"] = 32;
    gather["writes"] = gather["reads"];
    gather["writes"]["requests"] = 32;
    gather["writes"]["histogram"] = {{69632, 70144, 32}};
    gather.erase("reads");
    run.point.workload = "gather";
    run.point.pagesPerRequest = 4;
    EXPECT_EQ(Mismatch(gather, run), "");
}

// Each field of a trace of another run: the run's latency is not taken,
// and the message names the field and both values.
TEST(SweepTraceSeries, ATraceOfAnotherRunIsNamedByItsFirstDifference) {
    struct Case {
        const char* pointer;  // the field changed
        nlohmann::json value;
        const char* message;
    };
    const Case cases[] = {
        {"/workload", "sequential-write", "its workload is write, the run's read"},
        {"/settings/unbuffered", true, "its workload is read-unbuffered, the run's read"},
        {"/settings/file", "other.dat", "its file is \"other.dat\", the run's \"t.dat\""},
        {"/settings/file_size", 2097152, "its file size is 2097152, the run's 1048576"},
        {"/settings/page_size", 4096, "its page size is 4096, the run's 8192"},
        {"/settings/pages_per_request", 2, "its pages per request are 2, the run's 1"},
        {"/settings/sequential", false, "its sequential is false, the run's true"},
        {"/settings/debug", true, "its debug is true, the run's false"},
        {"/requests", 127, "its requests are 127, the run's 128"},
        {"/bytes", 1048575, "its bytes are 1048575, the run's 1048576"},
        {"/reads/bytes", 4096, "its reads moved 4096 bytes, the run 1048576"},
        // A trace left by an earlier run, or one of a second's write for a
        // run of 10 ms.
        {"/span/start_monotonic_ns", 4800000000, "its span (4800000000 to 5010000000 ns) is not within the run's "
                                                 "(4900000000 to 5100000000 ns)"},
        {"/span/end_monotonic_ns", 5200000000, "is not within the run's"},
        {"/span/elapsed_ns", 1000000000, "its span of 1.000000000 s is not the run's elapsed time of 0.010000 s"},
        // The span of 1 ns a program made up.
        {"/span/end_monotonic_ns", 5000000001, "its span of 0.010000000 s is not the run's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer);
        nlohmann::json trace = ReadTrace();
        trace[nlohmann::json::json_pointer(c.pointer)] = c.value;
        const std::string mismatch = Mismatch(trace, ReadRun());
        EXPECT_EQ(mismatch.rfind("x.json is not the trace of this run: ", 0), 0u) << mismatch;
        EXPECT_NE(mismatch.find(c.message), std::string::npos) << mismatch;
    }
    // A trace without its flags, its file or its clocks cannot be shown to
    // be of the run.
    for (const char* pointer : {"/settings/sgio", "/settings/file", "/span/start_monotonic_ns"}) {
        nlohmann::json trace = ReadTrace();
        const nlohmann::json::json_pointer at(pointer);
        trace[at.parent_pointer()].erase(at.back());
        EXPECT_NE(Mismatch(trace, ReadRun()), "") << pointer;
    }
    // The report's elapsed time is the trace's to the microsecond.
    sweep::TracedRun slower = ReadRun();
    slower.elapsedS = 0.010004;
    EXPECT_NE(Mismatch(ReadTrace(), slower), "");
    slower.elapsedS = 0.0100005;
    EXPECT_EQ(Mismatch(ReadTrace(), slower), "");
}

// A test file whose name is not UTF-8: the program writes it with \ufffd
// (U+FFFD) for what is not (src/measure/trace_file_name.h), and the sweep
// compares the name it gave it so rewritten. The trace of the run is
// taken, one of another file still refused, and the refusal is UTF-8.
TEST(SweepTraceSeries, ATraceOfAFileNamedInBytesThatAreNotUtf8IsTaken) {
    struct Case {
        const char* what;
        std::string written;  // the file as the trace's text holds it
        std::string runFile;  // the bytes the run gave the program
        std::string message;  // empty: the trace is the run's
    };
    const std::string replaced = "\xEF\xBF\xBD";  // U+FFFD, as a JSON reader takes \ufffd
    const Case cases[] = {
        {"a lone 0xFF", "t\\ufffd.dat", "t\xFF.dat", ""},
        {"a truncated sequence", "t\\ufffd.dat", "t\xE2\x82.dat", ""},
        {"a surrogate in UTF-8", "t\\ufffd\\ufffd\\ufffd.dat", "t\xED\xA0\x80.dat", ""},
        {"an overlong encoding", "\\ufffd\\ufffd.dat", "\xC0\xAF.dat", ""},
        {"UTF-8, as before", "caf\xC3\xA9.dat", "caf\xC3\xA9.dat", ""},
        // The rule gives every byte that is not UTF-8 the one U+FFFD: names
        // that differ in those bytes alone are not told apart (the span, the
        // sizes and the sweep's own folder tell the run's trace).
        {"another byte that is not UTF-8", "t\\ufffd.dat", "t\xFE.dat", ""},
        {"a run on the name without the byte", "t\\ufffd.dat", "t.dat",
         "its file is \"t" + replaced + ".dat\", the run's \"t.dat\""},
        {"another file", "t\\ufffd.dat", "u\xFF.dat",
         "its file is \"t" + replaced + ".dat\", the run's \"u" + replaced + ".dat\""},
        {"one U+FFFD for three bytes", "t\\ufffd.dat", "t\xED\xA0\x80.dat",
         "its file is \"t" + replaced + ".dat\", the run's \"t" + replaced + replaced + replaced + ".dat\""},
        {"a trace of the name without the byte", "t.dat", "t\xFF.dat",
         "its file is \"t.dat\", the run's \"t" + replaced + ".dat\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = kSampleTrace;
        const std::string file = "\"file\": \"t.dat\"";
        text.replace(text.find(file), file.size(), "\"file\": \"" + c.written + "\"");
        sweep::TraceSeries series;
        std::string error;
        ASSERT_TRUE(sweep::ParseTrace(text, "x.json", &series, &error)) << error;
        sweep::TracedRun run = ReadRun();
        run.file = c.runFile;
        const std::string mismatch = sweep::TraceMismatch(series, run);
        if (c.message.empty()) {
            EXPECT_EQ(mismatch, "");
        } else {
            EXPECT_EQ(mismatch, "x.json is not the trace of this run: " + c.message);
            // The refusal goes into the CSV and the JSON as it is.
            EXPECT_NO_THROW(nlohmann::json(mismatch).dump());
        }
    }
}

// The rule is the one the sweep's own JSON writes a name by (nlohmann-json's
// dump with error_handler_t::replace): a file name is the same there and in
// the trace.
TEST(SweepTraceSeries, ANameIsRewrittenAsTheSweepsOwnJsonWritesIt) {
    const std::string names[] = {
        "t.dat", "caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80.dat", "t\xFF.dat", "\x80", "t\xE2\x82.dat",
        "t\xF0\x9F\x98", "\xE2\x82\xE2\x82", "\xC0\xAF", "\xE0\x80\xAF", "\xE0\xA0", "\xED\xA0\x80", "\xED\x9F\xBF",
        "\xEF\xBF\xBD", "\xF0\x8F\xBF\xBF", "\xF0\x90\x80", "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\xFF",
        "\xC2", "\xC2\xC2\xA9", "a\xE2\x82\xAC" "b\xFF" "c\xF0\x9F\x98\x80",
    };
    for (const std::string& name : names) {
        const std::string dumped = nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        EXPECT_EQ(TraceFileName(name), nlohmann::json::parse(dumped).get<std::string>()) << dumped;
    }
    // Every byte alone, and every pair.
    for (int first = 0x01; first <= 0xFF; ++first) {
        for (int second = 0x00; second <= 0xFF; ++second) {
            std::string name(1, static_cast<char>(first));
            if (second != 0) name += static_cast<char>(second);
            const std::string dumped =
                nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            ASSERT_EQ(TraceFileName(name), nlohmann::json::parse(dumped).get<std::string>()) << first << " " << second;
        }
    }
}

// Texts that are no whole trace: each refused with its reason, in memory
// bounded by a trace's size however large the text.
TEST(SweepTraceSeries, MalformedTextsAreRefused) {
    const std::string whole = ReadTrace().dump();
    const auto with = [](const char* pointer, const nlohmann::json& value) {
        nlohmann::json trace = ReadTrace();
        trace[nlohmann::json::json_pointer(pointer)] = value;
        return trace.dump();
    };
    struct Case {
        std::string name;
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"a NUL and garbage after a whole trace", whole + std::string(1, '\0') + "garbage",
         "not JSON: a NUL byte at offset " + std::to_string(whole.size())},
        {"garbage after a whole trace", whole + "}", "not JSON"},
        {"a second document", whole + whole, "not JSON"},
        {"cut short", whole.substr(0, whole.size() / 2), "not JSON"},
        {"empty", "", "not JSON"},
        {"a million intervals", with("/reads/bytes_per_interval", std::vector<int>(1000000, 0)),
         "not a trace: more values, or deeper, than a trace of the program holds"},
        {"nested deep", std::string(100000, '[') + std::string(100000, ']'), "not a trace: more values, or deeper"},
        {"another format", with("/format", "other"), "not a zuzuzavev trace of version 1"},
        {"version 2", with("/version", 2), "not a zuzuzavev trace of version 1"},
        {"an unknown workload", with("/workload", "mixed"), "an unknown workload"},
        {"a file size past 64 bits", with("/settings/file_size", 1e300), "a file size that is not a whole number"},
        {"a fractional page size", with("/settings/page_size", 8192.5), "a page size that is not a whole number"},
        {"a negative page size", with("/settings/page_size", -8192), "a page size that is not a whole number"},
        {"requests as text", with("/reads/requests", "128"), "requests that is not a whole number"},
        {"a negative count", with("/reads/histogram/0/2", -1), "a count that is not a whole number"},
        {"a bucket of two", with("/reads/histogram/0", {1, 2}), "a bucket that is not [lower, upper, count]"},
        {"buckets that do not hold the requests", with("/reads/histogram/0/2", 99),
         "a histogram of reads that does not hold its requests in ascending buckets"},
        {"counts whose sum wraps", with("/reads/histogram", {{1, 2, UINT64_MAX}, {2, 3, 129}}),
         "a histogram of reads that does not hold its requests"},
        {"a negative byte count", with("/reads/bytes_per_interval/0", -1), "a negative or non-finite byte count"},
        {"no settings", with("/settings", nullptr), "settings that are not an object"},
        {"a flag that is a number", with("/settings/sgio", 0), "sgio that is not true or false"},
        {"no interval", with("/interval_ns", 0), "an interval that is not a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sweep::TraceSeries series;
        std::string error;
        EXPECT_FALSE(sweep::ParseTrace(c.text, "x.json", &series, &error));
        EXPECT_EQ(error.rfind("x.json: " + c.reason, 0), 0u) << error;
    }
}
