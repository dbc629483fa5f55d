#include "stats/order.h"

#include <random>
#include <utility>

namespace sweep {

namespace {

// A uniform draw in [0, bound] without the bias of a plain remainder; the
// standard distributions are not the same across libraries, the engine is.
uint64_t Draw(std::mt19937_64& engine, uint64_t bound) {
    if (bound == 0) return 0;
    const uint64_t span = bound + 1;
    const uint64_t limit = span == 0 ? 0 : (~uint64_t{0} - span + 1) % span;  // values below it are redrawn
    while (true) {
        const uint64_t value = engine();
        if (value >= limit) return value % span;
    }
}

}  // namespace

std::vector<size_t> ShuffledRound(std::vector<size_t> members, uint64_t seed, int64_t round, size_t previousLast) {
    std::seed_seq sequence = {static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32),
                              static_cast<uint32_t>(round), static_cast<uint32_t>(static_cast<uint64_t>(round) >> 32)};
    std::mt19937_64 engine(sequence);
    for (size_t i = members.size(); i > 1; --i) {
        std::swap(members[i - 1], members[Draw(engine, i - 1)]);
    }
    if (members.size() > 1 && members.front() == previousLast) {
        std::swap(members.front(), members[1 + Draw(engine, members.size() - 2)]);
    }
    return members;
}

}  // namespace sweep
