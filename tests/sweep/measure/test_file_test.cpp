// The rules for the test file: made when missing, never replaced without
// --overwrite, removed only when the sweep made it.
#include <gtest/gtest.h>

#include "measure/test_file.h"

namespace {

const sweep::Point kRead = {"read", 8192, 0, 4 << 20, "cold"};
const sweep::Point kLargeRead = {"random-read", 8192, 0, 8 << 20, "cold"};
const sweep::Point kWrite = {"write", 8192, 0, 16 << 20, "none"};
const sweep::Point kGather = {"gather", 8192, 4, 1 << 20, "none"};

}  // namespace

TEST(SweepTestFile, Decisions) {
    struct Case {
        const char* name;
        std::vector<sweep::Point> points;
        sweep::FileState state;
        bool overwrite;
        bool refused;
        int64_t makeSize;
        bool sweepMakesIt;
        std::string firstLine;
    };
    const Case cases[] = {
        {"missing, reads: made for the largest read", {kRead, kLargeRead}, {false, 0}, false, false, 8 << 20, true,
         "makes t.dat (8m)"},
        {"missing, writes only: they make it", {kWrite}, {false, 0}, false, false, 0, true, ""},
        {"missing, both", {kWrite, kRead}, {false, 0}, false, false, 4 << 20, true, "makes t.dat (4m)"},
        {"existing, reads: used as it is", {kRead}, {true, 4 << 20}, false, false, 0, false, ""},
        {"existing, writes: refused", {kRead, kWrite, kGather}, {true, 4 << 20}, false, true, 0, false,
         "t.dat exists, and the write workloads (write, gather) would replace it; give --overwrite to let them"},
        {"existing, writes, --overwrite", {kWrite}, {true, 4 << 20}, true, false, 0, false, ""},
        {"existing and short, reads: used, with a note", {kLargeRead}, {true, 4 << 20}, false, false, 0, false,
         "t.dat holds 4194304 bytes, less than the 8m some reads need: those runs will fail (--overwrite makes it anew)"},
        {"existing and short, --overwrite: made anew", {kLargeRead}, {true, 4 << 20}, true, false, 8 << 20, false,
         "makes t.dat anew (8m): it holds 4194304 bytes"},
    };
    for (const Case& c : cases) {
        const sweep::TestFileDecision decision = sweep::DecideTestFile("t.dat", c.points, c.state, c.overwrite);
        EXPECT_EQ(decision.refused, c.refused) << c.name;
        EXPECT_EQ(decision.makeSize, c.makeSize) << c.name;
        EXPECT_EQ(decision.sweepMakesIt, c.sweepMakesIt) << c.name;
        const std::string first = decision.refused ? decision.refusal
                                                   : (decision.notes.empty() ? std::string() : decision.notes[0]);
        EXPECT_EQ(first, c.firstLine) << c.name;
    }
}
