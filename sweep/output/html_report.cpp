/*
 * Builds the sweep's whole HTML page as one string. HtmlReport writes the header with the title
 * and the answer, then appends the charts, points, verdicts, notes and provenance sections in that
 * order, and hands the body to HtmlPage for the frame. Each section is a helper that returns its
 * own markup. Outside text reaches the markup only through HtmlText, directly or by way of
 * Element, except the chart SVG, which is inlined as given. The charts, verdicts and notes
 * sections return nothing when empty, so the page simply lacks them, while points and provenance
 * always appear.
 */
#include "output/html_report.h"

#include <cctype>
#include <cstdint>

#include "output/storage_notes.h"
#include "output/svg.h"
#include "output/table.h"
#include "plan/plan.h"

namespace sweep {

namespace {

// Only text is escaped here; attributes are pasted straight after the tag name, so callers pass
// them ready-made with a leading space, as in " class=\"number\"".
std::string Element(const std::string& tag, const std::string& text, const std::string& attributes = std::string()) {
    return "<" + tag + attributes + ">" + HtmlText(text) + "</" + tag + ">";
}

// The chart's document as an element of the page: its XML declaration,
// which HTML does not take inside a body, dropped.
std::string InlineSvg(const std::string& svg) {
    // Cutting at the first "<svg" drops an XML declaration before it; a document without that tag
    // gives an empty figure rather than raw text in the page.
    const size_t start = svg.find("<svg");
    return start == std::string::npos ? std::string() : svg.substr(start);
}

std::string ChartsSection(const std::vector<ReportChart>& charts) {
    if (charts.empty()) return std::string();
    std::string html = "<section id=\"charts\"><h2>Charts</h2>\n";
    for (const ReportChart& chart : charts) {
        html += "<figure class=\"chart\"><div class=\"svg\">" + InlineSvg(chart.svg) + "</div>" +
                Element("figcaption", chart.caption) + "</figure>\n";
    }
    return html + "</section>\n";
}

// What a column's cells sort by where their text alone would sort wrong:
// sizes by their bytes.
std::string SortValue(const std::string& column, const Point& point) {
    if (column == "file") return std::to_string(point.fileSize);
    if (column == "page") return std::to_string(point.pageSize);
    return std::string();
}

// Zero or negative prints "-", so a percentile that was never filled in does not show as 0.0.
std::string Optional(double value, const char* format) { return value > 0 ? Format(format, value) : "-"; }

// The runs of a point, each on a line of its own, opened on request.
std::string RunsDetails(const PointResult& result) {
    std::string rows;
    for (const RunRecord& run : result.runs) {
        std::string what = run.warmup ? "warm-up" : "run " + std::to_string(run.run);
        std::string cells = Element("td", std::to_string(run.round)) + Element("td", what);
        if (run.ok) {
            // A run that succeeded fills five cells. A failed run fills the same five with one
            // cell of colspan 5, so each row keeps the seven columns of the header: round, run,
            // then five more.
            cells += Element("td", Format("%.1f", run.mbPerS)) + Element("td", Format("%.0f", RequestsPerSecond(run))) +
                     Element("td", run.latency.measured ? Optional(run.latency.p50Us, "%.1f") : "-") +
                     Element("td", run.latency.measured ? Optional(run.latency.p99Us, "%.1f") : "-") +
                     Element("td", run.startedUtc);
        } else {
            cells += "<td colspan=\"5\">" + HtmlText("failed: " + run.error) + "</td>";
        }
        rows += "<tr>" + cells + "</tr>";
    }
    const size_t count = result.runs.size();
    // One run reads "1 run"; any other count, zero included, reads "N runs".
    return "<details><summary>" + std::to_string(count) + (count == 1 ? " run" : " runs") +
           "</summary><table class=\"runs\"><tr><th>round</th><th>run</th><th>MB/s</th><th>IOPS</th><th>p50 us</th>"
           "<th>p99 us</th><th>started (UTC)</th></tr>" +
           rows + "</table></details>";
}

std::string PointsSection(const ReportContent& content) {
    const ResultsCells cells = ResultsTableCells(content.results, content.untilCi, content.maxCv);
    std::string html =
        "<section id=\"points\"><h2>Points</h2>\n"
        "<p class=\"hint\">Medians of the measured runs; the interval is the median's. Noisy and unsettled points "
        "are marked; a column's heading sorts the table, and a narrow screen scrolls it sideways.</p>\n<div class=\"scroll\"><table id=\"points-table\">"
        "<thead><tr>";
    for (size_t c = 0; c < cells.header.size(); ++c) {
        html += Element("th", cells.header[c], cells.numeric[c] ? " class=\"number\"" : "");
    }
    html += "<th>runs of the point</th></tr></thead>\n<tbody>\n";
    for (size_t r = 0; r < cells.rows.size(); ++r) {
        const PointResult& result = content.results[r];
        const std::string status = PointStatusKey(result);
        // The status key becomes a class on the row and sits inside an attribute, hence the
        // escape.
        html += "<tr class=\"point " + HtmlText(status) + "\">";
        // Stops at the shorter of the row and the header, so a row with extra cells never reads
        // numeric[c] past its end.
        for (size_t c = 0; c < cells.rows[r].size() && c < cells.header.size(); ++c) {
            std::string attributes = cells.numeric[c] ? " class=\"number\"" : "";
            const std::string sortBy = SortValue(cells.header[c], result.point);
            if (!sortBy.empty()) attributes += Attribute("data-sort", sortBy);
            html += Element("td", cells.rows[r][c], attributes);
        }
        html += "<td>" + RunsDetails(result) + "</td></tr>\n";
    }
    return html + "</tbody></table></div>\n</section>\n";
}

std::string VerdictsSection(const std::vector<ReportVerdicts>& verdicts) {
    if (verdicts.empty()) return std::string();
    std::string html = "<section id=\"verdicts\"><h2>Verdicts</h2>\n";
    for (const ReportVerdicts& v : verdicts) {
        html += Element("h3", v.heading) + "\n<div class=\"scroll\">" +
                Element("pre", ComparisonText(v.comparison, v.nameA, v.nameB)) + "</div>\n";
    }
    return html + "</section>\n";
}

std::string NotesSection(const std::vector<std::string>& notes) {
    if (notes.empty()) return std::string();
    std::string html = "<section id=\"notes\"><h2>Notes</h2>\n<ul class=\"notes\">\n";
    for (const std::string& note : notes) html += Element("li", note) + "\n";
    return html + "</ul>\n</section>\n";
}

// "a, b", or "not recorded".
std::string ListedOrNone(const std::vector<std::string>& texts) {
    std::string joined;
    // Empty entries become "?" and an empty list becomes "not recorded", so {"a", ""} gives "a,
    // ?".
    for (const std::string& text : texts) joined += (joined.empty() ? "" : ", ") + (text.empty() ? "?" : text);
    return joined.empty() ? "not recorded" : joined;
}

// The command line as a shell would take it back: words with anything but
// plain characters in single quotes.
std::string ShellWords(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        // An empty word counts as not plain, so it is quoted as '' and stays an argument.
        bool plain = !word.empty();
        for (char c : word) {
            // Plain means ASCII letters and digits plus the listed punctuation. The cast to
            // unsigned char keeps isalnum defined for bytes above 127.
            plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || std::string("-_./=:,+%@").find(c) != std::string::npos);
        }
        std::string quoted = word;
        if (!plain) {
            quoted = "'";
            // A single quote closes the quoting, adds an escaped quote and reopens, so it's
            // becomes 'it'\''s'.
            for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            quoted += "'";
        }
        line += (line.empty() ? "" : " ") + quoted;
    }
    return line;
}

