// The grid: values, ranges and scale letters, and the points left out
// with their notes.
#include <gtest/gtest.h>

#include "plan/plan.h"

using sweep::SizeKind;

// Each text is read by ParseSizeList for its kind. The letters k, m and g scale by 1024, 1024² and
// 1024³, so 8k is 8192 and 2g is 2147483648. A range a..b doubles from a until the next value
// would pass b: 4k..40k gives 4k, 8k, 16k and 32k, because 64k passes 40k. The listed order is
// kept, as "2g,256m" shows, and a value already seen is dropped.
TEST(SweepPlan, ValuesAndRanges) {
    struct Case {
        const char* text;
        SizeKind kind;
        std::vector<int64_t> values;
    };
    const Case cases[] = {
        {"8k", SizeKind::PageSize, {8192}},
        {"4k,8K,64k", SizeKind::PageSize, {4096, 8192, 65536}},
        {"4k..32k", SizeKind::PageSize, {4096, 8192, 16384, 32768}},
        {"4k..40k", SizeKind::PageSize, {4096, 8192, 16384, 32768}},  // doubling stops before the end is passed
        {"8k..8k,8k,1m", SizeKind::PageSize, {8192, 1048576}},          // repeats dropped
        {"6000", SizeKind::PageSize, {6000}},
        {"2g,256m", SizeKind::FileSize, {2147483648, 268435456}},
        {"16..64", SizeKind::Count, {16, 32, 64}},
        {"1..2147483647", SizeKind::Count, {}},  // checked by size below
    };
    for (const Case& c : cases) {
        std::vector<int64_t> values;
        std::string error;
        ASSERT_TRUE(sweep::ParseSizeList(c.text, c.kind, &values, &error)) << c.text << ": " << error;
        // An empty expected list only checks that the text is accepted; the long count range is
        // checked by size after the loop.
        if (!c.values.empty()) {
            EXPECT_EQ(values, c.values) << c.text;
        }
    }
    std::vector<int64_t> values;
    std::string error;
    // Doubling from 1 gives 2^0 up to 2^30, which is 31 values; 2^31 is 2147483648 and passes the
    // end by one.
    ASSERT_TRUE(sweep::ParseSizeList("1..2147483647", SizeKind::Count, &values, &error));
    EXPECT_EQ(values.size(), 31u);
    EXPECT_EQ(values.back(), int64_t{1} << 30);
}

