// The page-cache state of the test file before a run: evicted (cold) or
// read whole (warm). One implementation per platform: cache_posix.cpp,
// cache_windows.cpp.
#pragma once

#include <string>

namespace sweep {

struct CacheOutcome {
    bool ok = false;
    std::string error;
    // The share of the file's pages still in memory after an eviction, 0..1;
    // -1 where the platform cannot tell.
    double residentFraction = -1;
};

// Writes the file's dirty pages back and asks the system to drop its
// cached pages, then measures what stayed.
CacheOutcome EvictFromCache(const std::string& path);

// Reads the whole file once, so that its pages are in memory (on Linux
// only when some of them are not).
CacheOutcome ReadIntoCache(const std::string& path);

// What cold means on this platform, for the plan's notes; empty where the
// eviction is measured and needs no remark.
std::string ColdCacheRemark();

}  // namespace sweep
