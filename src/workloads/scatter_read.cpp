// Scatter read: the file read from offset 0 to the file size, numPages pages
// per request, into separate page buffers listed by the segment array.
#include <cinttypes>
#include <cstdio>

#include "measure/report.h"
#include "platform/platform.h"
#include "workloads/page_requests.h"
#include "workloads/segment_array.h"
#include "workloads/workloads.h"

namespace {

// Used on the open and close failure paths and when a pending read fails; kBuffersFailure covers
// an immediate failure and the normal end.
constexpr const char* kBufferFailure = "ERROR: Unable to free a scatter read buffer.\n";
constexpr const char* kBuffersFailure = "ERROR: Unable to free a scatter read buffers.\n";
constexpr const char* kArrayFailure = "ERROR: Unable to free a aSegment Array for scatter reads.\n";

// A failed request ends the run: its lines, the release (with the buffer
// message of the path that failed), then the close.
void EndAfterFailedRequest(HANDLE file, const SegmentArray& segments, DWORD code,
                           const char* bufferFailure) {
    printf("ERROR: An error occurred while reading pages for scatter reads.\n");
    PrintReturnCode(code);
    // The buffers are released while the file is still open; the close comes last and its result
    // is ignored.
    ReleaseSegmentArray(segments, bufferFailure, kArrayFailure);
    CloseHandle(file);
}

}  // namespace

// Plans and builds the buffers, opens the file exclusively and unbuffered, issues one scatter read
// per iteration at growing offsets, and reports over the bytes the reads returned.
void RunScatterRead(const RunSettings& settings) {
    SgioPlan plan;
    if (!PlanSgioRequests(settings, WorkloadKind::ScatterRead, &plan)) return;
    SegmentArray segments;
    if (!BuildSegmentArray(settings, plan, WorkloadKind::ScatterRead, &segments)) return;

    printf("Scatter Reading %d pages - %d iterations from file: %s with a %d page size.\n",
           plan.numPages, plan.iterations, settings.fileName, settings.pageSize);
    RequestTrace* trace = SetUpTrace(settings, WorkloadKind::ScatterRead, plan.numPages);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    StartTrace(trace, start);
    HANDLE file = CreateFileA(settings.fileName, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED | FILE_FLAG_NO_BUFFERING, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        printf("ERROR: Unable to open file %s for Scatter Reads.\n", settings.fileName);
        PrintReturnCode(code);
        ReleaseSegmentArray(segments, kBufferFailure, kArrayFailure);
        return;
    }

    OVERLAPPED request = {};
    int64_t offset = 0;
    int64_t bytesRead = 0;  // the file may end before the file size
    // Each request starts where the last one ended; with 16384 bytes per request the offsets run
    // 0, 16384, 32768.
    for (int32_t i = 0; i < plan.iterations; ++i, offset += plan.bytesPerRequest) {
        if (settings.detailedDebug) {
            printf("DEBUG: Scatter Reading %d pages beginning with offset %" PRId64 ".\n",
                   plan.numPages, offset);
        }
        SetRequestOffset(&request, offset);
        const LONGLONG issued = MarkRequest(trace);
        DWORD status = IssuedStatus(ReadFileScatter(
            file, segments.aSegment, static_cast<DWORD>(plan.bytesPerRequest), nullptr, &request));
        // On the pending path the byte count comes from the wait and is traced before its status
        // is checked, so a failed wait is traced too.
        if (status == ERROR_IO_PENDING) {
            DWORD bytes;
            status = AwaitRequest(file, &request, &bytes);
            RecordRequest(trace, TraceDirection::Read, issued, bytes);
            if (status != ERROR_SUCCESS) {
                EndAfterFailedRequest(file, segments, status, kBufferFailure);
                return;
            }
            bytesRead += bytes;
        } else if (status != ERROR_SUCCESS) {
            EndAfterFailedRequest(file, segments, status, kBuffersFailure);
            return;
        } else {
            // Completed at once: the request record holds its byte count.
            RecordRequest(trace, TraceDirection::Read, issued, request.InternalHigh);
            bytesRead += static_cast<int64_t>(request.InternalHigh);
        }
    }

    // A failed close skips the report and the trace.
    if (!CloseHandle(file)) {
        const DWORD code = GetLastError();
        printf("ERROR: An error occurred while closing file %s for scatter reads.\n",
               settings.fileName);
        PrintReturnCode(code);
        ReleaseSegmentArray(segments, kBufferFailure, kArrayFailure);
        return;
    }
    LARGE_INTEGER stop;
    QueryPerformanceCounter(&stop);
    // Throughput is measured over bytesRead, which is less than the file size when the file ends
    // early.
    PrintReport("Read Throughput: %f MB/Sec.\n", bytesRead, start, stop);
    WriteTrace(trace, start, stop);
    ReleaseSegmentArray(segments, kBuffersFailure, kArrayFailure);
}
