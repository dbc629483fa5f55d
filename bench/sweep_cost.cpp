// The sweep's own cost per run, next to the run it wraps: a 64 MiB read of a
// file in the page cache, made the way `zuzuzavev-sweep run` makes it. Each
// part is timed on its own, many times, and the medians are printed:
//   program's timed span  what the program reports (open to close)
//   run, wall             RunOnce: spawn, the program's whole life, reading
//                         its output through the pipe, parsing the report
//   spawn of a no-op      the same spawn and read for a program that does
//                         nothing: the sweep's own share of the run
//   program, no work      the program printing its usage notes: its own
//                         start-up (loading its libraries) and exit
//   cold: evict           fsync, fadvise and mincore on the file
//   warm: make resident   the unrecorded read before a warm run (skipped
//                         when mincore finds the file whole in memory)
//   record                one CSV row written and flushed
// The sweep's work all lies before the child starts or after it ends, so
// none of it falls in the program's timed span.
//
// Build and run (from the repository):
//   cmake --build --preset default --target sweep_cost_bench
//   build/default/sweep_cost_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "measure/cache.h"
#include "output/csv.h"
#include "measure/process.h"
#include "output/results.h"
#include "measure/runner.h"
#include "stats/statistics.h"
#include "measure/system_info.h"
#include "measure/test_file.h"

namespace {

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char* argv[]) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 30;
    const std::string program = sweep::DefaultProgramPath().empty() ? "zuzuzavev" : sweep::DefaultProgramPath();
    const std::string folder = std::filesystem::temp_directory_path().string() + "/sweep-cost-bench";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/cost.dat";
    const int64_t size = int64_t{64} << 20;
    std::string error;
    if (!sweep::MakeTestFile(program, file, size, 600, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    sweep::RunRequest request;
    request.program = program;
    request.file = file;
    request.point = {"read", 65536, 0, size, sweep::kNoCache};  // cached: the file was just written
    std::ofstream csv(folder + "/cost.csv", std::ios::binary | std::ios::trunc);
    sweep::RunRecord record;
    record.point = request.point;
    record.ok = true;

    std::vector<double> timed, wall, noop, bare, evict, warm, recorded;
    sweep::RunOnce(request);  // warm-up
    for (int i = 0; i < runs; ++i) {
        warm.push_back(Seconds([&] { sweep::ReadIntoCache(file); }));
        sweep::RunResult result;
        wall.push_back(Seconds([&] { result = sweep::RunOnce(request); }));
        if (!result.ok) {
            std::fprintf(stderr, "run failed: %s\n", result.error.c_str());
            return 1;
        }
        timed.push_back(result.elapsedS);
        noop.push_back(Seconds([&] { sweep::RunProcess({"/bin/true"}, 60); }));
        bare.push_back(Seconds([&] { sweep::RunProcess({program}, 60); }));
        record.mbPerS = result.mbPerS;
        record.elapsedS = result.elapsedS;
        record.command = result.command;
        recorded.push_back(Seconds([&] { csv << sweep::CsvRow(sweep::RunToFields(record)) << std::flush; }));
        evict.push_back(Seconds([&] { sweep::EvictFromCache(file); }));
        sweep::ReadIntoCache(file);  // back in the cache for the next run
    }
    std::filesystem::remove_all(folder);

    const double span = sweep::Median(timed);
    std::printf("64 MiB read in 64 KiB pages from the page cache; medians of %d runs\n\n", runs);
    std::printf("| part | ms | share of the program's timed span |\n|---|---|---|\n");
    const struct {
        const char* name;
        const std::vector<double>* samples;
    } rows[] = {{"program's timed span", &timed},
                {"run, wall (spawn, program, pipe, parse)", &wall},
                {"spawn and wait of a no-op (/bin/true)", &noop},
                {"program without work (usage notes)", &bare},
                {"cold: evict and measure", &evict},
                {"warm: make the file resident", &warm},
                {"record: CSV row written and flushed", &recorded}};
    for (const auto& row : rows) {
        const double ms = sweep::Median(*row.samples) * 1000;
        std::printf("| %s | %.3f | %.1f %% |\n", row.name, ms, ms / (span * 1000) * 100);
    }
    const double around = sweep::Median(wall) - span;
    std::printf("\nwall - timed span = %.3f ms per run (%.1f %% of the span): the program's own start-up and exit, "
                "and the sweep's spawn, pipe and parse\n",
                around * 1000, around / span * 100);
    return 0;
}
