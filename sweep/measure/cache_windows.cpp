#include "measure/cache.h"

#include <algorithm>
#include <vector>

#include <windows.h>

#include "measure/process.h"

namespace sweep {

namespace {

std::string Failure(const std::string& what, const std::string& path) {
    return what + " " + path + " (error " + std::to_string(GetLastError()) + ")";
}

// Whether the open file is one on a disk: not a pipe, console or device
// whose reads could wait without end.
bool OnDisk(HANDLE file, const std::string& path, std::string* error) {
    if (GetFileType(file) == FILE_TYPE_DISK) return true;
    *error = path + " is not a file on a disk";
    return false;
}

}  // namespace

// The system drops a file's cached pages when the file is opened without
// buffering (after writing back what is dirty); there is no call that says
// how much of it stayed, so the share is not measured here, and nothing is
// read: the work does not grow with the run's bytes.
CacheOutcome EvictFromCache(const std::string& path, int64_t /*bytes*/) {
    CacheOutcome outcome;
    HANDLE writable = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (writable != INVALID_HANDLE_VALUE) {
        if (GetFileType(writable) == FILE_TYPE_DISK) FlushFileBuffers(writable);
        CloseHandle(writable);
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_NO_BUFFERING, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        outcome.error = Failure("cannot open without buffering", path);
        return outcome;
    }
    outcome.ok = OnDisk(file, path, &outcome.error);
    CloseHandle(file);
    return outcome;
}

CacheOutcome ReadIntoCache(const std::string& path, int64_t bytes) {
    CacheOutcome outcome;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        outcome.error = Failure("cannot open", path);
        return outcome;
    }
    if (!OnDisk(file, path, &outcome.error)) {
        CloseHandle(file);
        return outcome;
    }
    // The run's bytes at most, a chunk at a time, each chunk a chance to
    // see an interruption.
    std::vector<char> buffer(1 << 20);
    outcome.ok = true;
    for (int64_t done = 0; done < bytes;) {
        if (Interruption() != 0) {
            outcome.ok = false;
            outcome.interrupted = true;
            break;
        }
        const DWORD want = static_cast<DWORD>(std::min<int64_t>(bytes - done, static_cast<int64_t>(buffer.size())));
        DWORD got = 0;
        if (!ReadFile(file, buffer.data(), want, &got, nullptr)) {
            outcome.ok = false;
            outcome.error = Failure("cannot read", path);
            break;
        }
        if (got == 0) break;  // the end of the file
        done += got;
    }
    CloseHandle(file);
    return outcome;
}

std::string ColdCacheRemark() {
    return "cold cache on Windows: before each run the file is opened and closed without buffering, which has the "
           "system drop its cached pages; how much stayed cannot be measured, so cache_resident_fraction is empty";
}

}  // namespace sweep