// Each text must be refused with exactly the message given. Page sizes take k or m but not g.
// Counts take no letter at all. The largest page size accepted is below 2048m, so 2147483648 is
// refused. An empty item, whether between commas or after "..", is reported as ''.
TEST(SweepPlan, RefusedValues) {
    struct Case {
        const char* text;
        SizeKind kind;
        const char* error;
    };
    const Case cases[] = {
        {"0", SizeKind::PageSize, "'0' must be at least 1"},
        {"1g", SizeKind::PageSize, "'1g' is not a whole number with an optional k, m"},  // the program refuses G here
        {"8kb", SizeKind::PageSize, "'8kb' is not a whole number with an optional k, m"},
        {"-4k", SizeKind::PageSize, "'-4k' is not a whole number with an optional k, m"},
        {"", SizeKind::PageSize, "'' is not a whole number with an optional k, m"},
        {"2048m", SizeKind::PageSize, "'2048m' is too large"},  // past 32 bits
        {"2147483648", SizeKind::PageSize, "'2147483648' is too large"},
        {"64k", SizeKind::Count, "'64k' is not a whole number"},
        {"8589934592g", SizeKind::FileSize, "'8589934592g' is too large"},
        {"99999999999999999999", SizeKind::FileSize, "'99999999999999999999' is too large"},
        {"64k..4k", SizeKind::PageSize, "the range '64k..4k' ends below its start"},
        {"4k,,8k", SizeKind::PageSize, "'' is not a whole number with an optional k, m"},
        {"4k..", SizeKind::PageSize, "'' is not a whole number with an optional k, m"},
    };
    for (const Case& c : cases) {
        std::vector<int64_t> values;
        std::string error;
        EXPECT_FALSE(sweep::ParseSizeList(c.text, c.kind, &values, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// A value gets a letter only when that letter's power divides it exactly, so 1536 (1.5k) stays
// plain. The larger letter is preferred: 268435456 is written 256m, not 262144k.
TEST(SweepPlan, SizesAreWrittenWithTheirLetter) {
    EXPECT_EQ(sweep::FormatSize(8192), "8k");
    EXPECT_EQ(sweep::FormatSize(268435456), "256m");
    EXPECT_EQ(sweep::FormatSize(int64_t{3} << 30), "3g");
    EXPECT_EQ(sweep::FormatSize(6000), "6000");
    EXPECT_EQ(sweep::FormatSize(1536), "1536");
}

// Points follow the grid's order: workload, then page size, then pages per request. Pages per
// request applies only to scatter, and only read carries a cache state. The left-out points keep
// the same order. Each left-out point has one note. For 6k on a 4m file the note is about the file
// size: 4194304 / 6144 is not whole. For 1m x 64 the request (64m) is larger than the file.
TEST(SweepPlan, PointsInPlannedOrderWithTheLeftOutNoted) {
    sweep::Grid grid;
    grid.workloads = {"read", "scatter", "read-unbuffered", "write"};
    grid.pageSizes = {6144, 8192, 1048576};
    grid.pagesPerRequest = {2, 64};
    grid.fileSizes = {4 << 20};
    grid.caches = {"cold"};
    grid.unbufferedUnit = 4096;
    const sweep::Plan plan = sweep::PlanGrid(grid);
    std::vector<std::string> labels;
    for (const sweep::Point& point : plan.points) labels.push_back(sweep::PointLabel(point));
    EXPECT_EQ(labels, (std::vector<std::string>{"read 4m/8k cold", "read 4m/1m cold", "scatter 4m/8kx2",
                                                "scatter 4m/8kx64", "scatter 4m/1mx2", "read-unbuffered 4m/8k",
                                                "read-unbuffered 4m/1m", "write 4m/8k", "write 4m/1m"}));
    std::vector<std::string> notes;
    // The label comes first, then the note, so the order and the wording are checked together.
    for (const sweep::LeftOutPoint& left : plan.leftOut) notes.push_back(sweep::PointLabel(left.point) + ": " + left.note);
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "read 4m/6k cold: the file size 4m is not a whole number of requests: the page size 6k",
                         "scatter 4m/6kx2: the file size 4m is not a whole number of requests: a request of 6k x 2 pages (12k)",
                         "scatter 4m/6kx64: the file size 4m is not a whole number of requests: a request of 6k x 64 pages (384k)",
                         "scatter 4m/1mx64: the file size 4m is not a whole number of requests: a request of 1m x 64 pages (64m)",
                         "read-unbuffered 4m/6k: the file size 4m is not a whole number of requests: the page size 6k",
                         "write 4m/6k: the file size 4m is not a whole number of requests: the page size 6k",
                     }));
}

// Each cache state adds a point for the buffered read, while the write is planned once.
TEST(SweepPlan, EveryCacheStateIsADimensionOfTheBufferedReads) {
    sweep::Grid grid;
    grid.workloads = {"read", "write"};
    grid.pageSizes = {8192};
    grid.fileSizes = {1 << 20};
    grid.caches = {"cold", "warm"};
    std::vector<std::string> labels;
    for (const sweep::Point& point : sweep::PlanGrid(grid).points) labels.push_back(sweep::PointLabel(point));
    // A write has no cache state: one point, not two alike.
    EXPECT_EQ(labels, (std::vector<std::string>{"read 1m/8k cold", "read 1m/8k warm", "write 1m/8k"}));
}

// Each accepted setting is repeated for each file and then for each program, with the file as the
// outer loop. The bracket names each file by its whole path when the last parts are alike, and
// each program by its last part. The empty program is shown as "the default program". Page size
// 3000 does not divide 1m (1048576), so that setting is left out once.
TEST(SweepPlan, FilesAndProgramsAreVariantsOfEverySettingNamedShortly) {
    sweep::Grid grid;
    grid.workloads = {"read"};
    grid.pageSizes = {8192, 3000};
    grid.fileSizes = {1 << 20};
    grid.caches = {"cold"};
    grid.files = {"/disk1/t.dat", "/disk2/t.dat"};
    grid.programs = {"", "/opt/new/zuzuzavev"};
    const sweep::Plan plan = sweep::PlanGrid(grid);
    std::vector<std::string> labels;
    for (const sweep::Point& point : plan.points) labels.push_back(sweep::PointLabel(point));
    // The files' last parts are alike: named whole; the programs' are not.
    EXPECT_EQ(labels, (std::vector<std::string>{"read 1m/8k cold [/disk1/t.dat, the default program]",
                                                "read 1m/8k cold [/disk1/t.dat, zuzuzavev]",
                                                "read 1m/8k cold [/disk2/t.dat, the default program]",
                                                "read 1m/8k cold [/disk2/t.dat, zuzuzavev]"}));
    // A setting the program cannot run is left out once, not per variant.
    ASSERT_EQ(plan.leftOut.size(), 1u);
    // The left-out point's label carries no variant bracket.
    EXPECT_EQ(sweep::PointLabel(plan.leftOut[0].point), "read 1m/3000 cold");

    // One file and one program: no variant to name.
    grid.files = {"t.dat"};
    // With a single file and a single program, the label has no bracket.
    grid.programs = {""};
    EXPECT_EQ(sweep::PointLabel(sweep::PlanGrid(grid).points[0]), "read 1m/8k cold");
}

// A request of 4k x 4 is 16k. It fits a 16k file exactly, as one request, but does not divide 12k,
// so only "gather 12k" is left out. A plain 4k page divides both file sizes. The history random
// read carries the cache state like read; write-through does not.
TEST(SweepPlan, EdgesOfThePlan) {
    sweep::Grid grid;
    grid.workloads = {"read", "gather", "random-read-history", "write-through"};
    grid.pageSizes = {4096};
    grid.pagesPerRequest = {4};
    grid.fileSizes = {12288, 16384};
    grid.caches = {"warm"};
    grid.unbufferedUnit = 4096;
    const sweep::Plan plan = sweep::PlanGrid(grid);
    std::vector<std::string> labels;
    for (const sweep::Point& point : plan.points) labels.push_back(sweep::PointLabel(point));
    // A request as large as the file is one request; only the cached reads
    // carry the cache state.
    EXPECT_EQ(labels, (std::vector<std::string>{"read 12k/4k warm", "read 16k/4k warm", "gather 16k/4kx4",
                                                "random-read-history 12k/4k warm", "random-read-history 16k/4k warm",
                                                "write-through 12k/4k", "write-through 16k/4k"}));
    ASSERT_EQ(plan.leftOut.size(), 1u);
    EXPECT_EQ(plan.leftOut[0].note,
              "the file size 12k is not a whole number of requests: a request of 4k x 4 pages (16k)");

    // Unbuffered I/O needs whole system pages; the history variant of the
    // random read goes through the cache and does not.
    grid.workloads = {"read-unbuffered", "random-read-history", "write-unbuffered"};
    grid.pageSizes = {6144};
    // 6144 x 16 divides evenly by the page size, so the only thing that can fail here is the 4k
    // unit. Both unbuffered workloads are refused for it, and their notes follow the workload
    // order, so leftOut[1] is the write's.
    grid.fileSizes = {6144 * 16};
    const sweep::Plan aligned = sweep::PlanGrid(grid);
    ASSERT_EQ(aligned.points.size(), 1u);
    EXPECT_EQ(aligned.points[0].workload, "random-read-history");
    ASSERT_EQ(aligned.leftOut.size(), 2u);
    EXPECT_EQ(aligned.leftOut[1].note,
              "the page size 6k is not a multiple of 4k, which unbuffered I/O needs on this platform");

    // More pages than the program counts in 32 bits.
    grid.workloads = {"read"};
    grid.pageSizes = {1};
    // 4g / 1 is 4294967296 requests, which is one more than 32 bits can hold, so the point is left
    // out with the count note.
    grid.fileSizes = {int64_t{4} << 30};
    const sweep::Plan large = sweep::PlanGrid(grid);
    ASSERT_EQ(large.leftOut.size(), 1u);
    EXPECT_EQ(large.leftOut[0].note, "the file size 4g makes more requests of the page size 1 than the program counts");
}
