// Reading a run's result from the program's output.
#include <gtest/gtest.h>

#include "measure/report_parser.h"

namespace {

const char kBanner[] = "KOV I/O Test Utility: v2.0\n\n";

}  // namespace

TEST(SweepReportParser, TheProgramsReports) {
    struct Case {
        std::string output;
        int64_t bytes;  // what the run was to move
        const char* kind;
        double mbPerS;
        double elapsedS;
    };
    const Case cases[] = {
        {std::string(kBanner) + "Sequentially reading 1048576 bytes from file: t.dat with a 8192 page size.\n"
                                "Read Throughput: 2.000000 MB/Sec.\nElapsed time: 0.500000 Secs\n",
         1 << 20, "Read", 2.0, 0.5},
        // 64 MiB in 18.332 ms: the product is 63.9989 MB, within the
        // rounding of the two figures.
        {std::string(kBanner) + "Write Throughput: 3491.103387 MB/Sec.\r\nElapsed time: 0.018332 Secs\r\n", 64 << 20,
         "Write", 3491.103387, 0.018332},
        {std::string(kBanner) + "Read/Write Throughput: 1209.5 MB/Sec.\nElapsed time: 1.000000 Secs\n", 1268252672,
         "Read/Write", 1209.5, 1.0},
        // Warnings and debug lines are no errors.
        {std::string(kBanner) + "WARNING: Option numpages specified without SGIO option specified.\n"
                                "DEBUG: flag: FILE_FLAG_SEQUENTIAL_SCAN present:\n"
                                "Write Throughput: 10.000000 MB/Sec.\nElapsed time: 0.100000 Secs\n",
         1 << 20, "Write", 10.0, 0.1},
        // Runs of a few microseconds: the elapsed time is printed to the
        // microsecond, so the throughput can be far from bytes / seconds as
        // printed (4 KiB in 2.6 us shows as 0.000003 s) and is still sound.
        {"Read Throughput: 1502.403846 MB/Sec.\nElapsed time: 0.000003 Secs\n", 4096, "Read", 1502.403846, 0.000003},
        {"Read Throughput: 3906.250000 MB/Sec.\nElapsed time: 0.000001 Secs\n", 4096, "Read", 3906.25, 0.000001},
        // 8 GiB at the speed of memory.
        {"Read Throughput: 20480.000000 MB/Sec.\nElapsed time: 0.400000 Secs\n", int64_t{8} << 30, "Read", 20480.0, 0.4},
    };
    for (const Case& c : cases) {
        const sweep::ParsedReport report = sweep::ParseReport(c.output, c.bytes, c.kind);
        EXPECT_TRUE(report.ok) << c.output << report.error;
        EXPECT_DOUBLE_EQ(report.mbPerS, c.mbPerS);
        EXPECT_DOUBLE_EQ(report.elapsedS, c.elapsedS);
    }
}

TEST(SweepReportParser, FailedRuns) {
    struct Case {
        std::string output;
        std::string error;
        bool programError;
    };
    const Case cases[] = {
        {std::string(kBanner) + "Sequentially reading 32768 bytes from file: s.dat with a 8192 page size.\n"
                                "ERROR: An error was detected while sequentially reading 8192 bytes from file: s.dat\n"
                                "       return code is: 38\n",
         "ERROR: An error was detected while sequentially reading 8192 bytes from file: s.dat", true},
        {std::string(kBanner) + "*** ERROR: Option -bogus is invalid.\n\n", "*** ERROR: Option -bogus is invalid.", true},
        // An error line fails the run even when a report follows it.
        {std::string(kBanner) + "ERROR: Zero bytes were read while reading 8192 bytes from file: z.dat\r\n"
                                "Read Throughput: 2.000000 MB/Sec.\r\nElapsed time: 0.500000 Secs\r\n",
         "ERROR: Zero bytes were read while reading 8192 bytes from file: z.dat", true},
        {kBanner, "the program printed no report", false},
        {"", "the program printed no report", false},
        // Cut short: the last line has no line break.
        {std::string(kBanner) + "Read Throughput: 2.000000 MB/Sec.\nElapsed time: 0.5", 
         "the program's report has no whole elapsed-time line", false},
        {std::string(kBanner) + "Read Throughput: 2.00", "the program printed no report", false},
        {std::string(kBanner) + "Read Throughput: 2.000000\nElapsed time: 0.500000 Secs\n", "the program printed no report",
         false},
        {std::string(kBanner) + "Read Throughput: x MB/Sec.\nElapsed time: 0.500000 Secs\n", "the program printed no report",
         false},
        {std::string(kBanner) + "Elapsed time: 0.500000 Secs\nRead Throughput: 2.000000 MB/Sec.\n",
         "the program's report has no whole elapsed-time line", false},
        // A report of another kind of run than the read asked for: another
        // program, or one that ignored its options.
        {std::string(kBanner) + "Write Throughput: 2.000000 MB/Sec.\nElapsed time: 0.500000 Secs\n",
         "the program's report is of another kind of run (\"Write Throughput\"), not the \"Read Throughput\" this "
         "workload reports",
         false},
        {"Read/Write Throughput: 2.000000 MB/Sec.\nElapsed time: 0.500000 Secs\n",
         "the program's report is of another kind of run (\"Read/Write Throughput\"), not the \"Read Throughput\" "
         "this workload reports",
         false},
    };
    for (const Case& c : cases) {
        const sweep::ParsedReport report = sweep::ParseReport(c.output, 1 << 20, "Read");
        EXPECT_FALSE(report.ok) << c.output;
        EXPECT_EQ(report.error, c.error) << c.output;
        EXPECT_EQ(report.programError, c.programError) << c.output;
    }
}

