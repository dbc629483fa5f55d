// The cases of the end-to-end tables of what the sweep refuses or keeps
// safe: the files every case starts from (the user's test file and two
// sweeps' CSVs), and a table's run of the built sweep on each, checking the
// status, the message, the files that must stay byte for byte as they were
// and that no temporary file is left behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/csv.h"
#include "output/results.h"
#include "sweep_command.h"
#include "temp_dir.h"

namespace safety_cases {

namespace fs = std::filesystem;

// A bound on each case: a regression that hangs fails instead.
inline constexpr double kCaseTimeoutS = 60;

inline sweep::RunRecord Row(int64_t pageSize, int64_t run, double mbPerS) {
    sweep::RunRecord record;
    record.startedUtc = "2026-12-11T15:00:00Z";
    record.host = "host";
    record.os = "Linux";
    record.filesystem = "ext4";
    record.file = "elsewhere.dat";
    record.point = {"read", pageSize, 0, 1 << 20, "cold"};
    record.round = run;
    record.run = run;
    record.ok = true;
    record.mbPerS = mbPerS;
    record.elapsedS = 0.01;
    record.command = "zuzuzavev elsewhere.dat -r";
    return record;
}

// A CSV of two points with three runs each; the last run's MB/s as given.
inline std::string RunsCsv(const std::string& lastMbPerS = "300.000000") {
    std::string text = sweep::CsvRow(sweep::RunColumns());
    for (int64_t pageSize : {4096, 8192}) {
        for (int64_t run = 1; run <= 3; ++run) {
            std::vector<std::string> fields = sweep::RunToFields(Row(pageSize, run, 100.0 * static_cast<double>(run)));
            if (pageSize == 8192 && run == 3) fields[15] = lastMbPerS;
            text += sweep::CsvRow(fields);
        }
    }
    return text;
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class SafetyTest : public TempDirTest {
public:
    using TempDirTest::PathOf;

protected:
    // The files every case starts from: the user's 1 MiB file and a sweep's
    // CSV, all else removed.
    void FreshFiles() {
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
        WritePatternFile(PathOf("u.dat"), 1 << 20);
        WriteText(PathOf("x.csv"), RunsCsv());
        WriteText(PathOf("b.csv"), RunsCsv());
    }

    // What must hold after a case: the status, a part of the message, the
    // named files byte for byte as before.
    struct Case {
        std::string name;
        std::function<void(SafetyTest&)> setUp;  // after FreshFiles; may be empty
        std::vector<std::string> arguments;      // the subcommand first
        int status;
        std::string message;
        std::vector<std::string> unchanged;  // names in the directory
        std::function<void(SafetyTest&, const SweepOutcome&)> check;  // more; may be empty
    };

    void RunCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            FreshFiles();
            if (c.setUp) c.setUp(*this);
            std::vector<std::string> before;
            for (const std::string& name : c.unchanged) before.push_back(ReadWholeFile(PathOf(name)));
            const SweepOutcome outcome = RunSweep(c.arguments, kCaseTimeoutS);
            EXPECT_EQ(outcome.status, c.status) << outcome.output;
            EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
            for (size_t i = 0; i < c.unchanged.size(); ++i) {
                EXPECT_TRUE(fs::exists(PathOf(c.unchanged[i]))) << c.unchanged[i];
                EXPECT_EQ(ReadWholeFile(PathOf(c.unchanged[i])), before[i]) << c.unchanged[i] << " changed";
            }
            for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
                EXPECT_NE(entry.path().extension(), ".tmp") << entry.path() << " left behind";
            }
            if (c.check) c.check(*this, outcome);
        }
    }

    // run u.dat over one point, one run, with more arguments.
    std::vector<std::string> Run(std::vector<std::string> more) {
        std::vector<std::string> arguments = {"run", PathOf("u.dat"), "--filesize", "1m", "--runs", "1",
                                              "--warmup", "0", "--quiet"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }
};

}  // namespace safety_cases
