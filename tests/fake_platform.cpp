/*
 * Implements the platform's file, memory, clock and error calls against one lazily created
 * FakePlatform, so a test can script outcomes and then inspect what was asked. Most calls append a
 * letter to calls and log their arguments before consulting the script. Reads, writes, scatters
 * and gathers all go through Request, which numbers requests in order and looks each number up in
 * results. A pending request parks its result in the single pending slot, which the next
 * GetOverlappedResult reports. The last error lives outside the state, and ResetFakePlatform
 * replaces both.
 */
#include "fake_platform.h"

#include <cstdlib>
#include <cstring>

namespace {

// Created on first use by Fake() and replaced whole by ResetFakePlatform, so it is never null
// after either.
FakePlatform* state = nullptr;
// Kept apart from state, so GetLastError works before any Fake() call; ResetFakePlatform sets it
// back to zero.
DWORD lastError = 0;

BOOL Fail(DWORD code) {
    lastError = code;
    return FALSE;
}

// Joins OffsetHigh and Offset into one offset: OffsetHigh 1 and Offset 16 give 4294967312.
int64_t OffsetOf(const OVERLAPPED* request) {
    return static_cast<int64_t>((static_cast<uint64_t>(request->OffsetHigh) << 32) | request->Offset);
}

// Shared body of the four transfer calls. An unknown handle fails before anything is logged, so it
// takes no request number. Otherwise the request's number is its 0-based index in requests,
// counted across all four kinds. A scripted result for that number replaces the default, which is
// a full transfer of count bytes.
BOOL Request(char kind, HANDLE file, const void* buffer, DWORD count, DWORD* bytes,
             OVERLAPPED* request) {
    FakePlatform& fake = Fake();
    // Zeroed first, so every failure, pending included, reports no bytes.
    if (bytes != nullptr) *bytes = 0;
    if (fake.openHandles.count(reinterpret_cast<uintptr_t>(file)) == 0) return Fail(ERROR_INVALID_HANDLE);
    fake.calls += kind;
    const size_t number = fake.requests.size();
    fake.requests.push_back(FakeRequest{kind, OffsetOf(request), count, buffer});
    FakeResult result;
    result.bytes = count;
    auto scripted = fake.results.find(number);
    // The scripted result is taken whole, so its bytes stays 0 unless the test set it.
    if (scripted != fake.results.end()) result = scripted->second;
    switch (result.outcome) {
        case FakeOutcome::Complete:
            if (bytes != nullptr) *bytes = result.bytes;
            // As the platform does, the request record keeps the byte count.
            if (request != nullptr) request->InternalHigh = result.bytes;
            return TRUE;
        case FakeOutcome::Fail:
            return Fail(result.code);
        case FakeOutcome::PendingComplete:
        case FakeOutcome::PendingFail:
            // Only one pending result is held; a second pending request before the wait overwrites
            // it.
            fake.pending = result;
            return Fail(ERROR_IO_PENDING);
    }
    return FALSE;
}

}  // namespace

FakePlatform& Fake() {
    if (state == nullptr) state = new FakePlatform();
    return *state;
}

void ResetFakePlatform() {
    // Buffers that a run lost hold of stay reachable from here.
    std::vector<void*> kept;
    // Carries over the earlier kept buffers plus every block still live, before the old state and
    // its map are deleted.
    if (state != nullptr) {
        kept = state->allocationsKept;
        for (auto& live : state->liveAllocations) kept.push_back(live.first);
        delete state;
    }
    state = new FakePlatform();
    state->allocationsKept = kept;
    lastError = 0;
}

HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode,
                   SECURITY_ATTRIBUTES*, DWORD creationDisposition, DWORD flagsAndAttributes,
                   HANDLE) {
    FakePlatform& fake = Fake();
    // Logged before the scripted failure, so failed opens also appear in calls and opens.
    fake.calls += 'O';
    fake.opens.push_back(FakeOpen{fileName, desiredAccess, shareMode, creationDisposition,
                                  flagsAndAttributes});
    if (fake.openFailure != 0) {
        lastError = fake.openFailure;
        return INVALID_HANDLE_VALUE;
    }
    // Handles start at 0x100, step by 4 and are never reused: the first open gives 0x100 and the
    // second 0x104, even after the first is closed.
    const uintptr_t handle = fake.nextHandle;
    fake.nextHandle += 4;
    fake.openHandles.insert(handle);
    return reinterpret_cast<HANDLE>(handle);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead,
              OVERLAPPED* overlapped) {
    return Request('R', file, buffer, bytesToRead, bytesRead, overlapped);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten,
               OVERLAPPED* overlapped) {
    return Request('W', file, buffer, bytesToWrite, bytesWritten, overlapped);
}

