// Sequential read: the file from offset 0 to the file size, one page per
// request, in ascending order.
#include <cinttypes>
#include <cstdio>

#include "platform/platform.h"
#include "workloads/page_requests.h"
#include "workloads/workloads.h"

// Reads pageCount pages, request i at offset i * pageSize, and times each request through the
// trace. It stops at the first failed read, and it reports throughput from the bytes actually
// returned.
void RunSequentialRead(const RunSettings& settings) {
    int32_t pageCount;
    // On false nothing has been opened or allocated yet, so returning needs no cleanup.
    if (!ReadPreamble(settings, kMaxSequentialPages, &pageCount)) return;

    printf("Sequentially reading %" PRId64 " bytes from file: %s with a %d page size.\n",
           settings.fileSize, settings.fileName, settings.pageSize);
    RequestTrace* trace = SetUpTrace(settings, WorkloadKind::SequentialRead, 1);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    StartTrace(trace, start);

    // Unbuffered runs ignore accessHint and get overlapped, unbuffered I/O. Any other run uses the
    // hint's flags alone, so its handle is synchronous.
    const DWORD flags = settings.unbuffered ? FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED
                                            : settings.accessHint;
    if (settings.debug) {
        PrintFlagLine(flags, FILE_FLAG_SEQUENTIAL_SCAN, "FILE_FLAG_SEQUENTIAL_SCAN");
        PrintFlagLine(flags, FILE_FLAG_OVERLAPPED, "FILE_FLAG_OVERLAPPED");
        PrintFlagLine(flags, FILE_FLAG_NO_BUFFERING, "FILE_FLAG_NO_BUFFERING");
    }
    // FILE_SHARE_READ lets other readers open the file during the run but refuses writers.
    HANDLE file = CreateFileA(settings.fileName, GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        printf("ERROR: Unable to open file %s for sequential reading.\n", settings.fileName);
        PrintReturnCode(code);
        return;
    }
    void* page = AllocatePage(settings);
    if (page == nullptr) {
        printf("ERROR: Unable to allocate buffer for sequential reading.\n");
        CloseHandle(file);
        return;
    }

    // One OVERLAPPED serves every request. Its offset is set anew each pass, and on a synchronous
    // handle it is what positions the read.
    OVERLAPPED request = {};
    int64_t offset = 0;
    int64_t bytesRead = 0;  // the file may end before the file size
    // With 4096-byte pages, request i = 3 reads at offset 12288.
    for (int32_t i = 0; i < pageCount; ++i, offset += settings.pageSize) {
        SetRequestOffset(&request, offset);
        if (settings.detailedDebug) {
            printf("DEBUG: Sequentially Reading %d bytes beginning with offset %" PRId64 ".\n",
                   settings.pageSize, offset);
        }
        DWORD bytes = 0;
        // Taken before ReadFile, so a pending request's wait is part of its recorded time.
        const LONGLONG issued = MarkRequest(trace);
        DWORD status = IssuedStatus(
            ReadFile(file, page, static_cast<DWORD>(settings.pageSize), &bytes, &request));
        // Only an overlapped handle returns ERROR_IO_PENDING; the wait fills bytes and the final
        // status.
        if (status == ERROR_IO_PENDING) {
            if (settings.debug) {
                printf("DEBUG: Pending I/O while sequentially reading file: %s\n", settings.fileName);
            }
            status = AwaitRequest(file, &request, &bytes);
        }
        // Recorded before the status check, so a failed request still appears in the trace.
        RecordRequest(trace, TraceDirection::Read, issued, bytes);
        if (status != ERROR_SUCCESS) {
            printf("ERROR: An error was detected while sequentially reading %d bytes from file: %s\n",
                   settings.pageSize, settings.fileName);
            PrintIndentedReturnCode(status);
            AbandonPageRun(file, page, settings);
            return;
        }
        // Reported but not fatal: the loop goes on and the request adds nothing to bytesRead.
        if (bytes == 0) {
            printf("ERROR: Zero bytes were read while reading %d bytes from file: %s\n",
                   settings.pageSize, settings.fileName);
        }
        bytesRead += bytes;
    }

    // Throughput uses bytesRead, which falls short of the file size when the file ends early.
    FinishReadRun(file, page, settings, "Read Throughput: %f MB/Sec.\n", bytesRead, start,
                  trace);
}
