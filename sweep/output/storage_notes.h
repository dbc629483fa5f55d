// What the runs say of where their bytes came from: the share a cold run
// read from storage (the rest the cache gave it), and how many of a random
// workload's requests re-read a page. The table shows the first and notes
// both, one line each for all the points they concern.
#pragma once

#include <string>
#include <vector>

#include "output/results.h"

namespace sweep {

// The median over the point's measured runs that succeeded of the share
// (0..1) of their bytes they read from storage; -1 where no run tells.
double StorageReadShare(const PointResult& result);

// The table's cell of it for a cold point, as a percentage; "-" for a point
// that is not cold or whose runs do not tell.
std::string StorageCell(const PointResult& result);

// Whether any cold point's runs tell their bytes from storage: the table
// then has the column.
bool AnyStorageShare(const std::vector<PointResult>& results);

// The expected share (0..1) of the point's requests that re-read a page in
// its run; -1 for a workload that does not draw its pages at random.
double ReReadShare(const Point& point);

// One line for the cold points whose runs read less than half their bytes
// from storage, and one for the points of random workloads with the share
// of their requests that re-read a page; empty where none.
std::string StorageNotes(const std::vector<PointResult>& results);

}  // namespace sweep
