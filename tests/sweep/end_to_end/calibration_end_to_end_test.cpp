// The verdicts of compare checked end to end, on a scripted program whose
// throughput is known: a speed of its own times a slow drift over the runs
// of the whole test times random noise, each run's report adding up to its
// bytes. Two identical copies measured side by side are not called
// different; two sweeps made apart are compared with the caveat that their
// drift is not in the intervals. How often such verdicts err, and how often
// a real change is seen, is counted over many simulated sweeps in
// compare_calibration_test.cpp.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "count_of.h"
#include "sweep_command.h"
#include "temp_dir.h"

namespace {

#ifndef _WIN32

class CalibrationEndToEndTest : public TempDirTest {
protected:
    // A program at speed MB/s (at 4k pages; larger pages a little faster),
    // its noise drawn from the count of runs so far, kept beside it in a
    // file all copies share, so that every run of the test is repeatable.
    // Fast enough that the seconds it reports are within its life, as the
    // sweep requires of a report.
    std::string ScriptedProgram(const std::string& name, double speed) {
        return ::ScriptedProgram(PathOf(name),
                                 "  u = rand(); if (u < 1e-9) u = 1e-9;\n"
                                 "  z = sqrt(-2 * log(u)) * cos(6.283185307 * rand());\n"
                                 "  mbps = speed * (1 + log(page / 4096) / 10) * exp(0.3 * sin(n / 40)) * exp(0.1 * z);",
                                 "-v speed=" + std::to_string(speed));
    }

    // Ten page sizes of reads of t.dat, by every program given.
    SweepOutcome Sweep(const std::vector<std::string>& programs, int seed, const std::string& csv, int runs = 6) {
        std::vector<std::string> arguments = {"run", PathOf("t.dat"), "--pagesize", "4k..2m", "--filesize", "4m",
                                              "--runs", std::to_string(runs), "--warmup", "0", "--seed", std::to_string(seed),
                                              "--csv", PathOf(csv), "--overwrite-results", "--quiet"};
        for (const std::string& program : programs) arguments.insert(arguments.end(), {"--program", program});
        return RunSweep(arguments);
    }

    void SetUp() override {
        TempDirTest::SetUp();
        WritePatternFile(PathOf("t.dat"), 4 << 20);
    }
};

TEST_F(CalibrationEndToEndTest, IdenticalCopiesAreSeldomCalledDifferent) {
    const std::vector<std::string> copies = {ScriptedProgram("one", 100000), ScriptedProgram("two", 100000)};
    const int sweeps = 2;
    int withACall = 0;
    for (int seed = 1; seed <= sweeps; ++seed) {
        const SweepOutcome run = Sweep(copies, seed, "r.csv");
        ASSERT_EQ(run.status, 0) << run.output;
        const SweepOutcome compared =
            RunCommand({BuildPath(ZUZUZAVEV_SWEEP), "compare", PathOf("r.csv"), "--by", "program"});
        ASSERT_EQ(compared.status, 0) << compared.output;
        ASSERT_EQ(Count(compared.output, "  no difference (could detect >= ") + Count(compared.output, "  faster\n") +
                      Count(compared.output, "  slower\n"),
                  10u)
            << compared.output;
        withACall += Count(compared.output, "  no difference (could detect >= ") < 10 ? 1 : 0;
    }
    // At 95 % over the whole comparison, about one sweep in twenty (counted
    // over many simulated sweeps in compare_calibration_test.cpp); these two
    // run the whole way, from the scripted programs through the CSV.
    EXPECT_EQ(withACall, 0) << withACall << " of " << sweeps;
}

TEST_F(CalibrationEndToEndTest, SweepsMadeApartAreComparedWithTheCaveat) {
    const std::string program = ScriptedProgram("one", 100000);
    ASSERT_EQ(Sweep({program}, 1, "a.csv").status, 0);
    // The drift steps between the two: every run of B a third slower.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string slower = ScriptedProgram("one", 75000);
    ASSERT_EQ(Sweep({slower}, 2, "b.csv").status, 0);
    const SweepOutcome compared =
        RunCommand({BuildPath(ZUZUZAVEV_SWEEP), "compare", PathOf("a.csv"), PathOf("b.csv")});
    ASSERT_EQ(compared.status, 0) << compared.output;
    EXPECT_NE(compared.output.find("note: A and B were measured apart"), std::string::npos) << compared.output;
    EXPECT_NE(compared.output.find("in the ratios but not in the intervals"), std::string::npos) << compared.output;
    EXPECT_NE(compared.output.find("geometric mean of B/A over 10 points: 0.7"), std::string::npos) << compared.output;
}

#endif

}  // namespace
