// The rules for the test file: made when missing, never replaced without
// --overwrite, removed only when the sweep made it.
#include <gtest/gtest.h>

#include "measure/test_file.h"

namespace {

// Each point gives a workload, page size, page count, file size and cache; the file size is what
// the sweep makes or checks the file against, so kRead needs 4m and kLargeRead 8m.
const sweep::Point kRead = {"read", 8192, 0, 4 << 20, "cold"};
const sweep::Point kLargeRead = {"random-read", 8192, 0, 8 << 20, "cold"};
// kWrite's 16m never sets a size to make: with kRead beside it, a missing file is made at kRead's
// 4m.
const sweep::Point kWrite = {"write", 8192, 0, 16 << 20, "none"};
// gather is counted among the write workloads, so the refusal for an existing file names it beside
// write.
const sweep::Point kGather = {"gather", 8192, 4, 1 << 20, "none"};
const sweep::FileState kMissing = {false, 0, true, false, "", ""};
// A regular file of 4194304 bytes: enough for kRead, short of kLargeRead's 8m.
const sweep::FileState kFile4m = {true, 4 << 20, true, false, "a regular file", ""};

}  // namespace

TEST(SweepTestFile, Decisions) {
    struct Case {
        const char* name;
        std::vector<sweep::Point> points;
        sweep::FileState state;
        bool overwrite;
        bool refused;
        // Zero means nothing is made before the runs, even where the sweep still owns the file
        // because the write workloads make it themselves.
        int64_t makeSize;
        bool sweepMakesIt;
        // The refusal when refused, else the first note, or empty when there is neither.
        std::string firstLine;
    };
    const Case cases[] = {
        {"missing, reads: made for the largest read", {kRead, kLargeRead}, kMissing, false, false, 8 << 20, true,
         "makes t.dat (8m)"},
        {"missing, writes only: they make it", {kWrite}, kMissing, false, false, 0, true, ""},
        {"missing, both", {kWrite, kRead}, kMissing, false, false, 4 << 20, true, "makes t.dat (4m)"},
        {"existing, reads: used as it is", {kRead}, kFile4m, false, false, 0, false, ""},
        {"existing, writes: refused", {kRead, kWrite, kGather}, kFile4m, false, true, 0, false,
         "t.dat exists, and the write workloads (write, gather) would replace it; give --overwrite to let them"},
        {"existing, writes, --overwrite", {kWrite}, kFile4m, true, false, 0, false, ""},
        {"existing and short, reads: refused", {kLargeRead}, kFile4m, false, true, 0, false,
         "t.dat holds 4194304 bytes, less than the 8m the reads need; give a larger file, or --overwrite to make it "
         "anew"},
        {"existing and short, --overwrite: made anew", {kLargeRead}, kFile4m, true, false, 8 << 20, false,
         "makes t.dat anew (8m): it holds 4194304 bytes"},
        {"a device: refused", {kRead}, {true, 0, false, false, "a character device", ""}, true, true, 0, false,
         "t.dat is a character device, not a regular file: the sweep measures files"},
        {"a block device without --block-device: refused", {kRead}, {true, 0, false, true, "a block device", ""}, false,
         true, 0, false,
         "t.dat is a block device, not a regular file: the sweep measures files (give --block-device if you mean to "
         "measure the device)"},
        {"a link to nowhere, reads: refused", {kRead}, {false, 0, true, false, "", "gone.dat"}, false, true, 0, false,
         "t.dat is a symbolic link to gone.dat: the sweep does not make a file through a link; give the path of the "
         "file itself"},
        {"a link to nowhere, writes: refused", {kWrite}, {false, 0, true, false, "", "gone.dat"}, true, true, 0, false,
         "t.dat is a symbolic link to gone.dat: the sweep does not make a file through a link; give the path of the "
         "file itself"},
        {"a link to a file, reads: followed", {kRead}, {true, 4 << 20, true, false, "", "real.dat"}, false, false, 0,
         false, ""},
    };
    for (const Case& c : cases) {
        // The second option flag stays false here, so every block device in the table is refused;
        // only the check after the loop sets it.
        const sweep::TestFileDecision decision = sweep::DecideTestFile("t.dat", c.points, c.state, {c.overwrite, false});
        EXPECT_EQ(decision.refused, c.refused) << c.name;
        EXPECT_EQ(decision.makeSize, c.makeSize) << c.name;
        EXPECT_EQ(decision.sweepMakesIt, c.sweepMakesIt) << c.name;
        // A refused decision is judged by its refusal alone; an accepted one by its first note, as
        // a file made anew or for the reads says so there.
        const std::string first = decision.refused ? decision.refusal
                                                   : (decision.notes.empty() ? std::string() : decision.notes[0]);
        EXPECT_EQ(first, c.firstLine) << c.name;
    }
    // A block device the user means to measure is read as it is.
    const sweep::FileState device = {true, 0, false, true, "a block device", ""};
    // With the second flag set, a block device reporting 0 bytes is accepted even for kLargeRead's
    // 8m, so the size check does not stop it.
    EXPECT_FALSE(sweep::DecideTestFile("t.dat", {kLargeRead}, device, {false, true}).refused);
}
