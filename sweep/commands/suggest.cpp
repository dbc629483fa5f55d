/*
 * Finds the known name closest to a mistyped one by an edit distance that also counts a swap of
 * neighbouring characters as one edit, and turns it into a hint appended to an error. EditDistance
 * fills the table row by row, Nearest keeps the closest name within a length-scaled limit, and
 * DidYouMean words the result.
 */
#include "commands/suggest.h"

#include <algorithm>

namespace sweep {

size_t EditDistance(const std::string& a, const std::string& b) {
    // Three rows of the table: the one before last, the last and this one.
    std::vector<size_t> twoBack(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    // First row: j characters of b made from an empty prefix of a take j insertions; with a empty
    // this row is the answer.
    for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
            // Two neighbours swapped cost one edit from the row two back, so "ab" to "ba" is 1,
            // not 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], twoBack[j - 2] + 1);
            }
        }
        // Rotation: last becomes this row and twoBack the previous one; row gets the oldest,
        // overwritten next time.
        twoBack.swap(last);
        last.swap(row);
    }
    return last[b.size()];
}

std::string Nearest(const std::string& given, const std::vector<std::string>& known) {
    // Length 7 allows 2 edits, length 2 allows 1 (7/3 is 2, 2/3 is 0 raised to 1), and length 12
    // allows 3 (capped).
    const size_t allowed = std::min<size_t>(3, std::max<size_t>(1, given.size() / 3));
    std::string nearest;
    size_t best = allowed + 1;
    for (const std::string& name : known) {
        const size_t distance = EditDistance(given, name);
        // best starts one past the limit, so only names within it win. The strict < keeps the
        // first of a tie, and the given name itself is never suggested.
        if (distance < best && name != given) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

std::string DidYouMean(const std::string& given, const std::vector<std::string>& known) {
    const std::string nearest = Nearest(given, known);
    return nearest.empty() ? std::string() : "; did you mean " + nearest + "?";
}

}  // namespace sweep
