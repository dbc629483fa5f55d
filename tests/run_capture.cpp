/*
 * Helpers that run the program's entry in-process with stdout captured, build the expected
 * half-second report, reset the fake for each test and check that a run released everything.
 * RunScripted loads a Script into the fake, runs through RunCaptured, and checks and strips the
 * banner.
 */
#include "run_capture.h"

#include <cstdio>

#include "command_line.h"
#include "fake_platform.h"
#include "measure/report.h"


std::string RunCaptured(const std::vector<std::string>& arguments) {
    std::vector<std::string> copies;
    copies.push_back("zuzuzavev");
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // copies owns the strings, so these pointers stay valid only while it is not resized; argv
    // ends with a null pointer, as C's main expects.
    for (std::string& argument : copies) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    // Flushing first keeps earlier buffered output out of the capture; the flush after the run
    // moves the program's buffered output into it.
    fflush(stdout);
    ::testing::internal::CaptureStdout();
    const int status = RunZuzuzavev(static_cast<int>(copies.size()), argv.data());
    fflush(stdout);
    std::string output = ::testing::internal::GetCapturedStdout();
    // The status must be 0 even for runs that print errors.
    EXPECT_EQ(status, 0);
    return output;
}

std::string HalfSecondReport(const char* label, int64_t bytes) {
    char report[200];
    snprintf(report, sizeof report, "%s: %f MB/Sec.\nElapsed time: 0.500000 Secs\n", label,
             static_cast<double>(bytes) / 1048576.0 / 0.5);
    return report;
}

void FakePlatformTest::SetUp() {
    ResetFakePlatform();
    ForgetCounterFrequency();
}

void ExpectEverythingReleased() {
    EXPECT_TRUE(Fake().openHandles.empty()) << "a handle was left open";
    EXPECT_TRUE(Fake().liveAllocations.empty()) << "an allocation was not released";
}

std::string RunScripted(const Script& script, const std::vector<std::string>& arguments) {
    ResetFakePlatform();
    ForgetCounterFrequency();
    Fake().results = script.results;
    Fake().openFailure = script.openFailure;
    Fake().closeFailure = script.closeFailure;
    Fake().allocationFailures = script.allocationFailures;
    const std::string output = RunCaptured(arguments);
    const std::string banner = kBanner;
    EXPECT_EQ(output.substr(0, banner.size()), banner);
    return output.substr(banner.size());
}