BOOL ReadFileScatter(HANDLE file, FILE_SEGMENT_ELEMENT segments[], DWORD bytesToRead, DWORD*,
                     OVERLAPPED* overlapped) {
    return Request('S', file, segments, bytesToRead, nullptr, overlapped);
}

BOOL WriteFileGather(HANDLE file, FILE_SEGMENT_ELEMENT segments[], DWORD bytesToWrite, DWORD*,
                     OVERLAPPED* overlapped) {
    return Request('G', file, segments, bytesToWrite, nullptr, overlapped);
}

BOOL GetOverlappedResult(HANDLE file, OVERLAPPED*, DWORD* bytesTransferred, BOOL) {
    FakePlatform& fake = Fake();
    // Counted and logged even for an unknown handle. The request record is ignored; the outcome is
    // whatever the last pending request parked.
    ++fake.waits;
    fake.calls += 'P';
    if (fake.openHandles.count(reinterpret_cast<uintptr_t>(file)) == 0) return Fail(ERROR_INVALID_HANDLE);
    if (fake.pending.outcome == FakeOutcome::PendingFail) return Fail(fake.pending.code);
    if (bytesTransferred != nullptr) *bytesTransferred = fake.pending.bytes;
    return TRUE;
}

BOOL CloseHandle(HANDLE object) {
    FakePlatform& fake = Fake();
    ++fake.closes;
    fake.calls += 'C';
    // Erased before the scripted failure, so a failing close still releases the handle, and
    // closing it again gives ERROR_INVALID_HANDLE.
    if (fake.openHandles.erase(reinterpret_cast<uintptr_t>(object)) == 0) return Fail(ERROR_INVALID_HANDLE);
    // closeFailed latches, so only the first close of a known handle fails.
    if (fake.closeFailure != 0 && !fake.closeFailed) {
        fake.closeFailed = true;
        ++fake.failedCloses;
        return Fail(fake.closeFailure);
    }
    return TRUE;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD code) { lastError = code; }

LPVOID VirtualAlloc(LPVOID, size_t size, DWORD, DWORD) {
    FakePlatform& fake = Fake();
    fake.calls += 'A';
    // Failed allocations count too, because the size is recorded before the check.
    const int number = static_cast<int>(fake.allocationSizes.size());
    fake.allocationSizes.push_back(size);
    if (fake.allocationFailures.count(number) != 0) {
        lastError = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    const size_t page = fake.systemPageSize;
    // Rounded up to whole pages because aligned_alloc needs a multiple of the alignment: 5000
    // bytes with 4096-byte pages become 8192.
    const size_t rounded = (size + page - 1) / page * page;
    void* memory = std::aligned_alloc(page, rounded);
    std::memset(memory, 0, rounded);
    // The map keeps the size asked for, not the rounded one.
    fake.liveAllocations[memory] = size;
    return memory;
}

BOOL VirtualFree(LPVOID address, size_t size, DWORD) {
    FakePlatform& fake = Fake();
    fake.calls += 'F';
    const int number = static_cast<int>(fake.frees.size());
    fake.frees.emplace_back(address, size);
    // A scripted failure comes before the address check, so the block stays live and
    // ResetFakePlatform keeps it.
    auto scripted = fake.freeFailures.find(number);
    if (scripted != fake.freeFailures.end()) return Fail(scripted->second);
    auto live = fake.liveAllocations.find(address);
    if (live == fake.liveAllocations.end()) return Fail(ERROR_INVALID_ADDRESS);
    // Frees the whole block whatever size was given; the size is only recorded.
    std::free(address);
    fake.liveAllocations.erase(live);
    return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* systemInfo) {
    *systemInfo = SYSTEM_INFO{};
    systemInfo->dwPageSize = Fake().systemPageSize;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    FakePlatform& fake = Fake();
    ++fake.counterReadings;
    fake.calls += 'Q';
    // Each reading returns the value before the step: by default 0, 500000, 1000000, which are
    // half a second apart at the default frequency.
    count->QuadPart = fake.counter;
    fake.counter += fake.counterStep;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    FakePlatform& fake = Fake();
    ++fake.frequencyQueries;
    frequency->QuadPart = fake.frequency;
    // A test that sets frequency to 0 makes this call fail.
    return fake.frequency != 0;
}

void GetSystemTimePreciseAsFileTime(FILETIME* systemTime) {
    const uint64_t units = Fake().systemTime;
    systemTime->dwLowDateTime = static_cast<DWORD>(units & 0xFFFFFFFFu);
    systemTime->dwHighDateTime = static_cast<DWORD>(units >> 32);
}

char* lstrcpyA(char* destination, const char* source) { return std::strcpy(destination, source); }
