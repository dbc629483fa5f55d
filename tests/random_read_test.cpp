/*
 * Runs the program's random-read mode against a fake platform and compares its exact output for
 * one scripted outcome after another. RunScripted takes a Script of per-request results and
 * failures of the open, allocations or close, runs the program with the given arguments and
 * returns its output. Afterwards the tests inspect what Fake() recorded, such as opens, requests
 * and closes, and call ExpectEverythingReleased to check that the run left nothing held.
 */
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "measure/random_pages.h"
#include "run_capture.h"

namespace {

using RandomReadTest = FakePlatformTest;

// One page: every request reads page 1.
const std::vector<std::string> kRandomOnePage = {"f.dat", "-r", "-ran", "-filesize", "8k", "-pagesize", "8k"};
// An 8k file read in 8k pages holds exactly one page, so there is a single request.
const char kRandomAnnouncement[] = "Random Reads: Reading 1 pages from file: f.dat with a 8192 page size.\n";
// 8192 bytes is 0.0078125 MB, and over the reported 0.5 seconds that gives 0.015625 MB/Sec.
const char kRandomReport[] = "Read Throughput: 0.015625 MB/Sec.\nElapsed time: 0.500000 Secs\n";

TEST_F(RandomReadTest, RequestOutcomes) {
    const std::string failed = "ERROR: An error was detected while randomly reading page 1 from file: f.dat\n";
    const std::string zero = "ERROR: Zero bytes were read while randomly reading page 1 from file: f.dat\n";
    const std::string pending = "DEBUG: Pending I/O while randomly reading page 1 from file: f.dat\n";
    const std::string page = "DEBUG: Page Number 1 will be read.\n";
    // The report counts the bytes the request returned.
    const std::string zeroReport = HalfSecondReport("Read Throughput", 0);
    const std::string shortReport = HalfSecondReport("Read Throughput", 100);
    struct Case {
        const char* name;
        FakeResult result;
        std::string lines;
        std::string debugLines;
    };
    // Only a zero-byte read prints an error; a 100-byte short read just lowers the throughput; a
    // failed request prints its return code and no report. The pending line appears only under
    // -debug.
    const std::vector<Case> cases = {
        {"complete", {FakeOutcome::Complete, 8192, 0}, kRandomReport, page + kRandomReport},
        {"zero bytes", {FakeOutcome::Complete, 0, 0}, zero + zeroReport, page + zero + zeroReport},
        {"short", {FakeOutcome::Complete, 100, 0}, shortReport, page + shortReport},
        {"fails", {FakeOutcome::Fail, 0, 38}, failed + "       return code is: 38\n",
         page + failed + "       return code is: 38\n"},
        {"pending, complete", {FakeOutcome::PendingComplete, 8192, 0}, kRandomReport, page + pending + kRandomReport},
        {"pending, zero bytes", {FakeOutcome::PendingComplete, 0, 0}, zero + zeroReport,
         page + pending + zero + zeroReport},
        {"pending, short", {FakeOutcome::PendingComplete, 100, 0}, shortReport, page + pending + shortReport},
        {"pending, fails", {FakeOutcome::PendingFail, 0, 87}, failed + "       return code is: 87\n",
         page + pending + failed + "       return code is: 87\n"},
    };
    for (const Case& c : cases) {
        Script script;
        // Index 0 scripts the first and only request of this one-page run.
        script.results[0] = c.result;
        EXPECT_EQ(RunScripted(script, kRandomOnePage), kRandomAnnouncement + c.lines) << c.name;
        // The file is closed exactly once whatever the request's outcome.
        EXPECT_EQ(Fake().closes, 1) << c.name;
        ExpectEverythingReleased();
        std::vector<std::string> debug = kRandomOnePage;
        debug.push_back("-debug");
        // Under -debug the parameter lines precede the announcement, and the page line comes
        // before the request's own lines.
        EXPECT_EQ(RunScripted(script, debug),
                  "DEBUG: Reading from File: f.dat\n"
                  "DEBUG: Filesize is: 8192 or 8 KB\n"
                  "DEBUG: Pagesize is: 8192 or 8 KB\n"
                  "DEBUG: Number of pages to be read: 1\n" +
                      std::string(kRandomAnnouncement) + c.debugLines)
            << c.name;
        ExpectEverythingReleased();
    }
}

TEST_F(RandomReadTest, PagesFollowTheGeneratorSeededFromTheClock) {
    const std::vector<std::string> arguments = {"f.dat", "-r", "-ran", "-filesize", "400k", "-pagesize", "4k"};
    time_t before, after;
    // The program seeds its generator from the clock's second, so the run is repeated until it
    // starts and ends within one second and the seed is known.
    do {  // retry if the run straddles a second
        before = time(nullptr);
        RunScripted(Script{}, arguments);
        after = time(nullptr);
    } while (before != after);
    // Reseeding with that same second lets PickRandomPage reproduce the page sequence the run
    // should have used.
    SeedRandomGenerator(static_cast<uint32_t>(before));
    // 400k / 4k gives 100 pages, one request each.
    ASSERT_EQ(Fake().requests.size(), 100u);
    for (int32_t i = 0; i < 100; ++i) {
        const int32_t page = PickRandomPage(100, i, false);
        // Each request starts at its picked page's offset for 4096-byte pages and asks for one
        // whole page.
        EXPECT_EQ(Fake().requests[static_cast<size_t>(i)].offset, PageOffset(page, 4096)) << i;
        EXPECT_EQ(Fake().requests[static_cast<size_t>(i)].bytes, 4096u);
    }
}

// -unbuffered changes both the open flags and the announcement; -writethru with -numpages leaves
// the plain random-read flags and only adds a warning that numpages is ignored.
TEST_F(RandomReadTest, VariantsAndTheirOpenFlags) {
    struct Case {
        std::vector<std::string> options;
        DWORD flags;
        std::string announcement;
    };
    const std::vector<Case> cases = {
        {{}, 0x50000000, kRandomAnnouncement},
        {{"-unbuffered"}, 0x40000080,
         "Read with History: Reading 1 pages from file: f.dat with a 8192 page size.\n"},
        {{"-writethru", "-numpages", "3"}, 0x50000000,
         "WARNING: Option numpages specified without SGIO option specified.\n"
         "         Option numpages will be ignored.\n" + std::string(kRandomAnnouncement)},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = kRandomOnePage;
        // The variant's options are appended after the shared one-page arguments.
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(RunScripted(Script{}, arguments), c.announcement + kRandomReport);
        // ASSERT ends the case on a wrong count, so opens[0] is only read when exactly one open
        // happened.
        ASSERT_EQ(Fake().opens.size(), 1u);
        EXPECT_EQ(Fake().opens[0].flags, c.flags);
        EXPECT_EQ(Fake().opens[0].access, GENERIC_READ);
        EXPECT_EQ(Fake().opens[0].shareMode, FILE_SHARE_READ);
        EXPECT_EQ(Fake().opens[0].disposition, OPEN_EXISTING);
    }
}

TEST_F(RandomReadTest, DetailedDebugLines) {
    std::vector<std::string> arguments = kRandomOnePage;
    arguments.push_back("-detailed_debug");
    const std::string output = RunScripted(Script{}, arguments);
    // find is used because other lines surround these blocks; with one page, both range bounds are
    // 1.
    EXPECT_NE(output.find("DEBUG: Number of pages to be read: 1\n"
                          "DEBUG: Range Minimum Value 1.000000\n"
                          "DEBUG: Range Maximum Value 1.000000\n"
                          "DEBUG: Random() Maximum Value 32767.000000\n" +
                          std::string(kRandomAnnouncement)),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("DEBUG: Page Number 1 will be read.\n"
                          "DEBUG: Randomly reading page 1 from file: f.dat\n" +
                          std::string(kRandomReport)),
              std::string::npos)
        << output;
}

// The closes column shows that a failed open closes nothing, while a failed allocation or a failed
// close still closes the opened file once.
TEST_F(RandomReadTest, FailuresOutsideTheRequests) {
    Script openFails;
    // The scripted code 2 shows up as the reported return code.
    openFails.openFailure = 2;
    Script allocationFails;
    allocationFails.allocationFailures = {0};
    Script closeFails;
    closeFails.closeFailure = 6;
    struct Case {
        const char* name;
        Script script;
        std::vector<std::string> arguments;
        std::string output;
        int closes;
    };
    // The last two cases are rejected before any open: 9000 is not a multiple of 8192, and
    // 2147483647 one-byte pages is one more than the allowed 2147483646.
    const std::vector<Case> cases = {
        {"open", openFails, kRandomOnePage,
         std::string(kRandomAnnouncement) + "ERROR: Unable to open file f.dat for random reading.\n"
                                      "ERROR: Return code is: 2.\n",
         0},
        {"allocation", allocationFails, kRandomOnePage,
         std::string(kRandomAnnouncement) + "ERROR: Unable to allocate buffer for random reading.\n", 1},
        {"close", closeFails, kRandomOnePage,
         std::string(kRandomAnnouncement) + "ERROR: An error was detected while closing file: f.dat\n"
                                      "       return code is: 6\n",
         1},
        {"not a multiple", Script{}, {"f.dat", "-r", "-ran", "-filesize", "9000", "-pagesize", "8k", "-debug"},
         "DEBUG: Reading from File: f.dat\n"
         "DEBUG: Filesize is: 9000 or 8 KB\n"
         "DEBUG: Pagesize is: 8192 or 8 KB\n"
         "DEBUG: Number of pages to be read: 1\n"
         "ERROR: File size 9000 is not a multiple of the page size 8192.\n",
         0},
        {"too many pages", Script{}, {"f.dat", "-r", "-ran", "-filesize", "2147483647", "-pagesize", "1"},
         "ERROR: File size 2147483647 holds 2147483647 pages of 1 bytes; this workload takes at most "
         "2147483646 pages.\n",
         0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunScripted(c.script, c.arguments), c.output) << c.name;
        EXPECT_EQ(Fake().closes, c.closes) << c.name;
        ExpectEverythingReleased();
    }
}

}  // namespace
