#include "measure/cache.h"

#include <vector>

#include <windows.h>

namespace sweep {

namespace {

std::string Failure(const std::string& what, const std::string& path) {
    return what + " " + path + " (error " + std::to_string(GetLastError()) + ")";
}

}  // namespace

// The system drops a file's cached pages when the file is opened without
// buffering (after writing back what is dirty); there is no call that says
// how much of it stayed, so the share is not measured here.
CacheOutcome EvictFromCache(const std::string& path) {
    CacheOutcome outcome;
    HANDLE writable = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (writable != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(writable);
        CloseHandle(writable);
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_NO_BUFFERING, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        outcome.error = Failure("cannot open without buffering", path);
        return outcome;
    }
    CloseHandle(file);
    outcome.ok = true;
    return outcome;
}

CacheOutcome ReadIntoCache(const std::string& path) {
    CacheOutcome outcome;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        outcome.error = Failure("cannot open", path);
        return outcome;
    }
    std::vector<char> buffer(1 << 20);
    DWORD got = 0;
    BOOL read = FALSE;
    while ((read = ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) && got > 0) {
    }
    if (!read) {
        outcome.error = Failure("cannot read", path);
    } else {
        outcome.ok = true;
    }
    CloseHandle(file);
    return outcome;
}

std::string ColdCacheRemark() {
    return "cold cache on Windows: before each run the file is opened and closed without buffering, which has the "
           "system drop its cached pages; how much stayed cannot be measured, so cache_resident_fraction is empty";
}

}  // namespace sweep
