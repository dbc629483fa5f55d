// Memory, system information, the performance counter, the wall clock and
// string copy of the POSIX stand-in.
//
// Memory comes from anonymous mappings, which are zero-filled and aligned to
// the system page. The stand-in keeps the blocks it gave out: decommitting
// pages of a block returns them to the system and leaves their addresses
// reserved, as the platform does, and a release of any address outside
// every block fails and touches nothing. The record of the blocks lives in
// memory the stand-in maps for it, so that running out of memory is a
// failure it can report, never an exception.
#include "platform/platform.h"

#ifndef _WIN32

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/posix_internal.h"

namespace {

constexpr DWORD MEM_RELEASE_TYPE = 0x8000u;
constexpr LONGLONG kNanosecondsPerSecond = 1000000000;
// Seconds from 1601-01-01, where the system time counts from, to 1970-01-01.
constexpr uint64_t kSecondsBeforeUnixEpoch = 11644473600u;
constexpr uint64_t kSystemTimeUnitsPerSecond = 10000000;  // units of 100 ns

// A block given out: its start address and its size in whole pages.
struct Block {
    uintptr_t start;
    size_t bytes;
};

bool operator<(const Block& a, const Block& b) { return a.start < b.start; }

// The blocks given out, in an array that grows by doubling. New blocks are
// appended; the array is sorted by start address when it is next searched,
// so that a run of allocations followed by a run of releases costs one sort.
Block* blocks = nullptr;
size_t blockCount = 0;
size_t blockCapacity = 0;
bool blocksSorted = true;

size_t RoundToPages(size_t size) {
    const size_t page = SystemPageSize();
    return (size + page - 1) / page * page;
}

void* MapMemory(size_t size) {
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

// Adds a block to the record; false when the record cannot grow.
bool RecordBlock(uintptr_t start, size_t bytes) {
    if (blockCount == blockCapacity) {
        const size_t capacity =
            blockCapacity == 0 ? SystemPageSize() / sizeof(Block) : 2 * blockCapacity;
        Block* grown = static_cast<Block*>(MapMemory(capacity * sizeof(Block)));
        if (grown == nullptr) return false;
        if (blockCount > 0) std::memcpy(grown, blocks, blockCount * sizeof(Block));
        if (blocks != nullptr) munmap(blocks, blockCapacity * sizeof(Block));
        blocks = grown;
        blockCapacity = capacity;
    }
    if (blockCount > 0 && blocks[blockCount - 1].start > start) blocksSorted = false;
    blocks[blockCount++] = Block{start, bytes};
    return true;
}

// The block that holds address at, or null.
Block* FindBlock(uintptr_t at) {
    if (!blocksSorted) {
        std::sort(blocks, blocks + blockCount);
        blocksSorted = true;
    }
    Block* after = std::upper_bound(blocks, blocks + blockCount, Block{at, 0});
    if (after == blocks) return nullptr;
    Block* block = after - 1;
    return at < block->start + block->bytes ? block : nullptr;
}

void ForgetBlock(Block* block) {
    Block* end = blocks + blockCount;
    std::memmove(block, block + 1, static_cast<size_t>(end - (block + 1)) * sizeof(Block));
    --blockCount;
}

}  // namespace

size_t SystemPageSize() {
    static const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return pageSize;
}

LPVOID VirtualAlloc(LPVOID address, size_t size, DWORD allocationType, DWORD protect) {
    if (address != nullptr || size == 0 || (allocationType & MEM_COMMIT) == 0 ||
        protect != PAGE_READWRITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* memory = MapMemory(size);
    const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
    if (memory != nullptr && !RecordBlock(start, RoundToPages(size))) {
        munmap(memory, size);
        memory = nullptr;
    }
    if (memory == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return memory;
}

BOOL VirtualFree(LPVOID address, size_t size, DWORD freeType) {
    if (address == nullptr) return FailWith(ERROR_INVALID_PARAMETER);
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    Block* block = FindBlock(at);
    if (block == nullptr) return FailWith(ERROR_INVALID_ADDRESS);
    const uintptr_t start = block->start;
    const uintptr_t end = start + block->bytes;

    if (freeType == MEM_RELEASE_TYPE) {
        if (size != 0 || at != start) return FailWith(ERROR_INVALID_PARAMETER);
        if (munmap(address, block->bytes) != 0) return FailWithErrno();
        ForgetBlock(block);
        return TRUE;
    }
    if (freeType != MEM_DECOMMIT) return FailWith(ERROR_INVALID_PARAMETER);
    // The pages that [address, address + size) touches; size 0 means the
    // whole block from its start.
    const uintptr_t page = SystemPageSize();
    const uintptr_t first = at / page * page;
    const uintptr_t last = size == 0 ? end : (at + size + page - 1) / page * page;
    if ((size == 0 && at != start) || last > end) return FailWith(ERROR_INVALID_PARAMETER);
    void* pages = reinterpret_cast<void*>(first);
    if (madvise(pages, last - first, MADV_DONTNEED) != 0 ||
        mprotect(pages, last - first, PROT_NONE) != 0) {
        return FailWithErrno();
    }
    return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* systemInfo) {
    *systemInfo = SYSTEM_INFO{};
    systemInfo->dwPageSize = static_cast<DWORD>(SystemPageSize());
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    count->QuadPart = static_cast<LONGLONG>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = kNanosecondsPerSecond;
    return TRUE;
}

void GetSystemTimePreciseAsFileTime(FILETIME* systemTime) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t units =
        (static_cast<uint64_t>(now.tv_sec) + kSecondsBeforeUnixEpoch) * kSystemTimeUnitsPerSecond +
        static_cast<uint64_t>(now.tv_nsec) / 100;
    systemTime->dwLowDateTime = static_cast<DWORD>(units & 0xFFFFFFFFu);
    systemTime->dwHighDateTime = static_cast<DWORD>(units >> 32);
}

char* lstrcpyA(char* destination, const char* source) {
    return std::strcpy(destination, source);
}

#endif  // _WIN32
