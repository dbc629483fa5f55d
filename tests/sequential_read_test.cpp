/*
 * Checks the sequential read workload on a 32 KiB file in 8 KiB pages: four read requests in page
 * order into one buffer. RequestOutcomes scripts the second request's outcome and runs each row
 * with and without -debug. It checks the output, the request count and a single close. Other tests
 * cover the open parameters, offsets beyond 32 bits, the unbuffered flags, the detailed offset
 * lines, failures outside the requests and the numpages warning.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "run_capture.h"

namespace {

using SequentialReadTest = FakePlatformTest;

const std::vector<std::string> kRead = {"f.dat", "-r", "-filesize", "32k", "-pagesize", "8k"};

const char kReadAnnouncement[] = "Sequentially reading 32768 bytes from file: f.dat with a 8192 page size.\n";
// 32768 bytes in the fake's half second: 32768 / 1048576 / 0.5 = 0.0625 MB/Sec.
const char kReadReport[] = "Read Throughput: 0.062500 MB/Sec.\nElapsed time: 0.500000 Secs\n";

TEST_F(SequentialReadTest, RequestOutcomes) {
    const std::string failed =
        "ERROR: An error was detected while sequentially reading 8192 bytes from file: f.dat\n";
    const std::string zero = "ERROR: Zero bytes were read while reading 8192 bytes from file: f.dat\n";
    const std::string pending = "DEBUG: Pending I/O while sequentially reading file: f.dat\n";
    // The report counts the bytes the requests returned.
    const std::string shortReport = HalfSecondReport("Read Throughput", 3 * 8192 + 100);
    const std::string zeroReport = HalfSecondReport("Read Throughput", 3 * 8192);
    struct Case {
        const char* name;
        FakeResult second;  // the outcome of the second request
        size_t requests;
        std::string lines;  // after the announcement
        std::string debugLines;  // the same with -debug, after the flag line
    };
    // Only a failure stops the run, after the second of four requests, and it prints no report.
    // The pending line appears only with -debug.
    const std::vector<Case> cases = {
        {"complete", {FakeOutcome::Complete, 8192, 0}, 4, kReadReport, kReadReport},
        {"short", {FakeOutcome::Complete, 100, 0}, 4, shortReport, shortReport},
        {"zero bytes", {FakeOutcome::Complete, 0, 0}, 4, zero + zeroReport, zero + zeroReport},
        {"fails", {FakeOutcome::Fail, 0, 5}, 2, failed + "       return code is: 5\n",
         failed + "       return code is: 5\n"},
        {"pending, complete", {FakeOutcome::PendingComplete, 8192, 0}, 4, kReadReport, pending + kReadReport},
        {"pending, short", {FakeOutcome::PendingComplete, 100, 0}, 4, shortReport, pending + shortReport},
        {"pending, zero bytes", {FakeOutcome::PendingComplete, 0, 0}, 4, zero + zeroReport,
         pending + zero + zeroReport},
        {"pending, fails", {FakeOutcome::PendingFail, 0, 38}, 2, failed + "       return code is: 38\n",
         pending + failed + "       return code is: 38\n"},
    };
    for (const Case& c : cases) {
        Script script;
        script.results[1] = c.second;
        EXPECT_EQ(RunScripted(script, kRead), kReadAnnouncement + c.lines) << c.name;
        EXPECT_EQ(Fake().requests.size(), c.requests) << c.name;
        EXPECT_EQ(Fake().closes, 1) << c.name;
        ExpectEverythingReleased();

        // With -debug the four setup lines come before the announcement and the sequential-scan
        // flag line after it.
        EXPECT_EQ(RunScripted(script, With(kRead, {"-debug"})),
                  "DEBUG: Reading from File: f.dat\n"
                  "DEBUG: Filesize is: 32768 or 32 KB\n"
                  "DEBUG: Pagesize is: 8192 or 8 KB\n"
                  "DEBUG: Number of pages to be read: 4\n" +
                      std::string(kReadAnnouncement) + "DEBUG: flag: FILE_FLAG_SEQUENTIAL_SCAN present:\n" +
                      c.debugLines)
            << c.name;
        ExpectEverythingReleased();
    }
}

// Each request reads 8192 bytes at offset i * 8192 into the same buffer, the run's single
// 8192-byte allocation. The open asks for read access, shared for reading, an existing file and
// the sequential-scan flag, and the counter is read twice.
TEST_F(SequentialReadTest, RequestsGoInPageOrderIntoOneBuffer) {
    Script script;
    RunScripted(script, kRead);
    ASSERT_EQ(Fake().requests.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Fake().requests[i].kind, 'R');
        EXPECT_EQ(Fake().requests[i].offset, static_cast<int64_t>(i) * 8192);
        EXPECT_EQ(Fake().requests[i].bytes, 8192u);
        EXPECT_EQ(Fake().requests[i].buffer, Fake().requests[0].buffer);
    }
    ASSERT_EQ(Fake().opens.size(), 1u);
    const FakeOpen& open = Fake().opens[0];
    EXPECT_EQ(open.fileName, "f.dat");
    EXPECT_EQ(open.access, GENERIC_READ);
    EXPECT_EQ(open.shareMode, FILE_SHARE_READ);
    EXPECT_EQ(open.disposition, OPEN_EXISTING);
    EXPECT_EQ(open.flags, FILE_FLAG_SEQUENTIAL_SCAN);
    EXPECT_EQ(Fake().allocationSizes, std::vector<size_t>{8192});
    EXPECT_EQ(Fake().counterReadings, 2);
}

// 8g in 64m pages gives 128 requests; the last offset, 127 << 26 = 8522825728, needs more than 32
// bits.
TEST_F(SequentialReadTest, OffsetsBeyondFourGigabytes) {
    Script script;
    RunScripted(script, {"f.dat", "-filesize", "8g", "-pagesize", "64m"});
    ASSERT_EQ(Fake().requests.size(), 128u);
    EXPECT_EQ(Fake().requests[127].offset, 127LL << 26);
}

// -unbuffered drops the sequential-scan hint even with -seq, giving flags 0x60000000 and flag
// lines for overlapped and no-buffering only; -writethru and -ran add no flag line. Only the tail
// is compared, so the setup debug lines need not be spelled out.
TEST_F(SequentialReadTest, UnbufferedOpensOverlappedWithoutTheHint) {
    Script script;
    const std::string output =
        RunScripted(script, With(kRead, {"-unbuffered", "-writethru", "-ran", "-seq", "-debug"}));
    const std::string expected = std::string(kReadAnnouncement) +
                                 "DEBUG: flag: FILE_FLAG_OVERLAPPED present:\n"
                                 "DEBUG: flag: FILE_FLAG_NO_BUFFERING present:\n" + kReadReport;
    ASSERT_GE(output.size(), expected.size());
    EXPECT_EQ(output.substr(output.size() - expected.size()), expected);
    ASSERT_EQ(Fake().opens.size(), 1u);
    EXPECT_EQ(Fake().opens[0].flags, 0x60000000u);
}

// The second request fails with 87, so exactly two offset lines appear, at 0 and 8192, and the
// error ends the run with no report.
TEST_F(SequentialReadTest, DetailedDebugPrintsAnOffsetLineBeforeEachRequest) {
    Script script;
    script.results[1] = FakeResult{FakeOutcome::Fail, 0, 87};
    const std::string output = RunScripted(script, With(kRead, {"-detailed_debug"}));
    const std::string expected =
        "DEBUG: flag: FILE_FLAG_SEQUENTIAL_SCAN present:\n"
        "DEBUG: Sequentially Reading 8192 bytes beginning with offset 0.\n"
        "DEBUG: Sequentially Reading 8192 bytes beginning with offset 8192.\n"
        "ERROR: An error was detected while sequentially reading 8192 bytes from file: f.dat\n"
        "       return code is: 87\n";
    ASSERT_GE(output.size(), expected.size());
    EXPECT_EQ(output.substr(output.size() - expected.size()), expected);
}

// closes is 0 when the open fails or a size check stops the run before opening. requests is 4 on a
// close failure, because every read ran first. With -numpages but no -sgio, the warning comes
// between the page-size and page-count debug lines. 12289 and 100 both fail the multiple check
// against 4096. 2g in 1-byte pages gives 2147483648 pages, one above 2147483647, and 1 / 1024
// prints as 0 KB.
TEST_F(SequentialReadTest, FailuresOutsideTheRequests) {
    struct Case {
        const char* name;
        Script script;
        std::vector<std::string> arguments;
        std::string output;
        int closes;
        size_t requests;
    };
    Script openFails;
    openFails.openFailure = 2;
    Script closeFails;
    closeFails.closeFailure = 6;
    Script allocationFails;
    allocationFails.allocationFailures = {0};
    const std::vector<Case> cases = {
        {"open", openFails, kRead,
         std::string(kReadAnnouncement) + "ERROR: Unable to open file f.dat for sequential reading.\n"
                                      "ERROR: Return code is: 2.\n",
         0, 0},
        {"close", closeFails, kRead,
         std::string(kReadAnnouncement) + "ERROR: An error was detected while closing file: f.dat\n"
                                      "       return code is: 6\n",
         1, 4},
        {"allocation", allocationFails, kRead,
         std::string(kReadAnnouncement) + "ERROR: Unable to allocate buffer for sequential reading.\n", 1, 0},
        {"numpages and not a multiple", Script{},
         {"f.dat", "-numpages", "3", "-filesize", "12289", "-pagesize", "4k", "-debug", "-r"},
         "DEBUG: Reading from File: f.dat\n"
         "DEBUG: Filesize is: 12289 or 12 KB\n"
         "DEBUG: Pagesize is: 4096 or 4 KB\n"
         "WARNING: Option numpages specified without SGIO option specified.\n"
         "         Option numpages will be ignored.\n"
         "DEBUG: Number of pages to be read: 3\n"
         "ERROR: File size 12289 is not a multiple of the page size 4096.\n",
         0, 0},
        {"smaller than a page", Script{}, {"f.dat", "-filesize", "100", "-pagesize", "4k", "-r"},
         "ERROR: File size 100 is not a multiple of the page size 4096.\n", 0, 0},
        {"too many pages", Script{}, {"f.dat", "-filesize", "2g", "-pagesize", "1", "-r", "-debug"},
         "DEBUG: Reading from File: f.dat\n"
         "DEBUG: Filesize is: 2147483648 or 2097152 KB\n"
         "DEBUG: Pagesize is: 1 or 0 KB\n"
         "ERROR: File size 2147483648 holds 2147483648 pages of 1 bytes; this workload takes at most "
         "2147483647 pages.\n",
         0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunScripted(c.script, c.arguments), c.output) << c.name;
        EXPECT_EQ(Fake().requests.size(), c.requests) << c.name;
        EXPECT_EQ(Fake().closes, c.closes) << c.name;
        ExpectEverythingReleased();
    }
}

// Without -debug the numpages warning precedes the announcement, and the run still makes four
// requests and prints the usual report.
TEST_F(SequentialReadTest, NumPagesWarningComesFirstAndChangesNothingElse) {
    Script script;
    EXPECT_EQ(RunScripted(script, With(kRead, {"-numpages", "7"})),
              "WARNING: Option numpages specified without SGIO option specified.\n"
              "         Option numpages will be ignored.\n" +
                  std::string(kReadAnnouncement) + kReadReport);
    EXPECT_EQ(Fake().requests.size(), 4u);
}

}  // namespace
