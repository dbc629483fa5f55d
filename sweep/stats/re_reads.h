// How often the program's random workloads read a page again within one
// run, worked out from how it draws its pages: a pure function of the
// run's requests and the file's pages, knowing nothing of runs or files.
#pragma once

#include <cstdint>

namespace sweep {

// The positions the program's random page generator can draw: its draws
// are 15 bits (0..32767), spread evenly over the file's pages, so a file of
// more pages than this is read at no more than this many of them.
constexpr int64_t kRandomPositions = 32768;

// The expected share (0..1) of requests that read a page the run had
// already read, for requests uniform draws over min(pages, 32,768)
// positions: 1 - (expected distinct positions) / requests. 0 for no
// requests or no pages.
double ExpectedReReadShare(int64_t requests, int64_t pages);

}  // namespace sweep
