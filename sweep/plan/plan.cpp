/*
 * Turns the command line's size lists into values and the grid of settings into the ordered points
 * a sweep runs. ParseSizeList reads each comma item or doubling range through ParseSize and keeps
 * only the first of equal values. PlanGrid crosses workloads, caches, file sizes, page sizes,
 * request lengths, files and programs. It records once each setting the program cannot run, with
 * the reason LeftOutNote gives, and drops duplicate points. Once the list is complete,
 * NameVariants labels the points by file and program wherever more than one is measured.
 */
#include "plan/plan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>

#include "plan/workloads.h"

namespace sweep {

// The cache of a point whose workload does not read through the cache; PointLabel leaves it out.
const char kNoCache[] = "none";

namespace {

constexpr int64_t kMaxInt32 = std::numeric_limits<int32_t>::max();
constexpr int64_t kMaxInt64 = std::numeric_limits<int64_t>::max();

// A suffix's multiplier in binary units, or 0 for any other letter, which ParseSize then refuses.
int64_t ScaleOf(char letter) {
    switch (std::tolower(static_cast<unsigned char>(letter))) {
    case 'k': return int64_t{1} << 10;
    case 'm': return int64_t{1} << 20;
    case 'g': return int64_t{1} << 30;
    default: return 0;
    }
}

const char* Letters(SizeKind kind) {
    switch (kind) {
    case SizeKind::PageSize: return "k, m";
    case SizeKind::FileSize: return "k, m, g";
    case SizeKind::Count: return "";
    }
    return "";
}

}  // namespace

// Page sizes and counts must fit in 32 bits and file sizes in 64. A count takes no suffix, a page
// size takes k or m, and a file size takes k, m or g. For example, "64k" as a page size gives
// 65536, "1g" as a page size fails, and "0" fails as below 1.
bool ParseSize(const std::string& text, SizeKind kind, int64_t* value, std::string* error) {
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    const std::string rest = text.substr(digits);
    int64_t scale = 1;
    if (!rest.empty()) {
        scale = rest.size() == 1 ? ScaleOf(rest[0]) : 0;
        // The g suffix is kept for file sizes only.
        if (scale == (int64_t{1} << 30) && kind != SizeKind::FileSize) scale = 0;
        if (kind == SizeKind::Count) scale = 0;
    }
    if (digits == 0 || scale == 0) {
        *error = "'" + text + "' is not a whole number" +
                 (kind == SizeKind::Count ? std::string() : std::string(" with an optional ") + Letters(kind));
        return false;
    }
    const int64_t limit = kind == SizeKind::FileSize ? kMaxInt64 : kMaxInt32;
    int64_t number = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int digit = text[i] - '0';
        // Checked before multiplying so that number * 10 + digit cannot pass the limit or wrap.
        if (number > (limit - digit) / 10) {
            *error = "'" + text + "' is too large";
            return false;
        }
        number = number * 10 + digit;
    }
    if (number == 0) {
        *error = "'" + text + "' must be at least 1";
        return false;
    }
    // Checked by division so the scaled value cannot overflow.
    if (number > limit / scale) {
        *error = "'" + text + "' is too large";
        return false;
    }
    *value = number * scale;
    return true;
}

bool ParseDecimal(const std::string& text, double* value) {
    // The character whitelist refuses spaces, hex, "inf" and "nan" before strtod sees them, and an
    // empty string as well.
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(*value);
}

