/*
 * Checks the read-then-write-back workload (-rw) on a one-page file against the fake platform. It
 * covers which requests each read and write outcome leads to, the debug and error lines printed,
 * the report, and that the file is closed once with every handle and allocation released. Each row
 * scripts the result of request 0, the read, and request 1, the write-back. It then runs the
 * program through RunScripted and inspects what the fake recorded: requests, opens and closes.
 * Further tests cover the write reusing the read's buffer, offset and byte count, the open flags
 * per access hint, the detailed debug lines and failures outside the requests.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "run_capture.h"

namespace {

using RandomReadWriteTest = FakePlatformTest;

// One page: every request reads and writes page 1.
const std::vector<std::string> kReadWriteOnePage = {"f.dat", "-rw", "-filesize", "8k", "-pagesize", "8k"};
const char kReadWriteAnnouncement[] =
    "Random Reads and Writes: Reading and Writing 1 pages to file: f.dat with a 8192 page size.\n";
// 8192 bytes in the half second the fake's counter gives every run: 8192 / 1048576 / 0.5 =
// 0.015625 MB/Sec, the same two lines HalfSecondReport builds for 8192.
const char kReadWriteReport[] = "Read/Write Throughput: 0.015625 MB/Sec.\nElapsed time: 0.500000 Secs\n";

// One row of ReadAndWriteOutcomes: the scripted results of the read and of the write, the output
// expected after the announcement, and the kinds of requests the fake must record, in order.
struct ReadWriteCase {
    const char* name;
    FakeResult read;
    FakeResult write;
    std::string debugLines;  // after the announcement, with -debug
    // 'R' for the read and 'W' for the write-back; a row that stops after the read lists only 'R'.
    std::vector<char> requests;
};

TEST_F(RandomReadWriteTest, ReadAndWriteOutcomes) {
    const std::string willRead = "DEBUG: Page Number 1 will be read.\n";
    const std::string willWrite = "DEBUG: Page Number 1 will be written.\n";
    const std::string readFailed = "ERROR: An error was detected while randomly reading page 1 from file: f.dat\n";
    const std::string readZero = "ERROR: Zero bytes were read while randomly reading page 1 from file: f.dat\n";
    const std::string readPending = "DEBUG: Pending I/O while randomly reading page 1 from file: f.dat\n";
    const std::string writeFailed = "ERROR: An error was detected while writing 8192 bytes to file: f.dat\n";
    const std::string writeZero = "ERROR: Zero bytes were written while writing 8192 bytes to file: f.dat\n";
    const std::string writePending = "DEBUG: Pending I/O for file: f.dat\n";
    // A request that completes with the whole 8192-byte page, so each row varies only one of the
    // two requests.
    const FakeResult full = {FakeOutcome::Complete, 8192, 0};
    // The report counts the bytes of the pages read.
    const std::string nothingRead = HalfSecondReport("Read/Write Throughput", 0);
    // A failed read ends the run with its return code, no report and no write request. A read of
    // zero bytes prints an error and a 0-byte report and sends no write. A pending read adds the
    // pending line before its outcome. Write outcomes keep the full report whenever the write
    // completes, even with zero bytes, because only the bytes read are counted. A failed write
    // prints its return code and no report.
    const std::vector<ReadWriteCase> cases = {
        {"both complete", full, full, willRead + willWrite + kReadWriteReport, {'R', 'W'}},
        {"read fails", {FakeOutcome::Fail, 0, 38}, full, willRead + readFailed + "       return code is: 38\n", {'R'}},
        {"read pending, fails", {FakeOutcome::PendingFail, 0, 5}, full,
         willRead + readPending + readFailed + "       return code is: 5\n", {'R'}},
        {"read zero bytes: nothing to write back", {FakeOutcome::Complete, 0, 0}, full,
         willRead + readZero + nothingRead, {'R'}},
        {"read pending, zero bytes", {FakeOutcome::PendingComplete, 0, 0}, full,
         willRead + readPending + readZero + nothingRead, {'R'}},
        {"read pending, complete", {FakeOutcome::PendingComplete, 8192, 0}, full,
         willRead + readPending + willWrite + kReadWriteReport, {'R', 'W'}},
        {"write fails", full, {FakeOutcome::Fail, 0, 112},
         willRead + willWrite + writeFailed + "       return code is: 112\n", {'R', 'W'}},
        {"write pending, fails", full, {FakeOutcome::PendingFail, 0, 223},
         willRead + willWrite + writePending + writeFailed + "       return code is: 223\n", {'R', 'W'}},
        {"write pending, complete", full, {FakeOutcome::PendingComplete, 8192, 0},
         willRead + willWrite + writePending + kReadWriteReport, {'R', 'W'}},
        {"write zero bytes", full, {FakeOutcome::Complete, 0, 0}, willRead + willWrite + writeZero + kReadWriteReport,
         {'R', 'W'}},
        {"write pending, zero bytes", full, {FakeOutcome::PendingComplete, 0, 0},
         willRead + willWrite + writePending + writeZero + kReadWriteReport, {'R', 'W'}},
    };
    // Every row runs with -debug, so the four setup lines precede the announcement; the row's name
    // is streamed into each expectation to show which row failed.
    for (const ReadWriteCase& c : cases) {
        Script script;
        // Keys are request indexes: 0 is the read, 1 the write-back that follows it.
        script.results[0] = c.read;
        script.results[1] = c.write;
        std::vector<std::string> arguments = kReadWriteOnePage;
        arguments.push_back("-debug");
        EXPECT_EQ(RunScripted(script, arguments),
                  "DEBUG: Reading/Writing File: f.dat\n"
                  "DEBUG: Filesize is: 8192 or 8 KB\n"
                  "DEBUG: Pagesize is: 8192 or 8 KB\n"
                  "DEBUG: Number of pages to be read and written: 1\n" +
                      std::string(kReadWriteAnnouncement) + c.debugLines)
            << c.name;
        // Collects only the kind letters, so the row compares the order of requests without
        // offsets or buffers.
        std::vector<char> kinds;
        for (const FakeRequest& request : Fake().requests) kinds.push_back(request.kind);
        EXPECT_EQ(kinds, c.requests) << c.name;
        // The file is closed exactly once on every path, including failed reads and writes.
        EXPECT_EQ(Fake().closes, 1) << c.name;
        ExpectEverythingReleased();
    }
}

// A short read of 100 bytes, as from a last page shorter than the page size, must be written back
// as exactly 100 bytes at the same offset from the same buffer. The report counts those 100 bytes:
// 100 / 1048576 / 0.5.
TEST_F(RandomReadWriteTest, WriteSendsBackExactlyTheBytesRead) {
    Script script;
    script.results[0] = FakeResult{FakeOutcome::Complete, 100, 0};  // a short last page
    EXPECT_EQ(RunScripted(script, kReadWriteOnePage),
              kReadWriteAnnouncement + HalfSecondReport("Read/Write Throughput", 100));
    ASSERT_EQ(Fake().requests.size(), 2u);
    EXPECT_EQ(Fake().requests[1].kind, 'W');
    EXPECT_EQ(Fake().requests[1].bytes, 100u);
    EXPECT_EQ(Fake().requests[1].offset, Fake().requests[0].offset);
    EXPECT_EQ(Fake().requests[1].buffer, Fake().requests[0].buffer);

    // The same holds when the read pends and then completes with 300 bytes. Only the outcome of
    // request 0 is replaced, and RunScripted resets the fake, so the recorded requests start again
    // from zero.
    script.results[0] = FakeResult{FakeOutcome::PendingComplete, 300, 0};
    EXPECT_EQ(RunScripted(script, kReadWriteOnePage),
              kReadWriteAnnouncement + HalfSecondReport("Read/Write Throughput", 300));
    ASSERT_EQ(Fake().requests.size(), 2u);
    EXPECT_EQ(Fake().requests[1].bytes, 300u);
}

// Each option set runs the one-page workload and checks the single recorded open: read and write
// access, shared for reading, an existing file. Only -ran changes the flags, from 0x48000000 to
// 0x50000000; -seq, -unbuffered, -writethru, -sgio and -numpages leave them as with no option.
TEST_F(RandomReadWriteTest, OpenFlagsFollowTheAccessHint) {
    struct FlagCase {
        std::vector<std::string> options;
        DWORD flags;
    };
    const std::vector<FlagCase> cases = {
        {{}, 0x48000000},
        {{"-seq"}, 0x48000000},
        {{"-ran"}, 0x50000000},
        {{"-unbuffered", "-writethru", "-sgio", "-numpages", "4"}, 0x48000000},
    };
    for (const FlagCase& c : cases) {
        std::vector<std::string> arguments = kReadWriteOnePage;
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // Script{} scripts no outcomes, and every run here is expected to print the full 8192-byte
        // report with no error lines.
        EXPECT_EQ(RunScripted(Script{}, arguments), kReadWriteAnnouncement + std::string(kReadWriteReport));
        ASSERT_EQ(Fake().opens.size(), 1u);
        EXPECT_EQ(Fake().opens[0].flags, c.flags);
        EXPECT_EQ(Fake().opens[0].access, GENERIC_READ | GENERIC_WRITE);
        EXPECT_EQ(Fake().opens[0].shareMode, FILE_SHARE_READ);
        EXPECT_EQ(Fake().opens[0].disposition, OPEN_EXISTING);
    }
}

// -detailed_debug adds the range lines (minimum and maximum both page 1), the Random() maximum, an
// update line and a reading line between the read and write debug lines. The find accepts any
// output before the announcement, so the setup lines need not be spelled out.
TEST_F(RandomReadWriteTest, DetailedDebugLines) {
    std::vector<std::string> arguments = kReadWriteOnePage;
    arguments.push_back("-detailed_debug");
    const std::string output = RunScripted(Script{}, arguments);
    EXPECT_NE(output.find(std::string(kReadWriteAnnouncement) +
                          "DEBUG: Range Minimum Value 1.000000\n"
                          "DEBUG: Range Maximum Value 1.000000\n"
                          "DEBUG: Random() Maximum Value 32767.000000\n"
                          "DEBUG: Page Number 1 will be read.\n"
                          "DEBUG: Updating page 1\n"
                          "DEBUG: Randomly reading page 1 from file: f.dat\n"
                          "DEBUG: Page Number 1 will be written.\n" +
                          kReadWriteReport),
              std::string::npos)
        << output;
}

// Failures before or after the requests: open, buffer allocation, close, a file size that is not a
// multiple of the page size, and more pages than the workload takes. closes is the number of
// closes the fake must record, and every row must still release all handles and allocations.
TEST_F(RandomReadWriteTest, FailuresOutsideTheRequests) {
    Script openFails;
    // The failure fields give the return code the fake reports; allocationFailures holds the index
    // of each allocation to fail, here 0.
    openFails.openFailure = 32;
    Script allocationFails;
    allocationFails.allocationFailures = {0};
    Script closeFails;
    closeFails.closeFailure = 5;
    struct FailureCase {
        const char* name;
        Script script;
        std::vector<std::string> arguments;
        std::string output;
        int closes;
    };
    // An open failure leaves no file to close, so closes is 0, while an allocation failure still
    // closes the opened file once. The size checks fail before the announcement and before any
    // open. 9000 is not a multiple of 8192 and prints as 8 KB by integer division. 4g in 2-byte
    // pages gives 4294967296 / 2 = 2147483648 pages, above the 2147483646 this workload takes.
    const std::vector<FailureCase> cases = {
        {"open", openFails, kReadWriteOnePage,
         std::string(kReadWriteAnnouncement) + "ERROR: Unable to open file f.dat for random reading/writing.\n"
                                      "ERROR: Return code is: 32.\n",
         0},
        {"allocation", allocationFails, kReadWriteOnePage,
         std::string(kReadWriteAnnouncement) + "ERROR: Unable to allocate buffer for random reading/writing.\n", 1},
        {"close", closeFails, kReadWriteOnePage,
         std::string(kReadWriteAnnouncement) + "ERROR: An error was detected while closing file: f.dat\n"
                                      "       return code is: 5\n",
         1},
        {"not a multiple", Script{}, {"f.dat", "-rw", "-filesize", "9000", "-pagesize", "8k", "-debug"},
         "DEBUG: Reading/Writing File: f.dat\n"
         "DEBUG: Filesize is: 9000 or 8 KB\n"
         "DEBUG: Pagesize is: 8192 or 8 KB\n"
         "DEBUG: Number of pages to be read and written: 1\n"
         "ERROR: File size 9000 is not a multiple of the page size 8192.\n",
         0},
        {"too many pages", Script{}, {"f.dat", "-rw", "-filesize", "4g", "-pagesize", "2"},
         "ERROR: File size 4294967296 holds 2147483648 pages of 2 bytes; this workload takes at most "
         "2147483646 pages.\n",
         0},
    };
    for (const FailureCase& c : cases) {
        EXPECT_EQ(RunScripted(c.script, c.arguments), c.output) << c.name;
        EXPECT_EQ(Fake().closes, c.closes) << c.name;
        ExpectEverythingReleased();
    }
}

}  // namespace
