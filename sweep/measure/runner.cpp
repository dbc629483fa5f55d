/*
 * Builds the program's command line for a point, makes the page cache cold or warm as the point
 * asks, runs the program as a child and turns its output and process outcome into a RunResult.
 * PrepareCache has to come first: RunOnce runs the program only when it returns true. RunProgram
 * checks the run in a fixed order, so a kill for too much output or too much time, and a late end,
 * are named before the program's own error line, its exit status, the report's figures and its
 * elapsed time against its lifetime.
 */
#include "measure/runner.h"

#include <cstdio>
#include <cstdlib>

#include "measure/cache.h"
#include "measure/process.h"
#include "measure/report_parser.h"
#include "plan/workloads.h"

namespace sweep {

std::vector<std::string> ProgramArguments(const std::string& program, const std::string& file, const Point& point) {
    std::vector<std::string> arguments = {program, file};
    const WorkloadInfo* workload = FindWorkload(point.workload);
    // A workload FindWorkload does not know adds no options, but the run still gets its sizes.
    if (workload != nullptr) arguments.insert(arguments.end(), workload->options.begin(), workload->options.end());
    arguments.insert(arguments.end(), {"-filesize", std::to_string(point.fileSize), "-pagesize",
                                       std::to_string(point.pageSize)});
    // -numpages is passed only for a positive pagesPerRequest, so a point with 0 leaves the
    // program's own default.
    if (point.pagesPerRequest > 0) arguments.insert(arguments.end(), {"-numpages", std::to_string(point.pagesPerRequest)});
    return arguments;
}

std::string SecondsText(double seconds) {
    char text[64];
    // %g's six digits, and more where the number needs them to read back.
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, seconds);
        // Stops at the first width that reads back exactly: 1234567 gives "1.23457e+06" at six
        // digits, which does not, then "1234567" at seven.
        if (std::strtod(text, nullptr) == seconds) break;
    }
    return text;
}

std::string LifetimeProblem(double elapsedS, int64_t startNs, int64_t endNs) {
    // A 0 at either end means the lifetime was not measured, so nothing can be judged.
    if (startNs == 0 || endNs == 0 || endNs <= startNs) return std::string();
    const double lifetimeS = static_cast<double>(endNs - startNs) / 1e9;
    // With a lifetime of 1 s, a report of up to 1 x 1.01 + 0.002 = 1.012 s passes.
    if (elapsedS <= lifetimeS * (1 + kLifetimeSlackShare) + kLifetimeSlackS) return std::string();
    char text[160];
    std::snprintf(text, sizeof text, "%f s, longer than the %f s the program ran for", elapsedS, lifetimeS);
    return "the program's report cannot be true: it gives an elapsed time of " + std::string(text);
}

RunResult RunOnce(const RunRequest& request) {
    RunResult result;
    if (PrepareCache(request, &result)) RunProgram(request, &result);
    return result;
}

bool PrepareCache(const RunRequest& request, RunResult* result) {
    result->command = CommandLineText(ProgramArguments(request.program, request.file, request.point));
    // Any other cache value skips this step and leaves residentFraction at -1.
    if (request.point.cache == "cold" || request.point.cache == "warm") {
        const int64_t bytes = request.point.fileSize;
        const CacheOutcome cache = request.point.cache == "cold" ? EvictFromCache(request.file, bytes)
                                                                 : ReadIntoCache(request.file, bytes);
        if (cache.interrupted) {
            result->interrupted = true;
            result->error = "the sweep was interrupted while making the cache " + request.point.cache;
            return false;
        }
        if (!cache.ok) {
            result->error = "cache not made " + request.point.cache + ": " + cache.error;
            return false;
        }
        result->residentFraction = cache.residentFraction;
    }
    return true;
}

void RunProgram(const RunRequest& request, RunResult* result) {
    // The program traces where the sweep asks it to, and nowhere else: a
    // trace variable the sweep was started with would have every run
    // write over one file the sweep was not told to write.
    const std::vector<std::string> environment = {
        request.tracePath.empty() ? std::string(kTraceVariable) : std::string(kTraceVariable) + "=" + request.tracePath};
    // A bare variable name, with no "=", drops the variable from the child's environment rather
    // than setting it empty.
    const ProcessOutcome process = RunProcess(ProgramArguments(request.program, request.file, request.point),
                                              request.timeoutS, kOutputCap, environment);
    result->output = process.output;
    result->interrupted = process.interrupted;
    result->startNs = process.startNs;
    result->endNs = process.endNs;
    result->storageReadBytes = process.storageReadBytes;
    result->storageWriteBytes = process.storageWriteBytes;
    // Noted whether or not the run goes on to fail.
    if (process.outputHeldOpen) {
        result->note = "the program's output was still held open " + SecondsText(kOutputGraceS) +
                       " s after it ended, by a process it left running; it was read no further";
    }
    if (!process.started) {
        result->error = process.startError;
        return;
    }
    const WorkloadInfo* workload = FindWorkload(request.point.workload);
    // With no known workload the kind is empty, and ParseReport then treats any throughput line as
    // another kind of run.
    const ParsedReport report =
        ParseReport(process.output, request.point.fileSize, workload != nullptr ? workload->reportKind : "");
    // Output and time are checked before the report, because a killed program's partial output
    // says nothing about the run.
    if (process.outputTooLong) {
        result->error = "report too long: the program printed more than " + std::to_string(kOutputCap >> 20) +
                        " MiB and was killed";
    } else if (process.timedOut) {
        result->error = "the run took longer than " + SecondsText(request.timeoutS) + " s and was killed";
    } else if (const double lived = static_cast<double>(process.endNs - process.startNs) / 1e9;
               lived > request.timeoutS) {
        // Ended by itself before the limit was next looked at: late all
        // the same.
        char took[32];
        std::snprintf(took, sizeof took, "%.3g", lived);
        result->error = "the run took longer than " + SecondsText(request.timeoutS) + " s (" + took +
                        " s): it ended before it could be killed";
    } else if (report.programError) {
        result->error = report.error;  // the program's own error line
    } else if (process.exitCode != 0) {
        result->error = process.exitCode < 0 ? "the program was ended by a signal or crashed"
                                             : "the program ended with status " + std::to_string(process.exitCode);
    } else if (!report.ok) {
        result->error = report.error;
    } else if (const std::string problem = LifetimeProblem(report.elapsedS, process.startNs, process.endNs);
               !problem.empty()) {
        result->error = problem;
    } else {
        // Copies only the RunOutcome part of the report, keeping the output, command, note and
        // byte counts already set.
        static_cast<RunOutcome&>(*result) = report;
    }
}

}  // namespace sweep