// An empty item, such as the one after a trailing comma, fails in ParseSize because it has no
// digits.
bool ParseSizeList(const std::string& text, SizeKind kind, std::vector<int64_t>* values, std::string* error) {
    values->clear();
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::vector<int64_t> items;
        const size_t dots = item.find("..");
        if (dots == std::string::npos) {
            int64_t value = 0;
            if (!ParseSize(item, kind, &value, error)) return false;
            items.push_back(value);
        } else {
            int64_t first = 0;
            int64_t last = 0;
            if (!ParseSize(item.substr(0, dots), kind, &first, error) ||
                !ParseSize(item.substr(dots + 2), kind, &last, error)) {
                return false;
            }
            if (last < first) {
                *error = "the range '" + item + "' ends below its start";
                return false;
            }
            // A range doubles from its start and stops at the last value not above its end, so the
            // end itself may be left out. For example, "4k..20k" gives 4k, 8k and 16k. The break
            // is tested before doubling, so the value never passes last and cannot overflow.
            for (int64_t value = first;; value *= 2) {
                items.push_back(value);
                if (value > last / 2) break;
            }
        }
        // Values already in the list, from this item or an earlier one, are skipped, so the first
        // occurrence sets the order.
        for (int64_t value : items) {
            if (std::find(values->begin(), values->end(), value) == values->end()) values->push_back(value);
        }
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// Uses the largest unit that divides the value exactly. For example, 65536 gives "64k", 1536 gives
// "1536", and 0 gives "0".
std::string FormatSize(int64_t bytes) {
    static const struct {
        int64_t scale;
        const char* letter;
    } scales[] = {{int64_t{1} << 30, "g"}, {int64_t{1} << 20, "m"}, {int64_t{1} << 10, "k"}};
    for (const auto& s : scales) {
        if (bytes >= s.scale && bytes % s.scale == 0) return std::to_string(bytes / s.scale) + s.letter;
    }
    return std::to_string(bytes);
}

// Points are equal and ordered by their Key() alone, which is also what the deduplication in
// PlanGrid relies on.
bool operator==(const Point& a, const Point& b) { return a.Key() == b.Key(); }

// Points of workloads without scatter-gather carry 0 pages, which counts here as one page per
// request.
int64_t RequestBytes(const Point& point) { return point.pageSize * std::max<int64_t>(1, point.pagesPerRequest); }

bool operator<(const Point& a, const Point& b) { return a.Key() < b.Key(); }

// For example, "read 256m/8kx64 cold [a.dat, prog]". The request length appears only when it is
// positive, and the cache only when it is not "none".
std::string PointLabel(const Point& point) {
    std::string label = point.workload + " " + FormatSize(point.fileSize) + "/" + FormatSize(point.pageSize);
    if (point.pagesPerRequest > 0) label += "x" + std::to_string(point.pagesPerRequest);
    if (point.cache != kNoCache) label += " " + point.cache;
    if (!point.variant.empty()) label += " [" + point.variant + "]";
    return label;
}

namespace {

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The names values are shown by: their last parts where those tell them
// apart, else the whole; "the default program" for an empty one. Two
// alike are found by a set: a CSV may name a file a row.
std::vector<std::string> ShortNames(const std::vector<std::string>& values) {
    std::vector<std::string> names;
    // An empty value is left as the full name when names collide, so it stays "the default
    // program".
    for (const std::string& value : values) names.push_back(value.empty() ? "the default program" : BaseName(value));
    std::set<std::string> seen;
    const bool alike = std::any_of(names.begin(), names.end(),
                                   [&seen](const std::string& name) { return !seen.insert(name).second; });
    if (alike) {
        for (size_t k = 0; k < names.size(); ++k) names[k] = values[k].empty() ? names[k] : values[k];
    }
    return names;
}

// Values distinct in the order met, each with its place among them.
struct Distinct {
    std::vector<std::string> values;
    std::map<std::string, size_t> placeOf;
    // emplace fails for a value already present, so only first sightings are appended and get
    // their index.
    void Add(const std::string& value) {
        if (placeOf.emplace(value, values.size()).second) values.push_back(value);
    }
};

}  // namespace

void NameVariants(std::vector<Point*>* points) {
    Distinct files;
    Distinct programs;
    for (const Point* point : *points) {
        files.Add(point->file);
        programs.Add(point->program);
    }
    const std::vector<std::string> fileNames = ShortNames(files.values);
    const std::vector<std::string> programNames = ShortNames(programs.values);
    for (Point* point : *points) {
        // Cleared first so that naming again replaces earlier variants instead of appending to
        // them.
        point->variant.clear();
        if (files.values.size() > 1) point->variant = fileNames[files.placeOf.at(point->file)];
        if (programs.values.size() > 1) {
            point->variant += (point->variant.empty() ? "" : ", ") + programNames[programs.placeOf.at(point->program)];
        }
    }
}

namespace {

// Why the program cannot run the point, or empty when it can.
std::string LeftOutNote(const WorkloadInfo& workload, const Point& point, int64_t unbufferedUnit) {
    // The request size is the page size, or for scatter-gather the page size times the pages per
    // request, with the product checked against 64-bit overflow first.
    int64_t request = point.pageSize;
    std::string requestText = "the page size " + FormatSize(point.pageSize);
    if (workload.scatterGather) {
        if (point.pageSize > kMaxInt64 / point.pagesPerRequest) {
            return "a request of " + FormatSize(point.pageSize) + " x " + std::to_string(point.pagesPerRequest) +
                   " pages is too large";
        }
        request = point.pageSize * point.pagesPerRequest;
        requestText = "a request of " + FormatSize(point.pageSize) + " x " + std::to_string(point.pagesPerRequest) +
                      " pages (" + FormatSize(request) + ")";
    }
    if (point.fileSize % request != 0 || point.fileSize < request) {
        return "the file size " + FormatSize(point.fileSize) + " is not a whole number of requests: " + requestText;
    }
    // The program's request count must fit in 32 bits.
    if (point.fileSize / request > kMaxInt32) {
        return "the file size " + FormatSize(point.fileSize) + " makes more requests of " + requestText +
               " than the program counts";
    }
    // The page size is checked against unbufferedUnit only when the unit is positive; 0 means no
    // alignment is needed.
    if (workload.unbuffered && unbufferedUnit > 0 && point.pageSize % unbufferedUnit != 0) {
        return "the page size " + FormatSize(point.pageSize) + " is not a multiple of " +
               FormatSize(unbufferedUnit) + ", which unbuffered I/O needs on this platform";
    }
    return std::string();
}

}  // namespace

Plan PlanGrid(const Grid& grid) {
    Plan plan;
    // Workloads without scatter-gather get a single entry of 0 pages, so their points are not
    // multiplied by the request lengths.
    const std::vector<int64_t> noPages = {0};
    for (const std::string& name : grid.workloads) {
        const WorkloadInfo* workload = FindWorkload(name);
        // Workload names not found are skipped without a note.
        if (workload == nullptr) continue;
        const std::vector<int64_t>& pageCounts = workload->scatterGather ? grid.pagesPerRequest : noPages;
        const std::vector<std::string> caches =
            workload->cachedRead ? grid.caches : std::vector<std::string>{std::string(kNoCache)};
        for (const std::string& cache : caches) {
            for (int64_t fileSize : grid.fileSizes) {
                for (int64_t pageSize : grid.pageSizes) {
                    for (int64_t pages : pageCounts) {
                        // The settings alone, with empty file, program and variant, so a left-out
                        // combination is noted once however many files and programs the grid has.
                        const Point settings = {name, pageSize, pages, fileSize, cache, "", "", ""};
                        const std::string note = LeftOutNote(*workload, settings, grid.unbufferedUnit);
                        if (!note.empty()) {
                            const bool noted = std::any_of(plan.leftOut.begin(), plan.leftOut.end(),
                                                           [&](const LeftOutPoint& left) { return left.point == settings; });
                            if (!noted) plan.leftOut.push_back({settings, note});
                            continue;
                        }
                        for (const std::string& file : grid.files) {
                            for (const std::string& program : grid.programs) {
                                const Point point = {name, pageSize, pages, fileSize, cache, file, program, ""};
                                // A point already listed is not added again, for example when a
                                // file or program is repeated in the grid.
                                if (std::find(plan.points.begin(), plan.points.end(), point) == plan.points.end()) {
                                    plan.points.push_back(point);
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    // The pointers are taken only after plan.points stops growing; taken earlier, a push_back
    // could have invalidated them.
    std::vector<Point*> named;
    for (Point& point : plan.points) named.push_back(&point);
    NameVariants(&named);
    return plan;
}

}  // namespace sweep
