// Sequential write: the file created anew and written from offset 0 to the
// file size with zero-filled pages, one page per request.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "measure/report.h"
#include "platform/platform.h"
#include "workloads/page_requests.h"
#include "workloads/workloads.h"

namespace {

// One flag, each setting replacing the one before: write-through over the
// sequential-scan hint, and no buffering over both.
DWORD SequentialWriteFlags(const RunSettings& settings) {
    // With both writeThrough and unbuffered set, the result is FILE_FLAG_NO_BUFFERING alone,
    // without write-through or the scan hint.
    DWORD flags = FILE_FLAG_SEQUENTIAL_SCAN;
    if (settings.writeThrough) flags = FILE_FLAG_WRITE_THROUGH;
    if (settings.unbuffered) flags = FILE_FLAG_NO_BUFFERING;
    return flags;
}

}  // namespace

// Creates or truncates the file and writes pageCount zeroed pages at increasing offsets. It then
// closes the file and reports throughput from the file size, so the timed span covers the open and
// the close.
void RunSequentialWrite(const RunSettings& settings) {
    const int64_t pages = CountPages(settings);
    // The count must fit the sequential maximum before it is narrowed to int32_t on the next line.
    if (!PageCountFits(settings, pages, kMaxSequentialPages)) return;
    const int32_t pageCount = static_cast<int32_t>(pages);
    if (settings.debug) printf("DEBUG: Number of pages to be written: %d\n", pageCount);
    // A size that is not a whole number of pages is refused rather than rounded, because the
    // report counts fileSize bytes as written.
    if (!IsWholePages(settings)) {
        printf("ERROR: The file size %" PRId64 " is not a multiple of page size %d.\n",
               settings.fileSize, settings.pageSize);
        return;
    }
    WarnNumPagesIgnored(settings);

    void* page = AllocatePage(settings);
    if (page == nullptr) {
        printf("ERROR: Unable to allocate buffer for sequential writing.\n");
        return;
    }
    // Zeroed once: every request writes this same buffer.
    std::memset(page, 0, static_cast<size_t>(settings.pageSize));

    // The clock starts before CreateFileA, so the creation or truncation done by CREATE_ALWAYS is
    // part of the measured time.
    RequestTrace* trace = SetUpTrace(settings, WorkloadKind::SequentialWrite, 1);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    StartTrace(trace, start);
    printf("Sequentially writing %" PRId64 " bytes to file: %s with a %d page size.\n",
           settings.fileSize, settings.fileName, settings.pageSize);
    const DWORD flags = SequentialWriteFlags(settings);
    if (settings.debug) {
        PrintFlagLine(flags, FILE_FLAG_SEQUENTIAL_SCAN, "FILE_FLAG_SEQUENTIAL_SCAN");
        PrintFlagLine(flags, FILE_FLAG_WRITE_THROUGH, "FILE_FLAG_WRITE_THROUGH");
        PrintFlagLine(flags, FILE_FLAG_NO_BUFFERING, "FILE_FLAG_NO_BUFFERING");
    }
    // Share mode 0 keeps any other handle off the file for the whole run.
    HANDLE file = CreateFileA(settings.fileName, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, flags, nullptr);
    // The page was allocated before the open, so it has to be released on this path too.
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        printf("ERROR: An error was detected while trying to open file: %s.\n", settings.fileName);
        PrintIndentedReturnCode(code);
        ReleasePage(page, settings);
        return;
    }

    // This workload never sets FILE_FLAG_OVERLAPPED, so the handle is synchronous and the
    // OVERLAPPED only carries each request's offset.
    OVERLAPPED request = {};
    int64_t offset = 0;
    for (int32_t i = 0; i < pageCount; ++i, offset += settings.pageSize) {
        SetRequestOffset(&request, offset);
        if (settings.detailedDebug) {
            printf("DEBUG: Writing %d bytes beginning with offset %" PRId64 ".\n", settings.pageSize,
                   offset);
        }
        // On failure AbandonPageRun closes the file and releases the page, so both must not be
        // freed again here.
        if (!WritePage(file, page, static_cast<DWORD>(settings.pageSize), &request, settings, trace)) {
            AbandonPageRun(file, page, settings);
            return;
        }
    }

    // The close counts as part of the run. A failed close skips the report and the trace, and only
    // the page is released.
    if (!CloseHandle(file)) {
        const DWORD code = GetLastError();
        if (code == ERROR_INVALID_HANDLE) {
            printf("ERROR: Invalid handle detected while closing file: %s\n", settings.fileName);
        } else {
            printf("ERROR: Unknown error detected while closing file: %s\n", settings.fileName);
            PrintIndentedReturnCode(code);
        }
        ReleasePage(page, settings);
        return;
    }
    LARGE_INTEGER stop;
    QueryPerformanceCounter(&stop);
    // Every page was written whole, so fileSize is the byte count the throughput is based on.
    PrintReport("Write Throughput: %f MB/Sec.\n", settings.fileSize, start, stop);
    WriteTrace(trace, start, stop);
    ReleasePage(page, settings);
}
