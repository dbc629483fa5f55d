// The grid of a sweep: the values of each setting (lists and doubling
// ranges with the program's scale letters), and the points they make, less
// those the program cannot run, each left out with a note saying why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sweep {

// What a value stands for, which decides its scale letters and limits as
// the program reads them: page sizes take K and M and fit 32 bits; file
// sizes take K, M and G; page counts take no letter and fit 32 bits.
enum class SizeKind { PageSize, FileSize, Count };

// One value: decimal digits and, where the kind allows, one scale letter
// (either case). False with a message for anything else, 0, or a value the
// program could not hold.
bool ParseSize(const std::string& text, SizeKind kind, int64_t* value, std::string* error);

// A comma-separated list of values and ranges ("4k,8k", "4k..1m": the start,
// then doubling while not past the end). Repeats are dropped; the order is
// kept.
bool ParseSizeList(const std::string& text, SizeKind kind, std::vector<int64_t>* values, std::string* error);

// Bytes the short way the program's options write them: 8k, 1m, 2g, or
// the plain number where no letter fits.
std::string FormatSize(int64_t bytes);

// The cache state a point is measured in: "cold" or "warm" for the
// buffered reads, "none" for the workloads that do not read through it.
extern const char kNoCache[];

struct Point {
    std::string workload;
    int64_t pageSize = 0;
    int64_t pagesPerRequest = 0;  // scatter and gather only; 0 otherwise
    int64_t fileSize = 0;
    std::string cache;
};

bool operator==(const Point& a, const Point& b);

// workload, file size, page size, pages per request and cache, for lines
// and messages: "read 256m/8k cold", "scatter 256m/8k×64".
std::string PointLabel(const Point& point);

struct LeftOutPoint {
    Point point;
    std::string note;  // one line: why the program cannot run it
};

struct Grid {
    std::vector<std::string> workloads;  // known names
    std::vector<int64_t> pageSizes;
    std::vector<int64_t> pagesPerRequest;  // for scatter and gather
    std::vector<int64_t> fileSizes;
    std::vector<std::string> caches;  // "cold", "warm" or both: the buffered reads are measured in each
    int64_t unbufferedUnit = 0;  // page sizes of unbuffered I/O are multiples of it
};

struct Plan {
    std::vector<Point> points;  // workload by workload, then file size, page size, pages
    std::vector<LeftOutPoint> leftOut;
};

Plan PlanGrid(const Grid& grid);

}  // namespace sweep
