/*
 * Works out where a point's bytes came from: for a cold point, the median share of its file that
 * its measured runs read from storage, and for a random workload, the expected share of requests
 * that re-read a page. StorageCell and AnyStorageShare feed one table column. StorageNotes gathers
 * both facts into at most two note lines, each naming the points it concerns.
 */
#include "output/storage_notes.h"

#include <algorithm>

#include "output/table.h"
#include "plan/workloads.h"
#include "stats/re_reads.h"
#include "stats/statistics.h"

namespace sweep {

namespace {

// Below this share from storage, a cold run measured memory more than the
// storage, and says so.
constexpr double kMostlyCached = 0.5;

// "256m/4k": what a random workload's re-reads depend on.
std::string SizesLabel(const Point& point) { return FormatSize(point.fileSize) + "/" + FormatSize(point.pageSize); }

std::string Percent(double share) { return Format("%.0f %%", share * 100); }

// "a, b and c" of parts, each once, in the order first met.
std::string Listed(const std::vector<std::string>& parts) {
    std::string text;
    for (size_t k = 0; k < parts.size(); ++k) {
        // Every part but the first is preceded by ", ", except the last, which is preceded by "
        // and ". {a, b, c} gives "a, b and c", one part stands alone, and no parts give an empty
        // text.
        if (k > 0) text += k + 1 == parts.size() ? " and " : ", ";
        text += parts[k];
    }
    return text;
}

}  // namespace

double StorageReadShare(const PointResult& result) {
    std::vector<double> shares;
    for (const RunRecord& run : result.runs) {
        // Warm-ups, failed runs, runs whose storage reads are unknown (negative) and points
        // without a file size give no share. A run that read 64 MiB of a 256 MiB file gives 0.25.
        if (run.warmup || !run.ok || run.diskReadBytes < 0 || run.point.fileSize <= 0) continue;
        // Read-ahead past the run's range can fetch more than the run read:
        // all of its bytes came from storage, no more.
        shares.push_back(
            std::min(1.0, static_cast<double>(run.diskReadBytes) / static_cast<double>(run.point.fileSize)));
    }
    // -1 when no run qualified, which StorageCell and StorageNotes both read as unknown.
    return shares.empty() ? -1 : Median(shares);
}

std::string StorageCell(const PointResult& result) {
    // Only cold points get a share, so any other cache setting prints "-", as does an unknown
    // share; a share of 0.25 prints "25".
    const double share = result.point.cache == "cold" ? StorageReadShare(result) : -1;
    return share < 0 ? "-" : Format("%.0f", share * 100);
}

bool AnyStorageShare(const std::vector<PointResult>& results) {
    for (const PointResult& result : results) {
        // The column is shown as soon as one point has a cell, and the test reuses StorageCell's
        // own rule so the two cannot disagree.
        if (StorageCell(result) != "-") return true;
    }
    return false;
}

double ReReadShare(const Point& point) {
    const WorkloadInfo* workload = FindWorkload(point.workload);
    // Workloads that do not draw pages at random, unknown workload names and a page size of zero
    // or less give -1, which StorageNotes skips.
    if (workload == nullptr || !workload->randomPages || point.pageSize <= 0) return -1;
    const int64_t pages = point.fileSize / point.pageSize;
    // The page count comes from integer division (256 MiB over 4 KiB gives 65,536) and is passed
    // as both arguments of ExpectedReReadShare.
    return ExpectedReReadShare(pages, pages);
}

std::string StorageNotes(const std::vector<PointResult>& results) {
    std::vector<std::string> cached;
    std::vector<std::string> reReads;
    for (const PointResult& result : results) {
        const double share = result.point.cache == "cold" ? StorageReadShare(result) : -1;
        // Only shares below kMostlyCached are listed: a cold point with a median share of 0.3 is
        // named with "30 %".
        if (share >= 0 && share < kMostlyCached) cached.push_back(PointLabel(result.point) + " " + Percent(share));
        const double reRead = ReReadShare(result.point);
        const std::string sizes = SizesLabel(result.point) + " " + Percent(reRead);
        bool seen = false;
        // Points with the same file and page size, and so the same label and share, get one entry,
        // listed where they were first met.
        for (const std::string& earlier : reReads) seen = seen || earlier == sizes;
        if (reRead >= 0 && !seen) reReads.push_back(sizes);
    }
    // Empty when both lists are empty, so the caller can append it unconditionally.
    std::string notes;
    if (!cached.empty()) {
        notes += "cached: cold runs that read less than half their bytes from storage (median share): " +
                 Listed(cached) + "; the rest came from memory (pages read again, or left in the cache), so these "
                 "measure memory as much as the storage\n";
    }
    if (!reReads.empty()) {
        notes += "re-read: the random workloads draw from 32,768 positions over the file, so some requests re-read a "
                 "page read earlier in the run (expected share, by file/page): " + Listed(reReads) +
                 "; a re-read comes from memory, even in a cold run\n";
    }
    return notes;
}

}  // namespace sweep
