// The page-cache state of the test file before a run: evicted (cold) or
// read (warm), over the bytes the run reads. One implementation per
// platform: cache_posix.cpp, cache_windows.cpp. Every wait in them is
// bounded: the file is opened without waiting (a FIFO never blocks the
// open), only regular files and block devices are touched, at most the
// run's bytes are read, a window at a time, and an interruption ends the
// work within a window.
#pragma once

#include <cstdint>
#include <string>

namespace sweep {

struct CacheOutcome {
    bool ok = false;
    std::string error;
    bool interrupted = false;  // the sweep was interrupted before the work was done
    // The share of the run's pages still in memory after an eviction, 0..1;
    // -1 where the platform cannot tell, or will not tell this user
    // (MincoreTellsTruth).
    double residentFraction = -1;
};

// Whether Linux's mincore tells a process the truth about the pages of a
// file it has mapped: since Linux 5.2 only a process whose effective user
// owns the file, that may write the file, or that holds CAP_FOWNER (taken
// here to be root) is told; to any other, so that a file it can only read
// cannot show it what others have read, every page is "in memory". The
// kernel's own rule (can_do_mincore), a pure function of what
// cache_posix.cpp finds out, here so that every build can test it.
inline bool MincoreTellsTruth(uint32_t effectiveUser, uint32_t fileOwner, bool mayWrite) {
    return effectiveUser == 0 || effectiveUser == fileOwner || mayWrite;
}

// The most of the file mapped or read at one time.
constexpr int64_t kCacheWindow = int64_t{64} << 20;

// Writes the file's dirty pages back and asks the system to drop its
// cached pages, then measures what stayed of the first bytes, where the
// system tells the truth of it (residentFraction -1 where not).
CacheOutcome EvictFromCache(const std::string& path, int64_t bytes);

// Reads the first bytes of the file once, so that their pages are in
// memory (on Linux only when some of them are not, where mincore can tell).
CacheOutcome ReadIntoCache(const std::string& path, int64_t bytes);

// What cold means on this platform, for the plan's notes; empty where the
// eviction is measured and needs no remark.
std::string ColdCacheRemark();

}  // namespace sweep
