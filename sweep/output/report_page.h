// What goes on a sweep's report page, made from what the sweep keeps: the
// rows of its runs, its JSON where at hand, the traces it kept and other
// sweeps to set against it. The same page for report, run --html and
// best --html: each gives its values here, and HtmlReport writes them.
// Knows nothing of the command line; reads no file but the traces it is
// pointed to.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "output/html_report.h"
#include "output/results.h"
#include "output/trace_series.h"

namespace sweep {

// A sweep whose points are compared with those of the report's.
struct OtherSweep {
    std::string name;  // its CSV as the user named it
    std::vector<RunRecord> runs;
};

struct ReportSources {
    std::string name;              // the sweep's CSV as the user named it; empty for a sweep just made
    std::vector<RunRecord> runs;   // every row, each rank's too
    nlohmann::json json;           // the sweep's JSON (run's or best's); null when not at hand
    std::vector<TraceSeries> traces;  // kept traces of measured runs, at most one a point
    std::vector<OtherSweep> others;
    std::vector<std::string> files;  // what the page was made from, for its provenance
    std::string sweepVersion;
    std::string writtenUtc;
};

// The kept traces of rows to draw: of each point (at most kTracedPoints)
// the measured run that succeeded nearest its median, read from folder.
// A trace that is missing or cannot be read is left out, and said in
// *problems, one line each.
constexpr size_t kTracedPoints = 8;
std::vector<TraceSeries> TracesToDraw(const std::vector<RunRecord>& rows, const std::string& folder,
                                      std::vector<std::string>* problems);

// The page's content: the answer, the charts, the table, the verdicts of
// the variants (by file, program and cache, where the sweep has more than
// one) and of each other sweep against this one, the notes and the
// provenance.
ReportContent ReportOf(ReportSources sources);

// The answer in one sentence: best's winner, or "undecided among N"; the
// verdicts of the other sweeps; else the point with the highest median and
// whether its interval sets it apart.
std::string AnswerSentence(const std::vector<PointResult>& results, const nlohmann::json& json,
                           const std::vector<ReportVerdicts>& others);

}  // namespace sweep
