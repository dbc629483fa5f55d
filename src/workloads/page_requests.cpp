/*
 * Holds the steps that the page-by-page and scatter-gather workloads share, so each workload keeps
 * the same checks, request handling and messages. The page checks run in a fixed order:
 * CountPages, then PageCountFits, then IsWholePages, which ReadPreamble chains for the plain
 * reads. Each request goes through the same cycle: MarkRequest before the issue, IssuedStatus on
 * the issue's result, AwaitRequest only when that status is ERROR_IO_PENDING, and RecordRequest
 * once the byte count is known. A run ends through AbandonPageRun after a failed request or
 * FinishReadRun after the last one, and both release the page buffer that AllocatePage gave.
 */
#include "workloads/page_requests.h"

#include <cinttypes>
#include <cstdio>

#include "measure/report.h"

void WarnNumPagesIgnored(const RunSettings& settings) {
    if (settings.numPages == 0) return;
    printf("WARNING: Option numpages specified without SGIO option specified.\n");
    printf("         Option numpages will be ignored.\n");
}

// Integer division drops any partial page, so a file size of 10000 with a page size of 4096 counts
// 2 pages; the page size must not be zero.
int64_t CountPages(const RunSettings& settings) { return settings.fileSize / settings.pageSize; }

bool PageCountFits(const RunSettings& settings, int64_t pageCount, int64_t maxPages) {
    // With pageCount 5 and maxPages 4, this prints the refusal with all four numbers and returns
    // false.
    if (pageCount <= maxPages) return true;
    printf("ERROR: File size %" PRId64 " holds %" PRId64
           " pages of %d bytes; this workload takes at most %" PRId64 " pages.\n",
           settings.fileSize, pageCount, settings.pageSize, maxPages);
    return false;
}

bool IsWholePages(const RunSettings& settings) {
    return settings.fileSize % settings.pageSize == 0;
}

bool ReadPreamble(const RunSettings& settings, int64_t maxPages, int32_t* pageCount) {
    WarnNumPagesIgnored(settings);
    const int64_t pages = CountPages(settings);
    // The count is checked before the cast below, so with a maxPages no larger than INT32_MAX the
    // narrowing keeps the value.
    if (!PageCountFits(settings, pages, maxPages)) return false;
    *pageCount = static_cast<int32_t>(pages);
    // The debug line comes before the whole-pages check, so it is printed even for a size that is
    // then refused.
    if (settings.debug) printf("DEBUG: Number of pages to be read: %d\n", *pageCount);
    if (!IsWholePages(settings)) {
        printf("ERROR: File size %" PRId64 " is not a multiple of the page size %d.\n",
               settings.fileSize, settings.pageSize);
        return false;
    }
    return true;
}

void PrintFlagLine(DWORD flags, DWORD flag, const char* flagName) {
    if ((flags & flag) != 0) printf("DEBUG: flag: %s present:\n", flagName);
}

// The 64-bit offset is split into two 32-bit halves; offset 0x100002000 gives Offset 0x2000 and
// OffsetHigh 1.
void SetRequestOffset(OVERLAPPED* request, int64_t offset) {
    const uint64_t bits = static_cast<uint64_t>(offset);
    request->Offset = static_cast<DWORD>(bits & 0xFFFFFFFFu);
    request->OffsetHigh = static_cast<DWORD>(bits >> 32);
    // With no event in the request, the wait in AwaitRequest is on the file handle itself.
    request->hEvent = nullptr;
}

DWORD AwaitRequest(HANDLE file, OVERLAPPED* request, DWORD* bytes) {
    // TRUE makes GetOverlappedResult block until the request completes; bytes is meaningful only
    // when ERROR_SUCCESS is returned.
    return GetOverlappedResult(file, request, bytes, TRUE) ? ERROR_SUCCESS : GetLastError();
}

void PrintReturnCode(DWORD code) { printf("ERROR: Return code is: %d.\n", static_cast<int>(code)); }

void PrintIndentedReturnCode(DWORD code) {
    printf("       return code is: %d\n", static_cast<int>(code));
}