std::string ProvenanceSection(const ReportProvenance& p) {
    std::string rows;
    // The value is escaped either way; code only wraps it in a code element.
    auto row = [&rows](const std::string& name, const std::string& value, bool code = false) {
        rows += Element("dt", name) + "<dd>" + (code ? Element("code", value) : HtmlText(value)) + "</dd>\n";
    };
    row("zuzuzavev-sweep", p.sweepVersion);
    // Only known values get code formatting; "not recorded" stays plain text.
    row("program", p.program.empty() ? "not recorded" : p.program, !p.program.empty());
    row("command line", p.commandLine.empty() ? "not recorded" : ShellWords(p.commandLine), !p.commandLine.empty());
    row("seed", p.seed.empty() ? "not recorded" : p.seed);
    row("machine", ListedOrNone(p.hosts) + " (" + ListedOrNone(p.oses) + ")");
    row("file system", ListedOrNone(p.filesystems));
    // The last start is shown only when the first one is known.
    row("runs made", p.firstUtc.empty() ? "not recorded" : p.firstUtc + " to " + p.lastUtc + " (UTC)");
    row("page written", p.writtenUtc + " (UTC)");
    // With no sources the row is left out, because the page was made by the sweep itself.
    if (!p.sources.empty()) row("made from", ListedOrNone(p.sources), true);
    if (!p.repeat.empty()) {
        rows += "<dt>to repeat it</dt><dd>" + Element("code", ShellWords(p.repeat)) +
                HtmlText(" (the same command line with the seed, for the same order of runs; its outputs must not "
                         "exist yet, or give the CSV --resume to continue it)") +
                "</dd>\n";
    }
    return "<section id=\"provenance\"><h2>How these runs were made</h2>\n<dl>\n" + rows + "</dl>\n</section>\n";
}

}  // namespace

std::string HtmlText(const std::string& text) { return XmlText(text); }

std::string HtmlReport(const ReportContent& content) {
    // The title appears both in the h1 and in the title handed to HtmlPage.
    std::string body = "<header>" + Element("h1", "zuzuzavev-sweep: " + content.title) + "\n" +
                       Element("p", content.answer, " id=\"answer\" class=\"answer\"") + "</header>\n<main>\n";
    body += ChartsSection(content.charts);
    body += PointsSection(content);
    body += VerdictsSection(content.verdicts);
    body += NotesSection(content.notes);
    body += ProvenanceSection(content.provenance);
    body += "</main>\n";
    return HtmlPage("zuzuzavev-sweep: " + content.title, body);
}

}  // namespace sweep
