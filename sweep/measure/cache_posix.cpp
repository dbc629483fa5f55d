#include "measure/cache.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "measure/process.h"

namespace sweep {

namespace {

std::string Failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// The file open for reading, the length of its start the run reads, and
// whether mincore tells the truth of its pages.
struct CacheFile {
    int fd = -1;
    int64_t length = 0;
    bool residencyKnown = false;
};

// Whether mincore tells this process the truth about the file (see
// MincoreTellsTruth): asked as the kernel asks, of the effective user
// (the kernel's file-system user, which is the effective one unless
// setfsuid changed it) and without opening the file for writing.
// faccessat with AT_EACCESS, as the kernel's write permission, fails on a
// read-only file system and on an immutable file.
bool ResidencyKnown(const std::string& path, const struct stat& status) {
    const bool mayWrite = faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    return MincoreTellsTruth(geteuid(), status.st_uid, mayWrite);
}

// Opens path without waiting on it (a FIFO with no writer would block a
// plain open; on regular files and block devices, the only files worked
// on, O_NONBLOCK changes nothing); false with the reason.
bool OpenForCache(const std::string& path, int64_t bytes, CacheFile* file, std::string* error) {
    file->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file->fd < 0) {
        *error = Failure("cannot open", path);
        return false;
    }
    struct stat status;
    off_t size = -1;
    if (fstat(file->fd, &status) != 0) {
        *error = Failure("cannot look at", path);
    } else if (S_ISREG(status.st_mode)) {
        size = status.st_size;
    } else if (S_ISBLK(status.st_mode)) {
        size = lseek(file->fd, 0, SEEK_END);  // a device's size is not in its status
        if (size < 0) *error = Failure("cannot find the size of", path);
    } else {
        *error = path + " is not a regular file or a block device";
    }
    if (size < 0) {
        close(file->fd);
        return false;
    }
    file->length = std::min<int64_t>(bytes, size);
    file->residencyKnown = ResidencyKnown(path, status);
    return true;
}

// The share of the pages of the file's first length bytes that are in
// memory, measured a window at a time so that no more than a window is
// ever mapped; false when interrupted or when a window cannot be measured
// (errno says why).
bool ResidentFraction(const CacheFile& file, double* fraction, CacheOutcome* outcome) {
    const int64_t page = sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> flags(static_cast<size_t>(kCacheWindow / page));
    int64_t pages = 0;
    int64_t resident = 0;
    for (int64_t offset = 0; offset < file.length; offset += kCacheWindow) {
        if (Interruption() != 0) {
            outcome->interrupted = true;
            return false;
        }
        const size_t size = static_cast<size_t>(std::min(kCacheWindow, file.length - offset));
        void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, file.fd, static_cast<off_t>(offset));
        if (map == MAP_FAILED) return false;
        const bool measured = mincore(map, size, flags.data()) == 0;
        munmap(map, size);
        if (!measured) return false;
        const size_t windowPages = (size + static_cast<size_t>(page) - 1) / static_cast<size_t>(page);
        for (size_t i = 0; i < windowPages; ++i) resident += flags[i] & 1;
        pages += static_cast<int64_t>(windowPages);
    }
    *fraction = pages == 0 ? 0 : static_cast<double>(resident) / static_cast<double>(pages);
    return true;
}

// Reads the file's first length bytes, stopping at its end or an
// interruption; false when a read fails (errno says why).
bool ReadStart(const CacheFile& file, CacheOutcome* outcome) {
    std::vector<char> buffer(1 << 20);
    for (int64_t done = 0; done < file.length;) {
        if (Interruption() != 0) {
            outcome->interrupted = true;
            return true;
        }
        const size_t want = static_cast<size_t>(std::min<int64_t>(file.length - done, buffer.size()));
        const ssize_t got = read(file.fd, buffer.data(), want);
        if (got == 0) break;
        if (got < 0 && errno != EINTR) return false;
        if (got > 0) done += got;
    }
    return true;
}

}  // namespace

CacheOutcome EvictFromCache(const std::string& path, int64_t bytes) {
    CacheOutcome outcome;
    CacheFile file;
    if (!OpenForCache(path, bytes, &file, &outcome.error)) return outcome;
    if (fsync(file.fd) != 0 && errno != EINVAL) {
        outcome.error = Failure("cannot write back", path);
    } else if (const int advised = posix_fadvise(file.fd, 0, 0, POSIX_FADV_DONTNEED); advised != 0) {
        errno = advised;
        outcome.error = Failure("cannot evict", path);
    } else if (!file.residencyKnown) {
        outcome.ok = true;  // evicted, but what stayed cannot be known: residentFraction stays -1
    } else if (!ResidentFraction(file, &outcome.residentFraction, &outcome)) {
        if (!outcome.interrupted) outcome.error = Failure("cannot measure the cached pages of", path);
    } else {
        outcome.ok = true;
    }
    close(file.fd);
    return outcome;
}

CacheOutcome ReadIntoCache(const std::string& path, int64_t bytes) {
    CacheOutcome outcome;
    CacheFile file;
    if (!OpenForCache(path, bytes, &file, &outcome.error)) return outcome;
    // A start already whole in memory needs no read: mincore says so in a
    // fraction of the time, where it tells the truth (to others it says
    // every page is in memory, and the read is made).
    double resident = 0;
    CacheOutcome measuring;
    if (file.residencyKnown && ResidentFraction(file, &resident, &measuring) && resident >= 1.0) {
        outcome.ok = true;
    } else if (measuring.interrupted) {
        outcome.interrupted = true;
    } else if (!ReadStart(file, &outcome)) {
        outcome.error = Failure("cannot read", path);
    } else {
        outcome.ok = !outcome.interrupted;
    }
    close(file.fd);
    return outcome;
}

std::string ColdCacheRemark() { return std::string(); }

}  // namespace sweep
