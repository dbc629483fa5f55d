// The order of the runs within a round: shuffled anew each round from the
// sweep's seed, the same on every platform for the same seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sweep {

// members shuffled for round number round (from 1) of a sweep with seed.
// When there are two or more members, the first differs from
// previousLast (the point run last in the round before; pass kNoPoint for
// none), so no point is run twice in a row across rounds either.
constexpr size_t kNoPoint = static_cast<size_t>(-1);
std::vector<size_t> ShuffledRound(std::vector<size_t> members, uint64_t seed, int64_t round,
                                  size_t previousLast = kNoPoint);

}  // namespace sweep
