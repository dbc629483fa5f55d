/*
 * Runs the sequential-write workload against the fake platform and checks its console text, the
 * file requests the fake records, and that everything is released after each run. Each case hands
 * RunScripted a Script that sets how the fake answers, then reads the recording through Fake().
 * The loops check sizes such as one open per run without clearing anything, so they rely on each
 * RunScripted run starting from a fresh recording. The base command writes a 32 KiB file in 8 KiB
 * pages, so a run with no failure makes four page writes.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "run_capture.h"

namespace {

using SequentialWriteTest = FakePlatformTest;

// 32k over 8k pages gives 32768 / 8192 = 4 pages: the count kDebugHead prints and the request
// count the successful cases expect.
const std::vector<std::string> kWrite = {"f.dat", "-w", "-filesize", "32k", "-pagesize", "8k"};

const char kWriteAnnouncement[] = "Sequentially writing 32768 bytes to file: f.dat with a 8192 page size.\n";
const char kWriteReport[] = "Write Throughput: 0.062500 MB/Sec.\nElapsed time: 0.500000 Secs\n";
const char kDebugHead[] =
    "DEBUG: Writing to File: f.dat\n"
    "DEBUG: Filesize is: 32768 or 32 KB\n"
    "DEBUG: Pagesize is: 8192 or 8 KB\n"
    "DEBUG: Number of pages to be written: 4\n";

// Scripts the answer at index 1 of the script and checks what the workload prints for each
// outcome, once plain and once with -debug.
TEST_F(SequentialWriteTest, RequestOutcomes) {
    const std::string failed = "ERROR: An error was detected while writing 8192 bytes to file: f.dat\n";
    const std::string zero = "ERROR: Zero bytes were written while writing 8192 bytes to file: f.dat\n";
    const std::string pending = "DEBUG: Pending I/O for file: f.dat\n";
    struct Case {
        const char* name;
        FakeResult second;
        // A failure stops the loop right after the failing request, so two are recorded. A
        // zero-byte write prints its error but lets all four pages run and the report still
        // follow.
        size_t requests;
        std::string lines;
        // Under -debug a pending outcome adds its own line ahead of the rest. Without -debug it
        // prints nothing of its own, so pending cases match their non-pending twins.
        std::string debugLines;
    };
    const std::vector<Case> cases = {
        {"complete", {FakeOutcome::Complete, 8192, 0}, 4, kWriteReport, kWriteReport},
        {"zero bytes", {FakeOutcome::Complete, 0, 0}, 4, zero + kWriteReport, zero + kWriteReport},
        {"fails", {FakeOutcome::Fail, 0, 112}, 2, failed + "       return code is: 112\n",
         failed + "       return code is: 112\n"},
        {"pending, complete", {FakeOutcome::PendingComplete, 8192, 0}, 4, kWriteReport, pending + kWriteReport},
        {"pending, zero bytes", {FakeOutcome::PendingComplete, 0, 0}, 4, zero + kWriteReport, pending + zero + kWriteReport},
        {"pending, fails", {FakeOutcome::PendingFail, 0, 223}, 2, failed + "       return code is: 223\n",
         pending + failed + "       return code is: 223\n"},
    };
    for (const Case& c : cases) {
        Script script;
        // Only index 1 is scripted. The complete case, which still reports the full 32768 bytes,
        // shows that the unscripted answers write whole pages.
        script.results[1] = c.second;
        EXPECT_EQ(RunScripted(script, kWrite), kWriteAnnouncement + c.lines) << c.name;
        EXPECT_EQ(Fake().requests.size(), c.requests) << c.name;
        // The file is closed exactly once whatever the outcome, including after a failed write.
        EXPECT_EQ(Fake().closes, 1) << c.name;
        // The check runs after every run, so a leak shows up in the case that caused it and not in
        // a later one.
        ExpectEverythingReleased();
        // With -debug the four header lines come before the announcement, and the flag line sits
        // between the announcement and the outcome lines.
        EXPECT_EQ(RunScripted(script, With(kWrite, {"-debug"})),
                  kDebugHead + std::string(kWriteAnnouncement) + "DEBUG: flag: FILE_FLAG_SEQUENTIAL_SCAN present:\n" +
                      c.debugLines)
            << c.name;
        ExpectEverythingReleased();
    }
}

// Checks the single open and the four write requests it feeds: read and write access, a share mode
// of 0, and CREATE_ALWAYS. Each request is a 'W' at i * 8192 from one shared buffer.
TEST_F(SequentialWriteTest, ZeroPagesInOrderThroughOneExclusiveHandle) {
    RunScripted(Script{}, With(kWrite, {"-detailed_debug"}));
    ASSERT_EQ(Fake().opens.size(), 1u);
    EXPECT_EQ(Fake().opens[0].access, GENERIC_READ | GENERIC_WRITE);
    EXPECT_EQ(Fake().opens[0].shareMode, 0u);
    EXPECT_EQ(Fake().opens[0].disposition, CREATE_ALWAYS);
    ASSERT_EQ(Fake().requests.size(), 4u);
    // The first request's buffer is taken as the page that every later request must reuse.
    const char* page = static_cast<const char*>(Fake().requests[0].buffer);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Fake().requests[i].kind, 'W');
        // Offsets for i = 0..3 are 0, 8192, 16384 and 24576, one page after another with no gap or
        // overlap.
        EXPECT_EQ(Fake().requests[i].offset, static_cast<int64_t>(i) * 8192);
        EXPECT_EQ(Fake().requests[i].buffer, page);
    }
    // Clears the recording so the second run's output is searched on its own.
    ResetFakePlatform();
    const std::string output = RunScripted(Script{}, With(kWrite, {"-detailed_debug"}));
    // Under -detailed_debug each page gets its own line, in offset order, between the flag line
    // and the report.
    EXPECT_NE(output.find("DEBUG: flag: FILE_FLAG_SEQUENTIAL_SCAN present:\n"
                          "DEBUG: Writing 8192 bytes beginning with offset 0.\n"
                          "DEBUG: Writing 8192 bytes beginning with offset 8192.\n"
                          "DEBUG: Writing 8192 bytes beginning with offset 16384.\n"
                          "DEBUG: Writing 8192 bytes beginning with offset 24576.\n" +
                          std::string(kWriteReport)),
              std::string::npos)
        << output;
}


// Each run opens once, and the flags given at open are always exactly one value, the one the debug
// line names. -ran keeps the sequential-scan value, and -writethru followed by -unbuffered ends
// with the unbuffered value alone, not the two combined.
TEST_F(SequentialWriteTest, OneOpenFlagEachSettingReplacingTheOneBefore) {
    struct Case {
        std::vector<std::string> options;
        DWORD flags;
        std::string flagLine;
    };
    const std::vector<Case> cases = {
        {{}, 0x08000000, "DEBUG: flag: FILE_FLAG_SEQUENTIAL_SCAN present:\n"},
        {{"-ran"}, 0x08000000, "DEBUG: flag: FILE_FLAG_SEQUENTIAL_SCAN present:\n"},
        {{"-writethru"}, 0x80000000, "DEBUG: flag: FILE_FLAG_WRITE_THROUGH present:\n"},
        {{"-unbuffered"}, 0x20000000, "DEBUG: flag: FILE_FLAG_NO_BUFFERING present:\n"},
        {{"-writethru", "-unbuffered"}, 0x20000000, "DEBUG: flag: FILE_FLAG_NO_BUFFERING present:\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = With(kWrite, {"-debug"});
        // The case's options go after -debug, so the order the settings are applied in is the
        // order in the case.
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(RunScripted(Script{}, arguments), kDebugHead + std::string(kWriteAnnouncement) + c.flagLine + kWriteReport);
        ASSERT_EQ(Fake().opens.size(), 1u);
        EXPECT_EQ(Fake().opens[0].flags, c.flags);
    }
}

TEST_F(SequentialWriteTest, FailuresOutsideTheRequests) {
    Script openFails;
    openFails.openFailure = 5;
    Script invalidHandle;
    // Close code 6 gets the invalid-handle message without a code line. Any other code, such as
    // 1117 below, gets the generic message followed by its code.
    invalidHandle.closeFailure = 6;
    Script closeFails;
    closeFails.closeFailure = 1117;
    Script allocationFails;
    // Fails the allocation at index 0, the first one, so the run ends with one error line before
    // any announcement, open or counter reading.
    allocationFails.allocationFailures = {0};
    // opens and counterReadings show how far each case got. A run that finishes reads the counter
    // twice, one stopped at open or close reads it once, and one refused before the open never
    // reads it.
    struct Case {
        const char* name;
        Script script;
        std::vector<std::string> arguments;
        std::string output;
        size_t opens;
        int counterReadings;
    };
    // 12289 bytes over 4096-byte pages is 3 whole pages with 1 byte left, so the size is refused
    // after the debug lines, and -numpages does not change that. With 32k, -numpages only warns
    // and is ignored, and the four pages still run. 2g over 1-byte pages gives 2147483648 pages,
    // one more than the 2147483647 the message allows.
    const std::vector<Case> cases = {
        {"open", openFails, kWrite,
         std::string(kWriteAnnouncement) + "ERROR: An error was detected while trying to open file: f.dat.\n"
                                      "       return code is: 5\n",
         1, 1},
        {"close, invalid handle", invalidHandle, kWrite,
         std::string(kWriteAnnouncement) + "ERROR: Invalid handle detected while closing file: f.dat\n", 1, 1},
        {"close, another code", closeFails, kWrite,
         std::string(kWriteAnnouncement) + "ERROR: Unknown error detected while closing file: f.dat\n"
                                      "       return code is: 1117\n",
         1, 1},
        {"allocation", allocationFails, kWrite, "ERROR: Unable to allocate buffer for sequential writing.\n", 0, 0},
        {"not a multiple, numpages given", Script{},
         {"f.dat", "-w", "-filesize", "12289", "-pagesize", "4k", "-numpages", "2", "-debug"},
         "DEBUG: Writing to File: f.dat\n"
         "DEBUG: Filesize is: 12289 or 12 KB\n"
         "DEBUG: Pagesize is: 4096 or 4 KB\n"
         "DEBUG: Number of pages to be written: 3\n"
         "ERROR: The file size 12289 is not a multiple of page size 4096.\n",
         0, 0},
        {"numpages given", Script{}, With(kWrite, {"-numpages", "2", "-debug"}),
         std::string(kDebugHead) +
             "WARNING: Option numpages specified without SGIO option specified.\n"
             "         Option numpages will be ignored.\n" +
             kWriteAnnouncement + "DEBUG: flag: FILE_FLAG_SEQUENTIAL_SCAN present:\n" + kWriteReport,
         1, 2},
        {"too many pages", Script{}, {"f.dat", "-w", "-filesize", "2g", "-pagesize", "1"},
         "ERROR: File size 2147483648 holds 2147483648 pages of 1 bytes; this workload takes at most "
         "2147483647 pages.\n",
         0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunScripted(c.script, c.arguments), c.output) << c.name;
        EXPECT_EQ(Fake().opens.size(), c.opens) << c.name;
        EXPECT_EQ(Fake().counterReadings, c.counterReadings) << c.name;
        ExpectEverythingReleased();
    }
}

}  // namespace
