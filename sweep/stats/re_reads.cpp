#include "stats/re_reads.h"

#include <algorithm>
#include <cmath>

namespace sweep {

double ExpectedReReadShare(int64_t requests, int64_t pages) {
    if (requests <= 0 || pages <= 0) return 0;
    const double n = static_cast<double>(requests);
    const double m = static_cast<double>(std::min(pages, kRandomPositions));
    // Each position is missed by all n draws with (1 - 1/m)^n; in logs, so
    // that a large n neither underflows nor loses the small terms.
    const double missed = m == 1 ? 0 : std::exp(n * std::log1p(-1 / m));
    const double distinct = m * (1 - missed);
    return std::max(0.0, 1 - distinct / n);
}

}  // namespace sweep
