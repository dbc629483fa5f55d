/*
 * Checks the scatter-read and gather-write workloads (-sgio) with five 8 KiB pages per request
 * over a 120 KiB file, giving three requests of 40960 bytes each. RunCases resets the fake for
 * each row, makes the first buffer release fail with 487, and compares the full output and the
 * fake's call sequence. The error text shows which release message each path takes: scatter reads
 * switch between a singular and a plural message by path, while gather writes always use the
 * plural. The last test checks each request's offset, size and buffer and the open parameters for
 * both modes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "run_capture.h"

namespace {

using ScatterGatherTest = FakePlatformTest;

// Five pages of 8 KiB per request, three requests.
const std::vector<std::string> kSizes = {"-filesize", "120k", "-pagesize", "8k", "-numpages", "5"};

// Builds the argument list for one mode, "-r" or "-w", followed by -sgio and the shared sizes.
std::vector<std::string> Arguments(const char* mode) {
    std::vector<std::string> arguments = {"s.dat", mode, "-sgio"};
    arguments.insert(arguments.end(), kSizes.begin(), kSizes.end());
    return arguments;
}

struct SgioCase {
    const char* name;
    Script script;
    std::string lines;  // after the announcement
    std::string calls;  // after the allocations and the counter reading
};

// The first buffer's release fails, so the output shows which message each
// path releases with.
void RunCases(const char* mode, const std::string& announcement, const std::vector<SgioCase>& cases) {
    for (const SgioCase& c : cases) {
        ResetFakePlatform();
        Fake().results = c.script.results;
        Fake().openFailure = c.script.openFailure;
        Fake().closeFailure = c.script.closeFailure;
        // Every row makes the release of buffer 0 fail with 487, so each path prints its release
        // error.
        Fake().freeFailures = {{0, 487}};
        // RunCaptured is called directly, so the banner stays in the output and is part of the
        // comparison.
        const std::string full = RunCaptured(Arguments(mode));
        EXPECT_EQ(full, kBanner + announcement + c.lines) << c.name;
        // The first seven calls are the same on every row, including the one whose open fails;
        // only the rest differ.
        EXPECT_EQ(Fake().calls.substr(0, 7), "AAAAAAQ") << c.name;
        EXPECT_EQ(Fake().calls.substr(7), c.calls) << c.name;
        // Only open handles are checked here, not allocations.
        EXPECT_EQ(Fake().openHandles.size(), 0u) << c.name;
    }
}

// requestFails and waitFails fail the second request, at once or after it pends; waitCompletes
// pends and then returns the full 40960 bytes. The short rows return 1000 bytes from the second
// request, so the report counts 2 * 40960 + 1000 = 82920 bytes. The full report is 122880 /
// 1048576 / 0.5 = 0.234375 MB/Sec.
TEST_F(ScatterGatherTest, ScatterReadPathsAndTheirReleaseMessages) {
    const std::string buffer = "ERROR: Unable to free a scatter read buffer.\nERROR: Return code is: 487.\n";
    const std::string buffers = "ERROR: Unable to free a scatter read buffers.\nERROR: Return code is: 487.\n";
    const std::string failed = "ERROR: An error occurred while reading pages for scatter reads.\n";
    const std::string report = "Read Throughput: 0.234375 MB/Sec.\nElapsed time: 0.500000 Secs\n";
    Script openFails;
    openFails.openFailure = 2;
    Script requestFails;
    requestFails.results[1] = {FakeOutcome::Fail, 0, 87};
    Script waitFails;
    waitFails.results[1] = {FakeOutcome::PendingFail, 0, 38};
    Script waitCompletes;
    waitCompletes.results[1] = {FakeOutcome::PendingComplete, 40960, 0};
    // A short request, as at the end of a file shorter than the file size:
    // the report counts the bytes the requests returned.
    Script waitShort;
    waitShort.results[1] = {FakeOutcome::PendingComplete, 1000, 0};
    Script completesShort;
    completesShort.results[1] = {FakeOutcome::Complete, 1000, 0};
    const std::string shortReport = HalfSecondReport("Read Throughput", 2 * 40960 + 1000);
    Script closeFails;
    closeFails.closeFailure = 6;
    // Open, wait and close failures release with the singular message; completion and a failed
    // request use the plural. Rows that fail a request end their calls with C after the six F's,
    // while the other rows end with the F's.
    const std::vector<SgioCase> cases = {
        {"complete", Script{}, report + buffers, "OSSSCQFFFFFF"},
        {"open fails", openFails,
         "ERROR: Unable to open file s.dat for Scatter Reads.\nERROR: Return code is: 2.\n" + buffer, "OFFFFFF"},
        {"request fails", requestFails, failed + "ERROR: Return code is: 87.\n" + buffers, "OSSFFFFFFC"},
        {"wait fails", waitFails, failed + "ERROR: Return code is: 38.\n" + buffer, "OSSPFFFFFFC"},
        {"wait completes", waitCompletes, report + buffers, "OSSPSCQFFFFFF"},
        {"wait completes short", waitShort, shortReport + buffers, "OSSPSCQFFFFFF"},
        {"completes short at once", completesShort, shortReport + buffers, "OSSSCQFFFFFF"},
        {"close fails", closeFails,
         "ERROR: An error occurred while closing file s.dat for scatter reads.\nERROR: Return code is: 6.\n" + buffer,
         "OSSSCFFFFFF"},
    };
    RunCases("-r", "Scatter Reading 5 pages - 3 iterations from file: s.dat with a 8192 page size.\n", cases);
}

// Gather writes print the same plural release message on every path. requestFails fails the third
// request, so three G's appear before the releases; waitFails makes the first request pend and
// fail, so only one G appears.
TEST_F(ScatterGatherTest, GatherWritePathsReleaseWithOneMessage) {
    const std::string buffers = "ERROR: Unable to free a gather writes buffers.\nERROR: Return code is: 487.\n";
    const std::string failed = "ERROR: An error occurred while writing pages for gather writes.\n";
    const std::string report = "Write Throughput: 0.234375 MB/Sec.\nElapsed time: 0.500000 Secs\n";
    Script openFails;
    openFails.openFailure = 3;
    Script requestFails;
    requestFails.results[2] = {FakeOutcome::Fail, 0, 112};
    Script waitFails;
    waitFails.results[0] = {FakeOutcome::PendingFail, 0, 223};
    Script closeFails;
    closeFails.closeFailure = 5;
    const std::vector<SgioCase> cases = {
        {"complete", Script{}, report + buffers, "OGGGCQFFFFFF"},
        {"open fails", openFails,
         "ERROR: Unable to open file s.dat for Gather Writes.\nERROR: Return code is: 3.\n" + buffers, "OFFFFFF"},
        {"request fails", requestFails, failed + "ERROR: Return code is: 112.\n" + buffers, "OGGGFFFFFFC"},
        {"wait fails", waitFails, failed + "ERROR: Return code is: 223.\n" + buffers, "OGPFFFFFFC"},
        {"close fails", closeFails,
         "ERROR: An error occurred while closing file s.dat for gather writes.\nERROR: Return code is: 5.\n" + buffers,
         "OGGGCFFFFFF"},
    };
    RunCases("-w", "Gather Writing 5 pages - 3 iterations to file: s.dat with a 8192 page size.\n", cases);
}

// With -ran, -unbuffered and -writethru, each of the three gather requests still carries 40960
// bytes from the same array at offset i * 40960: 0, 40960 and 81920. Writes create the file anew
// with write access and no sharing, and reads open an existing file for reading. Both modes get
// flags 0x60000000, so -ran does not change them.
TEST_F(ScatterGatherTest, EveryRequestPassesTheSameArrayAndByteCount) {
    std::vector<std::string> arguments = Arguments("-w");
    arguments.insert(arguments.end(), {"-detailed_debug", "-unbuffered", "-writethru", "-ran"});
    const std::string output = RunScripted(Script{}, arguments);
    EXPECT_NE(output.find("Gather Writing 5 pages - 3 iterations to file: s.dat with a 8192 page size.\n"
                          "DEBUG: Gather Writing 5 pages beginning with offset 0.\n"
                          "DEBUG: Gather Writing 5 pages beginning with offset 40960.\n"
                          "DEBUG: Gather Writing 5 pages beginning with offset 81920.\n"
                          "Write Throughput"),
              std::string::npos)
        << output;
    ASSERT_EQ(Fake().requests.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Fake().requests[i].kind, 'G');
        EXPECT_EQ(Fake().requests[i].offset, static_cast<int64_t>(i) * 40960);
        EXPECT_EQ(Fake().requests[i].bytes, 40960u);
        EXPECT_EQ(Fake().requests[i].buffer, Fake().requests[0].buffer);
    }
    ASSERT_EQ(Fake().opens.size(), 1u);
    EXPECT_EQ(Fake().opens[0].access, GENERIC_WRITE);
    EXPECT_EQ(Fake().opens[0].shareMode, 0u);
    EXPECT_EQ(Fake().opens[0].disposition, CREATE_ALWAYS);
    EXPECT_EQ(Fake().opens[0].flags, 0x60000000u);
    ExpectEverythingReleased();

    // RunScripted resets the fake, so opens holds only this run's open.
    RunScripted(Script{}, Arguments("-r"));
    ASSERT_EQ(Fake().opens.size(), 1u);
    EXPECT_EQ(Fake().opens[0].access, GENERIC_READ);
    EXPECT_EQ(Fake().opens[0].shareMode, 0u);
    EXPECT_EQ(Fake().opens[0].disposition, OPEN_EXISTING);
    EXPECT_EQ(Fake().opens[0].flags, 0x60000000u);
    ExpectEverythingReleased();
}

}  // namespace
