// The frame of the report's page: its head, its one style sheet (light and
// dark by the reader's setting, and paper), and the one small script, which
// sorts the table of points by a column. Nothing in it asks for anything
// outside the page, and its policy forbids the page to.
#include "output/html_report.h"

namespace sweep {

namespace {

// The page may load nothing: not even an image a text somewhere failed to
// escape would be fetched. Its own style and script are inline.
const char kPolicy[] = "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'";

const char kStyle[] = R"(:root{color-scheme:light dark;--fg:#1b1b1b;--bg:#ffffff;--muted:#5a5a5a;--line:#d4d4d4;
--accent:#0b62a4;--panel:#f3f6f9;--noisy:#fff1c2;--unsettled:#fde0de;--failed:#e8e8e8}
@media (prefers-color-scheme:dark){:root{--fg:#e4e4e4;--bg:#15171a;--muted:#a6a6a6;--line:#3b3f45;
--accent:#79b4f5;--panel:#1f2429;--noisy:#4b3f0e;--unsettled:#4f2220;--failed:#2b2b2b}}
*{box-sizing:border-box}
body{margin:0 auto;max-width:1400px;padding:16px;font:15px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif;
color:var(--fg);background:var(--bg)}
h1{font-size:1.35em;margin:.2em 0 .5em;overflow-wrap:anywhere}
h2{font-size:1.15em;margin:1.6em 0 .5em;border-bottom:1px solid var(--line);padding-bottom:.2em}
h3{font-size:1em;margin:1em 0 .4em}
.answer{font-size:1.2em;font-weight:600;margin:0;padding:.6em .9em;border-left:5px solid var(--accent);
background:var(--panel);overflow-wrap:anywhere}
.hint{color:var(--muted);margin:.3em 0 .6em}
figure.chart{margin:1.2em 0}
figure.chart .svg{background:#ffffff;border:1px solid var(--line);border-radius:4px;overflow-x:auto}
figure.chart svg{display:block;max-width:100%;height:auto}
figcaption{color:var(--muted);font-size:.92em;margin-top:.35em}
.scroll{overflow-x:auto;max-width:100%;border:1px solid var(--line);border-radius:4px}
table{border-collapse:collapse;font-size:.9em}
th,td{padding:.3em .45em;border-bottom:1px solid var(--line);text-align:left;vertical-align:top;white-space:nowrap}
thead th{background:var(--panel);position:sticky;top:0}
th.sortable{cursor:pointer}
th[aria-sort=ascending]::after{content:" \25B2"}
th[aria-sort=descending]::after{content:" \25BC"}
.number{text-align:right;font-variant-numeric:tabular-nums}
tr.noisy td{background:var(--noisy)}
tr.unsettled td{background:var(--unsettled)}
tr.failed td{background:var(--failed)}
details summary{cursor:pointer;color:var(--accent)}
table.runs{margin:.3em 0;font-size:.95em}
pre{margin:0;padding:.6em;font-size:12.5px;line-height:1.35}
ul.notes{padding-left:1.2em}
ul.notes li{margin:.25em 0;overflow-wrap:anywhere}
dl{display:grid;grid-template-columns:max-content 1fr;gap:.3em 1em}
dt{font-weight:600}
dd{margin:0;overflow-wrap:anywhere}
code{font-size:.92em}
@media (max-width:600px){body{padding:10px}dl{grid-template-columns:1fr}dd{margin-bottom:.4em}}
@media print{body{max-width:none;padding:0;color:#000;background:#fff}
figure.chart,pre,tr,dl{break-inside:avoid;page-break-inside:avoid}
figure.chart .svg,.scroll{overflow:visible;border:none}
figure.chart svg{max-width:100%}
thead th{position:static}
h2,h3{break-after:avoid;page-break-after:avoid}
table{font-size:7.5pt}th,td{white-space:normal;padding:.15em .3em}
#points-table th:last-child,#points-table td:last-child{display:none}
.answer{border-left-color:#000}}
)";

// Sorts the table of points by the column whose heading is clicked (or
// given Enter), again to reverse; numbers as numbers, sizes by their
// bytes, what is not a number after the numbers.
const char kScript[] = R"((function () {
  var table = document.getElementById("points-table");
  if (!table || !table.tHead) return;
  var heads = table.tHead.rows[0].cells;
  function key(row, column) {
    var cell = row.cells[column];
    var text = cell.getAttribute("data-sort") || cell.textContent;
    var number = parseFloat(text);
    return isNaN(number) ? text : number;
  }
  function sortBy(column) {
    var th = heads[column];
    var up = th.getAttribute("aria-sort") !== "ascending";
    for (var k = 0; k < heads.length; k++) heads[k].removeAttribute("aria-sort");
    th.setAttribute("aria-sort", up ? "ascending" : "descending");
    var body = table.tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var x = key(a, column), y = key(b, column);
      var nx = typeof x === "number", ny = typeof y === "number";
      if (nx !== ny) return nx ? -1 : 1;
      var d = nx ? x - y : String(x).localeCompare(String(y));
      return up ? d : -d;
    });
    rows.forEach(function (row) { body.appendChild(row); });
  }
  for (var i = 0; i + 1 < heads.length; i++) {
    (function (column) {
      var th = heads[column];
      th.classList.add("sortable");
      th.tabIndex = 0;
      th.title = "Sort by this column";
      th.addEventListener("click", function () { sortBy(column); });
      th.addEventListener("keydown", function (e) {
        if (e.key === "Enter" || e.key === " ") { e.preventDefault(); sortBy(column); }
      });
    })(i);
  }
})();
)";

}  // namespace

std::string HtmlPage(const std::string& title, const std::string& body) {
    return std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n") +
           "<meta http-equiv=\"Content-Security-Policy\" content=\"" + kPolicy + "\">\n" +
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n" +
           "<meta name=\"generator\" content=\"zuzuzavev-sweep\">\n<title>" + HtmlText(title) + "</title>\n<style>" +
           kStyle + "</style>\n</head>\n<body>\n" + body + "<script>" + kScript + "</script>\n</body>\n</html>\n";
}

}  // namespace sweep