// Figures the program could not have printed for a sound run of 1 MiB: each
// fails the run, saying which figure and why.
TEST(SweepReportParser, FiguresThatCannotBeTrusted) {
    struct Case {
        const char* mbPerS;
        const char* seconds;
        const char* error;
    };
    const char* const kThroughput = "the program's report gives a throughput of ";
    const char* const kElapsed = "the program's report gives an elapsed time of ";
    const Case cases[] = {
        // An elapsed time of 0 gives a throughput that is no number.
        {"inf", "0.000000", "inf MB/s, not a finite number above zero"},
        {"nan", "0.500000", "nan MB/s, not a finite number above zero"},
        {"-500.000000", "-1.000000", "-500.000000 MB/s, not a finite number above zero"},
        {"0.000000", "0.500000", "0.000000 MB/s, not a finite number above zero"},
        {"0x1p10", "0.000977", "0x1p10 MB/s, not a finite number above zero"},
        {"1e3", "0.001000", "1e3 MB/s, not a finite number above zero"},
        {"+2.000000", "0.500000", "+2.000000 MB/s, not a finite number above zero"},
        {"2.000000", "0.000000", "0.000000 s, not a finite number above zero"},
        {"2.000000", "-0.500000", "-0.500000 s, not a finite number above zero"},
        {"2.000000", "INF", "INF s, not a finite number above zero"},
        {"2.", "0.500000", "2. MB/s, not a finite number above zero"},
        // Sound figures whose product is not the run's bytes.
        {"170000000000000000000000000000000000000000.000000", "1.000000",
         "does not add up: 170000000000000000000000000000000000000000.000000 MB/s for 1.000000 s is "},
        {"1.000000", "0.500000", "does not add up: 1.000000 MB/s for 0.500000 s is 524288 bytes, not the 1048576 "
                                 "the run was to move"},
        {"2.000000", "0.499000", "does not add up"},
        {"4000000.000000", "0.000001", "does not add up"},
    };
    for (const Case& c : cases) {
        const std::string output = std::string(kBanner) + "Read Throughput: " + c.mbPerS + " MB/Sec.\nElapsed time: " +
                                   c.seconds + " Secs\n";
        const sweep::ParsedReport report = sweep::ParseReport(output, 1 << 20, "Read");
        EXPECT_FALSE(report.ok) << output;
        EXPECT_FALSE(report.programError) << output;
        const std::string error = report.error;
        const bool namesFigure = error.find(c.error) != std::string::npos;
        EXPECT_TRUE(namesFigure) << error;
        if (error.find("not a finite number") != std::string::npos) {
            const bool ofSeconds = std::string(c.error).find(" s, ") != std::string::npos;
            EXPECT_EQ(error.rfind(ofSeconds ? kElapsed : kThroughput, 0), 0u) << error;
        }
    }
}

// A throughput no thread can reach, though the figures add up to the bytes:
// up to 1 TiB/s (1,048,576 MB/s) a report is taken, above it the run fails,
// naming the throughput, the bytes and the time.
TEST(SweepReportParser, ThroughputsNoThreadCanReach) {
    struct Case {
        const char* mbPerS;
        const char* seconds;
        int64_t bytes;
        bool ok;
    };
    const Case cases[] = {
        // 1 GiB at exactly 1 TiB/s: 0.9765625 ms, printed 0.000977 s.
        {"1048576.000000", "0.000977", int64_t{1} << 30, true},
        {"1048575.999999", "0.000977", int64_t{1} << 30, true},
        // 1 TiB in a second.
        {"1048576.000000", "1.000000", int64_t{1} << 40, true},
        {"1048576.000001", "0.000977", int64_t{1} << 30, false},
        {"1048577.000000", "0.000977", int64_t{1} << 30, false},
        // 4 TiB/s: 1 GiB in 244 us.
        {"4194304.000000", "0.000244", int64_t{1} << 30, false},
        {"1073741824.000000", "0.000001", int64_t{1} << 30, false},
    };
    for (const Case& c : cases) {
        const std::string output =
            std::string("Read Throughput: ") + c.mbPerS + " MB/Sec.\nElapsed time: " + c.seconds + " Secs\n";
        const sweep::ParsedReport report = sweep::ParseReport(output, c.bytes, "Read");
        EXPECT_EQ(report.ok, c.ok) << output << report.error;
        EXPECT_FALSE(report.programError) << output;
        if (c.ok) continue;
        EXPECT_EQ(report.error, std::string("the program's report cannot be true: ") + c.mbPerS + " MB/s (" +
                                    std::to_string(c.bytes) + " bytes in " + c.seconds +
                                    " s) is faster than any storage or memory moves bytes through one thread (at "
                                    "most 1048576 MB/s, 1 TiB/s)");
    }
}

// The program's line about a trace it could not write, found among its
// report's lines whatever came before or after it.
TEST(SweepReportParser, TheProgramsTraceWarning) {
    const std::string line = "WARNING: The trace could not be written to /t/x.json: No space left on device. Free "
                             "space there or set ZUZUZAVEV_TRACE to a file elsewhere.";
    EXPECT_EQ(sweep::TraceWarning(std::string(kBanner) + "Read Throughput: 2.000000 MB/Sec.\nElapsed time: "
                                                         "0.500000 Secs\n" + line + "\n"),
              line);
    EXPECT_EQ(sweep::TraceWarning(line + "\r\nRead Throughput: 2.000000 MB/Sec.\n"), line);
    EXPECT_EQ(sweep::TraceWarning(std::string(kBanner) + "WARNING: Option numpages specified without SGIO option "
                                                         "specified.\n"),
              "");
    EXPECT_EQ(sweep::TraceWarning(line), "");  // cut short: no whole line
}
