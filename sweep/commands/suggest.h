// Suggestions for a name that is not known: the known one closest to it by
// edit distance, when it is close enough to be what was meant.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sweep {

// The edits (an insertion, a deletion, a change or two neighbours swapped)
// that make a into b.
size_t EditDistance(const std::string& a, const std::string& b);

// The known name nearest to given, empty when none is near: within a third
// of given's length (at least one edit, at most three). The first of
// several at the same distance.
std::string Nearest(const std::string& given, const std::vector<std::string>& known);

// "; did you mean NAME?" for the nearest known name, or empty.
std::string DidYouMean(const std::string& given, const std::vector<std::string>& known);

}  // namespace sweep
