// The sweep's results drawn as one SVG picture, by the sweep itself: MB/s
// against page size (the median as a point, a whisker from the fastest to
// the slowest run), a heat map of page size x pages per request for scatter
// and gather measured at several page counts, and a title and footnote
// that say what was measured, where and when.
#pragma once

#include <string>
#include <vector>

#include "output/point_results.h"
#include "output/results.h"

namespace sweep {

// The SVG document of runs (warm-ups and failed runs are kept out of the
// numbers, but a point with no successful run still has its blank cell).
std::string ChartSvg(const std::vector<RunRecord>& runs);

// Writes ChartSvg(runs) to path; false with the reason.
bool WriteChartFile(const std::string& path, const std::vector<RunRecord>& runs, std::string* error);

// text made safe for XML character data and attribute values: markup
// characters as entities, bytes that are not UTF-8 and control characters
// that XML does not allow as "?".
std::string XmlText(const std::string& text);

}  // namespace sweep
