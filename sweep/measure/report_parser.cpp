#include "measure/report_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace sweep {

namespace {

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A figure of the report as printed, and its value.
struct ReportFigure {
    std::string text;
    double value = 0;
};

// The number between prefix and suffix that make up the whole line: any
// text strtod reads whole, so that a figure the program could not have
// printed is named as such rather than taken for no report.
bool NumberBetween(const std::string& line, size_t numberStart, const std::string& suffix, ReportFigure* figure) {
    if (!EndsWith(line, suffix) || line.size() < numberStart + suffix.size() + 1) return false;
    figure->text = line.substr(numberStart, line.size() - suffix.size() - numberStart);
    char* end = nullptr;
    figure->value = std::strtod(figure->text.c_str(), &end);
    return end == figure->text.c_str() + figure->text.size();
}

// Digits, then a point and digits or nothing: what %f prints.
bool IsPlainDecimal(const std::string& text) {
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string("0") : text.substr(point + 1);
    const char* digits = "0123456789";
    return !whole.empty() && !fraction.empty() && whole.find_first_not_of(digits) == std::string::npos &&
           fraction.find_first_not_of(digits) == std::string::npos;
}

// Half a unit of the last digit printed: the figure's rounding.
double HalfLastDigit(const std::string& text) {
    const size_t point = text.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    return 0.5 * std::pow(10.0, -decimals);
}

// Why the figure cannot be trusted; empty when it can.
std::string FigureProblem(const ReportFigure& figure, const std::string& what, const std::string& unit) {
    if (IsPlainDecimal(figure.text) && std::isfinite(figure.value) && figure.value > 0) return std::string();
    return "the program's report gives " + what + " of " + figure.text + " " + unit +
           ", not a finite number above zero";
}

// Whether MB/s x seconds, each anywhere within its printed rounding, can
// come to bytes. The slack of a millionth of a percent covers the
// program's own floating-point arithmetic.
bool AddsUp(const ReportFigure& mbPerS, const ReportFigure& seconds, int64_t bytes) {
    const double megabytes = static_cast<double>(bytes) / (1 << 20);
    const double mbError = HalfLastDigit(mbPerS.text);
    const double sError = HalfLastDigit(seconds.text);
    const double low = std::max(0.0, mbPerS.value - mbError) * std::max(0.0, seconds.value - sError);
    const double high = (mbPerS.value + mbError) * (seconds.value + sError);
    return low * (1 - 1e-8) <= megabytes && megabytes <= high * (1 + 1e-8);
}

// The fastest a run can move bytes: 1 TiB/s, 1,048,576 of the report's MB
// (2^20 bytes). The program moves its bytes through one thread, a request
// at a time, and one core copies at most 64 to 128 bytes a cycle, and
// that only between buffers that fit in its own L1 cache: under 700 GB/s
// at 5 GHz. From memory one core copies 10 to 50 GB/s, and storage is
// slower still (a PCIe 5.0 x16 link carries 64 GB/s). A real run, even a
// read from the page cache, moves its bytes at memory's speed at most, so
// a report above 1 TiB/s is a fake or a broken clock.
constexpr double kMostMbPerS = 1 << 20;

std::string Bytes(double bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", bytes);
    return text;
}

// The figures judged: report->ok, or why not in report->error.
void Judge(const ReportFigure& mbPerS, const ReportFigure& seconds, int64_t bytes, ParsedReport* report) {
    report->error = FigureProblem(mbPerS, "a throughput", "MB/s");
    if (report->error.empty()) report->error = FigureProblem(seconds, "an elapsed time", "s");
    if (report->error.empty() && !AddsUp(mbPerS, seconds, bytes)) {
        report->error = "the program's report does not add up: " + mbPerS.text + " MB/s for " + seconds.text +
                        " s is " + Bytes(mbPerS.value * seconds.value * (1 << 20)) + " bytes, not the " +
                        std::to_string(bytes) + " the run was to move";
    }
    if (report->error.empty() && mbPerS.value > kMostMbPerS) {
        report->error = "the program's report cannot be true: " + mbPerS.text + " MB/s (" + std::to_string(bytes) +
                        " bytes in " + seconds.text + " s) is faster than any storage or memory moves bytes through "
                        "one thread (at most 1048576 MB/s, 1 TiB/s)";
    }
    report->ok = report->error.empty();
    if (report->ok) {
        report->mbPerS = mbPerS.value;
        report->elapsedS = seconds.value;
    }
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

ParsedReport ParseReport(const std::string& output, int64_t bytes, const std::string& kind) {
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
    ReportFigure mbPerS;
    for (const std::string& line : lines) {
        const size_t at = line.find(throughput);
        ReportFigure seconds;
        if (!haveThroughput && at != std::string::npos && at > 0 &&
            NumberBetween(line, at + throughput.size(), " MB/Sec.", &mbPerS)) {
            haveThroughput = true;
            if (line.compare(0, at, kind) != 0) {
                report.error = "the program's report is of another kind of run (\"" + line.substr(0, at) +
                               " Throughput\"), not the \"" + kind + " Throughput\" this workload reports";
                return report;
            }
        } else if (haveThroughput && StartsWith(line, "Elapsed time: ") &&
                   NumberBetween(line, 14, " Secs", &seconds)) {
            Judge(mbPerS, seconds, bytes, &report);
            return report;
        }
    }
    report.error = haveThroughput ? "the program's report has no whole elapsed-time line"
                                  : "the program printed no report";
    return report;
}

std::string TraceWarning(const std::string& output) {
    for (const std::string& line : WholeLines(output)) {
        if (StartsWith(line, "WARNING: The trace could not be written to ")) return line;
    }
    return std::string();
}

}  // namespace sweep
