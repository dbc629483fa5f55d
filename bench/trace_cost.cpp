// What the request trace adds to every request, next to what a request
// itself costs: the trace's steps around a request timed alone, many
// times, for
//   no trace               the two tests of a null pointer the loop makes
//                          when ZUZUZAVEV_TRACE is not set
//   trace, one reading     the trace as every run without debug lines has
//                          it: the last completion stands for the next issue
//   trace, two readings    the trace with debug lines: the counter read as
//                          each request is issued and as it completes
// and, for scale, one cached 8 KiB read through the program's own file
// operations. Each figure is the median of the repetitions, in ns per
// request; the spread (lowest to highest) beside it.
//
// Build and run (from the repository):
//   cmake --build --preset default --target trace_cost_bench
//   build/default/trace_cost_bench [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "measure/trace.h"
#include "platform/platform.h"
#include "run_settings.h"

namespace {

constexpr int kRequests = 1 << 20;
constexpr DWORD kPage = 8192;

struct Spread {
    double median, low, high;
};

Spread Summary(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.front(), samples.back()};
}

// ns per request of kRequests requests, each the trace's steps around
// nothing, or around one read of file when it is open.
double TimeRequests(RequestTrace* traceOrNull, HANDLE file, void* page) {
    // Read through a volatile, as the workload reads a pointer it cannot
    // know: else the loop without a trace would be compiled away.
    RequestTrace* volatile opaque = traceOrNull;
    RequestTrace* trace = opaque;
    OVERLAPPED request = {};
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRequests; ++i) {
        const LONGLONG issued = MarkRequest(trace);
        DWORD bytes = kPage;
        if (file != nullptr) {
            request.Offset = static_cast<DWORD>((i % 512) * kPage);
            ReadFile(file, page, kPage, &bytes, &request);
        }
        RecordRequest(trace, TraceDirection::Read, issued, bytes);
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return ns / kRequests;
}

RequestTrace* Trace(bool debug) {
    RunSettings settings = {};
    std::strcpy(settings.fileName, "cost.dat");
    settings.fileSize = 512 * kPage;
    settings.pageSize = kPage;
    settings.debug = debug;
    return SetUpTrace(settings, WorkloadKind::RandomRead, 1);
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::atoi(argv[1]) : 15;
    setenv("ZUZUZAVEV_TRACE", "unused.json", 1);  // the trace is set up, never written

    // A file of 512 pages, read once so that it is in memory.
    std::FILE* out = std::fopen("cost.dat", "wb");
    std::vector<char> zeros(512 * kPage, 0);
    std::fwrite(zeros.data(), 1, zeros.size(), out);
    std::fclose(out);
    HANDLE file = CreateFileA("cost.dat", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<char> page(kPage);
    TimeRequests(nullptr, file, page.data());

    const char* const names[] = {"no trace", "trace, one reading", "trace, two readings", "cached 8 KiB read"};
    std::vector<double> samples[4];
    for (int r = 0; r < repetitions; ++r) {
        samples[0].push_back(TimeRequests(nullptr, nullptr, nullptr));
        samples[1].push_back(TimeRequests(Trace(false), nullptr, nullptr));
        samples[2].push_back(TimeRequests(Trace(true), nullptr, nullptr));
        samples[3].push_back(TimeRequests(nullptr, file, page.data()));
    }
    CloseHandle(file);
    std::remove("cost.dat");

    std::printf("%d repetitions of %d requests; ns per request, median (lowest-highest)\n", repetitions, kRequests);
    for (int i = 0; i < 4; ++i) {
        const Spread s = Summary(samples[i]);
        std::printf("%-22s %8.1f (%.1f-%.1f)\n", names[i], s.median, s.low, s.high);
    }
    return 0;
}
