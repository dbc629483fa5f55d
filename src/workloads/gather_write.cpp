// Gather write: the file created anew and written from offset 0 to the file
// size, numPages pages per request, from the zero-filled page buffers that
// the segment array lists.
#include <cinttypes>
#include <cstdio>

#include "measure/report.h"
#include "platform/platform.h"
#include "workloads/page_requests.h"
#include "workloads/segment_array.h"
#include "workloads/workloads.h"

namespace {

// Passed to ReleaseSegmentArray on every exit path after the segment array is built, as the
// messages for failing to free the page buffers or the array.
constexpr const char* kBuffersFailure = "ERROR: Unable to free a gather writes buffers.\n";
constexpr const char* kArrayFailure = "ERROR: Unable to free a aSegment Array for gather writes.\n";

}  // namespace

// Plans the requests, builds the segment array, times the run from before the open through the
// close, and reports throughput over the configured file size, not over a count of bytes written.
void RunGatherWrite(const RunSettings& settings) {
    SgioPlan plan;
    if (!PlanSgioRequests(settings, WorkloadKind::GatherWrite, &plan)) return;
    SegmentArray segments;
    if (!BuildSegmentArray(settings, plan, WorkloadKind::GatherWrite, &segments)) return;

    printf("Gather Writing %d pages - %d iterations to file: %s with a %d page size.\n",
           plan.numPages, plan.iterations, settings.fileName, settings.pageSize);
    RequestTrace* trace = SetUpTrace(settings, WorkloadKind::GatherWrite, plan.numPages);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    StartTrace(trace, start);
    // CREATE_ALWAYS creates the file or truncates an existing one, and share mode 0 keeps other
    // opens out while it is written.
    HANDLE file = CreateFileA(settings.fileName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        printf("ERROR: Unable to open file %s for Gather Writes.\n", settings.fileName);
        PrintReturnCode(code);
        // The segment array is released on every early return once it has been built.
        ReleaseSegmentArray(segments, kBuffersFailure, kArrayFailure);
        return;
    }

    OVERLAPPED request = {};
    int64_t offset = 0;
    // The offset grows by bytesPerRequest each iteration; with 16384 bytes per request the
    // requests start at 0, 16384 and 32768.
    for (int32_t i = 0; i < plan.iterations; ++i, offset += plan.bytesPerRequest) {
        if (settings.detailedDebug) {
            printf("DEBUG: Gather Writing %d pages beginning with offset %" PRId64 ".\n",
                   plan.numPages, offset);
        }
        SetRequestOffset(&request, offset);
        const LONGLONG issued = MarkRequest(trace);
        // A write that returns FALSE with ERROR_IO_PENDING is still in progress and is waited for
        // just below.
        DWORD status = IssuedStatus(WriteFileGather(
            file, segments.aSegment, static_cast<DWORD>(plan.bytesPerRequest), nullptr, &request));
        if (status == ERROR_IO_PENDING) {
            DWORD bytes;
            // The byte count in bytes is not used here, because the line after the wait reads it
            // from the request record.
            status = AwaitRequest(file, &request, &bytes);
        }
        // Completed at once or waited for, the request record holds its byte count.
        RecordRequest(trace, TraceDirection::Write, issued, request.InternalHigh);
        if (status != ERROR_SUCCESS) {
            printf("ERROR: An error occurred while writing pages for gather writes.\n");
            PrintReturnCode(status);
            // On a failed write the buffers are released before the file is closed.
            ReleaseSegmentArray(segments, kBuffersFailure, kArrayFailure);
            CloseHandle(file);
            return;
        }
    }

    // A failed close skips the report and the trace.
    if (!CloseHandle(file)) {
        const DWORD code = GetLastError();
        printf("ERROR: An error occurred while closing file %s for gather writes.\n",
               settings.fileName);
        PrintReturnCode(code);
        ReleaseSegmentArray(segments, kBuffersFailure, kArrayFailure);
        return;
    }
    LARGE_INTEGER stop;
    // The stop reading comes after the close, so the close time falls inside the measured span.
    QueryPerformanceCounter(&stop);
    PrintReport("Write Throughput: %f MB/Sec.\n", settings.fileSize, start, stop);
    WriteTrace(trace, start, stop);
    ReleaseSegmentArray(segments, kBuffersFailure, kArrayFailure);
}
