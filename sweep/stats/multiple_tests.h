// Verdicts on many points at once: when ten points are tested at 5 % each,
// the chance that at least one is called with nothing changed is near 40 %.
// Holm's step-down method keeps that chance, for the whole family, at the
// level asked. Numbers in, numbers out.
#pragma once

#include <vector>

namespace sweep {

// Which of the hypotheses, with these p-values, are rejected at family-wise
// level alpha: the smallest p-value against alpha / m, the next against
// alpha / (m - 1), and so on, stopping at the first that is not below.
std::vector<bool> HolmRejections(const std::vector<double>& pValues, double alpha);

}  // namespace sweep
