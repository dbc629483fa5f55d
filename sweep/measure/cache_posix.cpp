#include "measure/cache.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sweep {

namespace {

std::string Failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// The share of the pages of the open file fd (size bytes) in memory.
bool ResidentFraction(int fd, off_t size, double* fraction) {
    if (size == 0) {
        *fraction = 0;
        return true;
    }
    void* map = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return false;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t pages = (static_cast<size_t>(size) + page - 1) / page;
    std::vector<unsigned char> resident(pages);
    const bool measured = mincore(map, static_cast<size_t>(size), resident.data()) == 0;
    munmap(map, static_cast<size_t>(size));
    if (!measured) return false;
    size_t count = 0;
    for (unsigned char r : resident) count += r & 1;
    *fraction = static_cast<double>(count) / static_cast<double>(pages);
    return true;
}

}  // namespace

CacheOutcome EvictFromCache(const std::string& path) {
    CacheOutcome outcome;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        outcome.error = Failure("cannot open", path);
        return outcome;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        outcome.error = Failure("cannot look at", path);
    } else if (fsync(fd) != 0 && errno != EINVAL) {
        outcome.error = Failure("cannot write back", path);
    } else if (const int advised = posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); advised != 0) {
        errno = advised;
        outcome.error = Failure("cannot evict", path);
    } else if (!ResidentFraction(fd, status.st_size, &outcome.residentFraction)) {
        outcome.error = Failure("cannot measure the cached pages of", path);
    } else {
        outcome.ok = true;
    }
    close(fd);
    return outcome;
}

CacheOutcome ReadIntoCache(const std::string& path) {
    CacheOutcome outcome;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        outcome.error = Failure("cannot open", path);
        return outcome;
    }
    // A file already whole in memory needs no read: mincore says so in a
    // fraction of the time.
    struct stat status;
    double resident = 0;
    if (fstat(fd, &status) == 0 && ResidentFraction(fd, status.st_size, &resident) && resident >= 1.0) {
        close(fd);
        outcome.ok = true;
        return outcome;
    }
    std::vector<char> buffer(1 << 20);
    while (true) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got > 0) continue;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            outcome.error = Failure("cannot read", path);
        } else {
            outcome.ok = true;
        }
        break;
    }
    close(fd);
    return outcome;
}

std::string ColdCacheRemark() { return std::string(); }

}  // namespace sweep
