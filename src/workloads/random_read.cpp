// Random read: as many requests as the file has pages, each page chosen at
// random; with -unbuffered, the "Read with History" variant.
#include <cstdio>

#include "measure/random_pages.h"
#include "platform/platform.h"
#include "workloads/page_requests.h"
#include "workloads/workloads.h"

// Checks and counts the pages, seeds the page choice, opens the file, then reads one chosen page
// per iteration into a single buffer and reports over the bytes actually returned.
void RunRandomRead(const RunSettings& settings) {
    int32_t pageCount;
    if (!ReadPreamble(settings, kMaxRandomPages, &pageCount)) return;
    SeedRandomPages(pageCount, settings.detailedDebug);

    // Each request covers one page, so the trace is set up with a page count of 1.
    RequestTrace* trace = SetUpTrace(settings, WorkloadKind::RandomRead, 1);
    LARGE_INTEGER start;
    // The start reading comes before the open, so the open time counts in the throughput.
    QueryPerformanceCounter(&start);
    StartTrace(trace, start);
    DWORD flags;
    if (settings.unbuffered) {
        // The unbuffered variant drops settings.accessHint and opens with plain attributes
        // instead.
        flags = FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL;
        printf("Read with History: Reading %d pages from file: %s with a %d page size.\n", pageCount,
               settings.fileName, settings.pageSize);
    } else {
        flags = settings.accessHint | FILE_FLAG_OVERLAPPED;
        printf("Random Reads: Reading %d pages from file: %s with a %d page size.\n", pageCount,
               settings.fileName, settings.pageSize);
    }
    HANDLE file = CreateFileA(settings.fileName, GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        printf("ERROR: Unable to open file %s for random reading.\n", settings.fileName);
        PrintReturnCode(code);
        return;
    }
    void* page = AllocatePage(settings);
    // The file is already open, so it is closed before the allocation error is printed.
    if (page == nullptr) {
        CloseHandle(file);
        printf("ERROR: Unable to allocate buffer for random reading.\n");
        return;
    }

    OVERLAPPED request = {};
    int64_t bytesRead = 0;  // a page past the end of a short file reads less
    for (int32_t i = 0; i < pageCount; ++i) {
        const int32_t pageNumber = PickRandomPage(pageCount, i, settings.detailedDebug);
        if (settings.debug) printf("DEBUG: Page Number %d will be read.\n", pageNumber);
        SetRequestOffset(&request, PageOffset(pageNumber, settings.pageSize));
        if (settings.detailedDebug) {
            printf("DEBUG: Randomly reading page %d from file: %s\n", pageNumber, settings.fileName);
        }
        DWORD bytes;
        if (!ReadRandomPage(file, page, &request, pageNumber, settings, trace, &bytes)) {
            // A failed read closes the file and releases the page, with no report and no trace.
            AbandonPageRun(file, page, settings);
            return;
        }
        bytesRead += bytes;
    }

    // The report uses bytesRead rather than the file size, so short reads lower the throughput
    // shown.
    FinishReadRun(file, page, settings, "Read Throughput: %f MB/Sec.\n", bytesRead, start, trace);
}
