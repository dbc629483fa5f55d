#include "measure/report_parser.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace sweep {

namespace {

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The number between prefix and suffix that make up the whole line.
bool NumberBetween(const std::string& line, size_t numberStart, const std::string& suffix, double* value) {
    if (!EndsWith(line, suffix) || line.size() < numberStart + suffix.size() + 1) return false;
    const std::string text = line.substr(numberStart, line.size() - suffix.size() - numberStart);
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// The lines that are ended by a line break; a last line without one was cut
// short and is left out.
std::vector<std::string> WholeLines(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

ParsedReport ParseReport(const std::string& output) {
    ParsedReport report;
    const std::vector<std::string> lines = WholeLines(output);
    for (const std::string& line : lines) {
        if (StartsWith(line, "ERROR: ") || StartsWith(line, "*** ERROR: ")) {
            report.error = line;
            report.programError = true;
            return report;
        }
    }
    const std::string throughput = " Throughput: ";
    bool haveThroughput = false;
    for (const std::string& line : lines) {
        const size_t at = line.find(throughput);
        if (!haveThroughput && at != std::string::npos && at > 0 &&
            NumberBetween(line, at + throughput.size(), " MB/Sec.", &report.mbPerS)) {
            haveThroughput = true;
        } else if (haveThroughput && StartsWith(line, "Elapsed time: ") &&
                   NumberBetween(line, 14, " Secs", &report.elapsedS)) {
            if (!std::isfinite(report.mbPerS) || !std::isfinite(report.elapsedS)) {
                report.error = "the program's report is not a finite number";
                return report;
            }
            report.ok = true;
            return report;
        }
    }
    report.error = haveThroughput ? "the program's report has no whole elapsed-time line"
                                  : "the program printed no report";
    return report;
}

}  // namespace sweep
