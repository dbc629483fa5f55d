// Fuzz target for the reading of the program's output by the sweep: the
// report, its kind, its figures and the trace's warning. A report is taken
// only with finite figures above zero that come to the bytes asked for;
// anything else gives a reason.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "require.h"

#include "measure/report_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte chooses the kind and the run's size, the rest is the
    // output.
    const char* const kinds[] = {"Read", "Write", "Read/Write"};
    const uint8_t choice = size > 0 ? data[0] : 0;
    const std::string output(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
    const int64_t bytes = int64_t{1} << (choice % 40);
    const std::string kind = kinds[(choice / 40) % 3];
    const sweep::ParsedReport report = sweep::ParseReport(output, bytes, kind);
    if (report.ok) {
        Require(std::isfinite(report.mbPerS) && report.mbPerS > 0);
        Require(std::isfinite(report.elapsedS) && report.elapsedS > 0);
        Require(output.find(kind + " Throughput: ") != std::string::npos);
    } else {
        Require(!report.error.empty());
    }
    const std::string warning = sweep::TraceWarning(output);
    Require(warning.empty() || output.find(warning) != std::string::npos);
    Require(warning.find('\n') == std::string::npos);
    return 0;
}
