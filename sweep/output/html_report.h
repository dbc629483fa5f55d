// One sweep as one HTML page to share: the answer in a sentence, the
// charts, the table of points, the verdicts, the notes and where and how
// the runs were made, in a single file that asks nothing of the network
// (no script, font, style or image from elsewhere; the charts inline SVG)
// and reads whole without its little script. The page is given every value
// it shows: it knows nothing of the command line, of files or of how the
// values were found. Every text from outside is escaped here.
#pragma once

#include <string>
#include <vector>

#include "output/comparison.h"
#include "output/results.h"

namespace sweep {

// A chart as the chart code drew it.
struct ReportChart {
    std::string caption;  // what it shows and how to read it, in a sentence
    std::string svg;      // the SVG document (an XML declaration before it is dropped)
};

// The verdicts of one comparison, under a heading.
struct ReportVerdicts {
    std::string heading;  // "By file", "b.csv against a.csv"
    Comparison comparison;
    std::string nameA;  // what the sides are called: the baseline's value, or the files
    std::string nameB;
};

// Where, when and how the runs were made, and how to make them again.
struct ReportProvenance {
    std::string sweepVersion;   // of the zuzuzavev-sweep that wrote the page
    std::string program;        // the program the sweep ran; empty: not known
    std::vector<std::string> commandLine;  // the sweep's own; empty: not known
    std::string seed;           // of the shuffled order; empty: not known
    std::vector<std::string> hosts;
    std::vector<std::string> oses;
    std::vector<std::string> filesystems;
    std::string firstUtc;  // the runs' first and last start
    std::string lastUtc;
    std::string writtenUtc;             // when the page was written
    std::vector<std::string> sources;   // the files the page was made from (none: the sweep itself)
    std::vector<std::string> repeat;    // the words of a command that makes the sweep again; empty: not known
};

struct ReportContent {
    std::string title;   // "random-read, 4k..64k, cold, 256 MiB"
    std::string answer;  // one sentence
    std::vector<ReportChart> charts;
    std::vector<PointResult> results;  // judged: noisy and unsettled set
    double untilCi = 0;                // as the sweep judged them
    double maxCv = 0;
    std::vector<ReportVerdicts> verdicts;
    std::vector<std::string> notes;  // the lines the console printed under the table
    ReportProvenance provenance;
};

// The page, whole.
std::string HtmlReport(const ReportContent& content);

// The page's frame: the head with its one style sheet, then body; after it
// the script that sorts the table. html_page.cpp.
std::string HtmlPage(const std::string& title, const std::string& body);

// text made safe for HTML text and attribute values (the one escape of the
// SVG code: markup characters as entities, what is not UTF-8 as "?").
std::string HtmlText(const std::string& text);

}  // namespace sweep