void* AllocatePage(const RunSettings& settings) {
    // VirtualAlloc returns null on failure, and every caller checks for that before using the
    // buffer.
    return VirtualAlloc(nullptr, static_cast<size_t>(settings.pageSize), MEM_COMMIT, PAGE_READWRITE);
}

void ReleasePage(void* page, const RunSettings& settings) {
    // The result of the free is ignored, so a failed release prints nothing.
    VirtualFree(page, static_cast<size_t>(settings.pageSize), MEM_DECOMMIT);
}

void AbandonPageRun(HANDLE file, void* page, const RunSettings& settings) {
    // The file is closed first and its result is ignored, because the run is already ending on an
    // error.
    CloseHandle(file);
    ReleasePage(page, settings);
}

void FinishReadRun(HANDLE file, void* page, const RunSettings& settings, const char* label,
                   int64_t bytesRead, const LARGE_INTEGER& start, RequestTrace* trace) {
    // The stop reading is taken only after a successful close, so the close counts in the measured
    // span; a failed close prints its error and writes neither the report nor the trace.
    if (CloseHandle(file)) {
        LARGE_INTEGER stop;
        QueryPerformanceCounter(&stop);
        PrintReport(label, bytesRead, start, stop);
        WriteTrace(trace, start, stop);
    } else {
        const DWORD code = GetLastError();
        printf("ERROR: An error was detected while closing file: %s\n", settings.fileName);
        PrintIndentedReturnCode(code);
    }
    ReleasePage(page, settings);
}

bool ReadRandomPage(HANDLE file, void* page, OVERLAPPED* request, int32_t pageNumber,
                    const RunSettings& settings, RequestTrace* trace, DWORD* bytes) {
    *bytes = 0;
    const LONGLONG issued = MarkRequest(trace);
    DWORD status =
        IssuedStatus(ReadFile(file, page, static_cast<DWORD>(settings.pageSize), bytes, request));
    if (status == ERROR_IO_PENDING) {
        if (settings.debug) {
            printf("DEBUG: Pending I/O while randomly reading page %d from file: %s\n", pageNumber,
                   settings.fileName);
        }
        status = AwaitRequest(file, request, bytes);
    }
    // The request is recorded before its status is checked, so failed reads also appear in the
    // trace.
    RecordRequest(trace, TraceDirection::Read, issued, *bytes);
    if (status != ERROR_SUCCESS) {
        printf("ERROR: An error was detected while randomly reading page %d from file: %s\n",
               pageNumber, settings.fileName);
        PrintIndentedReturnCode(status);
        return false;
    }
    // Zero bytes prints an error line but still returns true; the caller decides what follows, and
    // the random read-write skips the write back.
    if (*bytes == 0) {
        printf("ERROR: Zero bytes were read while randomly reading page %d from file: %s\n",
               pageNumber, settings.fileName);
    }
    return true;
}

bool WritePage(HANDLE file, const void* page, DWORD count, OVERLAPPED* request,
               const RunSettings& settings, RequestTrace* trace) {
    // As with reads, the count starts at zero because it is traced whatever the outcome.
    DWORD bytes = 0;
    const LONGLONG issued = MarkRequest(trace);
    DWORD status = IssuedStatus(WriteFile(file, page, count, &bytes, request));
    if (status == ERROR_IO_PENDING) {
        if (settings.debug) printf("DEBUG: Pending I/O for file: %s\n", settings.fileName);
        status = AwaitRequest(file, request, &bytes);
    }
    // Recorded ahead of the status check, so a failed write is traced with the bytes it reported.
    RecordRequest(trace, TraceDirection::Write, issued, bytes);
    if (status != ERROR_SUCCESS) {
        printf("ERROR: An error was detected while writing %d bytes to file: %s\n",
               settings.pageSize, settings.fileName);
        PrintIndentedReturnCode(status);
        return false;
    }
    if (bytes == 0) {
        printf("ERROR: Zero bytes were written while writing %d bytes to file: %s\n",
               settings.pageSize, settings.fileName);
    }
    return true;
}
