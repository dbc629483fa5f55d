// The rows of several points as one sweep's, in the order given: the
// comparison's and the report's tests build their sweeps from points.
#pragma once

#include <vector>

#include "output/results.h"

inline std::vector<sweep::RunRecord> Join(const std::vector<std::vector<sweep::RunRecord>>& parts) {
    std::vector<sweep::RunRecord> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
