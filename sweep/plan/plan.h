// The grid of a sweep: the values of each setting (lists and doubling
// ranges with the program's scale letters), and the points they make, less
// those the program cannot run, each left out with a note saying why.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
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

// A finite decimal number as the sweep reads one, from its command line or
// its CSV: digits, a point, an exponent; not the "inf", "nan" or
// hexadecimal that strtod also reads.
bool ParseDecimal(const std::string& text, double* value);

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
    // The variants a sweep may measure side by side: the test file, as the
    // program is given it, and the program (empty: the one next to the
    // sweep).
    std::string file = std::string();
    std::string program = std::string();
    // What tells the point from its variants in lines and messages: the
    // file and, or, the program where a sweep has several; empty where it
    // has one (NameVariants).
    std::string variant = std::string();

    // What makes the point what it is, in the order points are shown (after
    // their workload's place in the sweep's list): the one key by which
    // points are told apart, ordered and grouped. The variant's name is no
    // part of it.
    auto Key() const { return std::tie(workload, fileSize, cache, pagesPerRequest, pageSize, file, program); }
};

// The bytes of one of the point's requests: a page, or its pages per
// request for scatter and gather; the buffer it takes.
int64_t RequestBytes(const Point& point);

// The same key; ordered by it.
bool operator==(const Point& a, const Point& b);
bool operator<(const Point& a, const Point& b);

// workload, file size, page size, pages per request, cache and variant,
// for lines and messages: "read 256m/8k cold", "scatter 256m/8k×64",
// "read 256m/8k cold [/disk2/t.dat]".
std::string PointLabel(const Point& point);

// Names the variants of points: each point's file where they have several
// files, its program where several programs, both where both.
void NameVariants(std::vector<Point*>* points);

struct LeftOutPoint {
    Point point;
    std::string note;  // one line: why the program cannot run it
};

struct Grid {
    std::vector<std::string> files = {""};     // the test files, as the program is given them
    std::vector<std::string> programs = {""};  // empty: the program next to the sweep
    std::vector<std::string> workloads;  // known names
    std::vector<int64_t> pageSizes;
    std::vector<int64_t> pagesPerRequest;  // for scatter and gather
    std::vector<int64_t> fileSizes;
    std::vector<std::string> caches;  // "cold", "warm" or both: the buffered reads are measured in each
    int64_t unbufferedUnit = 0;  // page sizes of unbuffered I/O are multiples of it
};

struct Plan {
    std::vector<Point> points;  // workload by workload, then cache, file size, page size, pages, file, program
    std::vector<LeftOutPoint> leftOut;
};

Plan PlanGrid(const Grid& grid);

}  // namespace sweep
