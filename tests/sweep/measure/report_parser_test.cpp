// Reading a run's result from the program's output.
#include <gtest/gtest.h>

#include "measure/report_parser.h"

namespace {

const char kBanner[] = "KOV I/O Test Utility: v2.0\n\n";

}  // namespace

TEST(SweepReportParser, TheProgramsReports) {
    struct Case {
        std::string output;
        double mbPerS;
        double elapsedS;
    };
    const Case cases[] = {
        {std::string(kBanner) + "Sequentially reading 1048576 bytes from file: t.dat with a 8192 page size.\n"
                                "Read Throughput: 2.000000 MB/Sec.\nElapsed time: 0.500000 Secs\n",
         2.0, 0.5},
        {std::string(kBanner) + "Write Throughput: 3491.103387 MB/Sec.\r\nElapsed time: 0.018332 Secs\r\n", 3491.103387,
         0.018332},
        {std::string(kBanner) + "Read/Write Throughput: 1209.5 MB/Sec.\nElapsed time: 1.000000 Secs\n", 1209.5, 1.0},
        // Warnings and debug lines are no errors.
        {std::string(kBanner) + "WARNING: Option numpages specified without SGIO option specified.\n"
                                "DEBUG: flag: FILE_FLAG_SEQUENTIAL_SCAN present:\n"
                                "Write Throughput: 10.000000 MB/Sec.\nElapsed time: 0.100000 Secs\n",
         10.0, 0.1},
    };
    for (const Case& c : cases) {
        const sweep::ParsedReport report = sweep::ParseReport(c.output);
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
        // An elapsed time of 0 gives a throughput that is no number.
        {std::string(kBanner) + "Read Throughput: inf MB/Sec.\nElapsed time: 0.000000 Secs\n",
         "the program's report is not a finite number", false},
        {std::string(kBanner) + "Elapsed time: 0.500000 Secs\nRead Throughput: 2.000000 MB/Sec.\n",
         "the program's report has no whole elapsed-time line", false},
    };
    for (const Case& c : cases) {
        const sweep::ParsedReport report = sweep::ParseReport(c.output);
        EXPECT_FALSE(report.ok) << c.output;
        EXPECT_EQ(report.error, c.error) << c.output;
        EXPECT_EQ(report.programError, c.programError) << c.output;
    }
}
