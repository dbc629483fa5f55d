// The chart, read back with an XML parser: well-formed, one point and one
// whisker per measured point, one cell per measured point of a heat map,
// blank cells where nothing was measured, the fastest cell outlined, and
// the text that says what was measured; the log axis, the workloads'
// colours, the gaps, hollow points, the heat maps' one scale and best's
// marks; and each kind of chart rendered to a picture that is not blank.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "output/chart.h"
#include "output/chart_parts.h"
#include "output/results.h"

namespace {

using sweep::RunRecord;

RunRecord MakeRun(const std::string& workload, int64_t pageSize, int64_t pages, double mbPerS, bool ok = true,
              bool warmup = false) {
    RunRecord run;
    run.startedUtc = "2026-12-11T15:19:27Z";
    run.host = "vm";
    run.os = "Linux 6.1 x86_64";
    run.filesystem = "ext4";
    run.file = "t.dat";
    run.point = {workload, pageSize, pages, int64_t{64} << 20, pages > 0 ? "none" : "cold"};
    run.warmup = warmup;
    run.ok = ok;
    run.mbPerS = ok ? mbPerS : 0;
    run.elapsedS = ok ? 64 / mbPerS : 0;
    if (!ok) run.error = "ERROR: An error was detected";
    return run;
}

// Three measured runs around median, and a warm-up far off that must not count.
void AddPoint(std::vector<RunRecord>* runs, const std::string& workload, int64_t pageSize, int64_t pages,
              double median) {
    runs->push_back(MakeRun(workload, pageSize, pages, median * 10, true, true));
    for (double factor : {0.9, 1.0, 1.2}) runs->push_back(MakeRun(workload, pageSize, pages, median * factor));
}

// Every element of the document with its class attribute.
struct Parsed {
    tinyxml2::XMLDocument document;
    std::multimap<std::string, const tinyxml2::XMLElement*> byClass;
    std::string text;      // all character data, for what the picture says
    std::string footnote;  // its lines joined
};

void Collect(const tinyxml2::XMLElement* element, Parsed* parsed) {
    if (const char* classes = element->Attribute("class")) {
        parsed->byClass.insert({classes, element});
        if (std::string(classes) == "footnote") parsed->footnote += std::string(element->GetText()) + " ";
    }
    if (element->GetText() != nullptr) parsed->text += std::string(element->GetText()) + "\n";
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        Collect(child, parsed);
    }
}

void Parse(const std::string& svg, Parsed* parsed) {
    ASSERT_EQ(parsed->document.Parse(svg.c_str(), svg.size()), tinyxml2::XML_SUCCESS)
        << parsed->document.ErrorStr() << "\n"
        << svg;
    const tinyxml2::XMLElement* root = parsed->document.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Name(), "svg");
    EXPECT_STREQ(root->Attribute("xmlns"), "http://www.w3.org/2000/svg");
    Collect(root, parsed);
}

size_t Count(const Parsed& parsed, const std::string& classes) { return parsed.byClass.count(classes); }

// The element of a class at a page size and count, or nullptr.
const tinyxml2::XMLElement* At(const Parsed& parsed, const std::string& classes, int64_t pageSize, int64_t pages) {
    const auto range = parsed.byClass.equal_range(classes);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->Int64Attribute("data-page-size") == pageSize && it->second->Int64Attribute("data-pages") == pages) {
            return it->second;
        }
    }
    return nullptr;
}

TEST(SweepChart, LinesHaveAPointAndAWhiskerPerMeasuredPoint) {
    std::vector<RunRecord> runs;
    for (int64_t size : {4096, 8192, 65536}) AddPoint(&runs, "read", size, 0, static_cast<double>(size) / 100);
    AddPoint(&runs, "random-read", 8192, 0, 20);
    // A point whose every run failed has nothing to draw.
    runs.push_back(MakeRun("read", 16384, 0, 0, false));
    // A page size no axis can place (a CSV edited by hand) is left out.
    runs.push_back(MakeRun("read", 0, 0, 100));
    Parsed parsed;
    Parse(sweep::ChartSvg(runs), &parsed);
    EXPECT_EQ(Count(parsed, "series"), 2u);
    EXPECT_EQ(Count(parsed, "point"), 4u);
    EXPECT_EQ(Count(parsed, "whisker"), 4u);
    // read's line stops at the failed 16k: 64k stands alone, and
    // random-read's one point has no line.
    EXPECT_EQ(Count(parsed, "line"), 1u);
    EXPECT_EQ(Count(parsed, "cell") + Count(parsed, "blank") + Count(parsed, "best"), 0u);
    EXPECT_EQ(At(parsed, "point", 16384, 0), nullptr);
    // The median, not the warm-up, decides the height: the faster point is higher.
    const tinyxml2::XMLElement* slow = At(parsed, "point", 4096, 0);
    const tinyxml2::XMLElement* fast = At(parsed, "point", 65536, 0);
    ASSERT_TRUE(slow != nullptr && fast != nullptr);
    EXPECT_GT(slow->DoubleAttribute("cy"), fast->DoubleAttribute("cy"));
    EXPECT_LT(slow->DoubleAttribute("cx"), fast->DoubleAttribute("cx"));
    EXPECT_NE(std::string(fast->FirstChildElement("title")->GetText()).find("median 655 MB/s, min 590, max 786, 3 runs"),
              std::string::npos);
    // Page sizes on a log2 axis: 4k to 8k is as wide as 8k to 16k.
    const double x4 = slow->DoubleAttribute("cx");
    const double x8 = At(parsed, "point", 8192, 0)->DoubleAttribute("cx");
    const double x64 = fast->DoubleAttribute("cx");
    EXPECT_NEAR((x64 - x8) / (x8 - x4), 3.0, 0.1);
}

TEST(SweepChart, HeatMapOfScatterWithManyPageCounts) {
    std::vector<RunRecord> runs;
    const std::vector<int64_t> sizes = {4096, 8192, 16384};
    const std::vector<int64_t> counts = {1, 2, 4, 8, 16};
    for (int64_t size : sizes) {
        for (int64_t pages : counts) {
            if (size == 16384 && pages == 16) continue;  // left out of the plan
            if (size == 8192 && pages == 16) {
                runs.push_back(MakeRun("scatter", size, pages, 0, false));  // failed
                continue;
            }
            // Fastest at 8k x 8.
            const double median = size == 8192 && pages == 8 ? 900 : static_cast<double>(size / 1024 + pages) * 10;
            AddPoint(&runs, "scatter", size, pages, median);
        }
    }
    Parsed parsed;
    Parse(sweep::ChartSvg(runs), &parsed);
    EXPECT_EQ(Count(parsed, "heatmap"), 1u);
    EXPECT_EQ(Count(parsed, "cell"), 13u);
    EXPECT_EQ(Count(parsed, "blank"), 2u);
    // Five page counts are too many for lines: the heat map alone shows them.
    EXPECT_EQ(Count(parsed, "point"), 0u);
    EXPECT_EQ(Count(parsed, "whisker"), 0u);

    ASSERT_EQ(Count(parsed, "best"), 1u);
    const tinyxml2::XMLElement* best = parsed.byClass.find("best")->second;
    EXPECT_EQ(best->Int64Attribute("data-page-size"), 8192);
    EXPECT_EQ(best->Int64Attribute("data-pages"), 8);
    const tinyxml2::XMLElement* bestCell = At(parsed, "cell", 8192, 8);
    ASSERT_NE(bestCell, nullptr);
    const tinyxml2::XMLElement* bestRect = bestCell->FirstChildElement("rect");
    EXPECT_NEAR(best->DoubleAttribute("x"), bestRect->DoubleAttribute("x") + 1.5, 0.01);
    EXPECT_NEAR(best->DoubleAttribute("y"), bestRect->DoubleAttribute("y") + 1.5, 0.01);
    EXPECT_STREQ(bestCell->FirstChildElement("text")->GetText(), "900");
    // The slowest cell gets the first colour of the scale, the fastest the last.
    EXPECT_STREQ(bestRect->Attribute("fill"), "#fde725");
    EXPECT_STREQ(At(parsed, "cell", 4096, 1)->FirstChildElement("rect")->Attribute("fill"), "#440154");

    // Blank: no colour and no value, for the point left out and the failed one.
    for (int64_t size : {16384, 8192}) {
        const tinyxml2::XMLElement* blank = At(parsed, "blank", size, 16);
        ASSERT_NE(blank, nullptr) << size;
        EXPECT_EQ(blank->Attribute("fill"), nullptr);
        EXPECT_EQ(At(parsed, "cell", size, 16), nullptr);
    }
    EXPECT_NE(parsed.text.find("outlined, the fastest: 8k x 8 pages"), std::string::npos) << parsed.text;
}

// A heat map claims only what the runs show: a noisy cell is drawn hollow
// (and the heading says what hollow means), and the fastest cell is
// outlined only where its interval stands above every other cell's.
TEST(SweepChart, HeatMapCellsShowWhatTheRunsCanTell) {
    const struct {
        const char* what;
        double fastest;  // the median of 8k x 8; the next best, 16k x 16, is 320
        bool noisy;      // 8k x 8 noisy
        size_t outlined;
        const char* says;
    } cases[] = {
        {"set apart", 900, false, 1, "outlined, the fastest: 8k x 8 pages"},
        {"overlapping", 340, false, 0, "none outlined: the fastest, 8k x 8 pages, is not told apart from 16k x 16 pages"},
        {"noisy", 900, true, 0, "none outlined: the fastest, 8k x 8 pages, is not sure; hollow, noisy or unsettled"},
    };
    for (const auto& c : cases) {
        std::vector<RunRecord> runs;
        for (int64_t size : {4096, 8192, 16384}) {
            for (int64_t pages : {1, 2, 4, 8, 16}) {
                const bool top = size == 8192 && pages == 8;
                AddPoint(&runs, "scatter", size, pages, top ? c.fastest : static_cast<double>(size / 1024 + pages) * 10);
            }
        }
        sweep::ChartStyle style;
        if (c.noisy) style.noisy.push_back({"scatter", 8192, 8, int64_t{64} << 20, "none"});
        Parsed parsed;
        Parse(sweep::ChartSvg(runs, style), &parsed);
        EXPECT_EQ(Count(parsed, "best"), c.outlined) << c.what;
        EXPECT_EQ(Count(parsed, "hollow"), c.noisy ? 1u : 0u) << c.what;
        EXPECT_NE(parsed.text.find(c.says), std::string::npos) << c.what << ": " << parsed.text;
        if (c.noisy) {
            const tinyxml2::XMLElement* hollow = parsed.byClass.find("hollow")->second;
            const tinyxml2::XMLElement* rect = At(parsed, "cell", 8192, 8)->FirstChildElement("rect");
            EXPECT_GT(hollow->DoubleAttribute("x"), rect->DoubleAttribute("x")) << "a rim of the cell's colour";
            EXPECT_NE(parsed.footnote.find("hollow cells are noisy or unsettled"), std::string::npos) << parsed.footnote;
        }
    }
}

TEST(SweepChart, FewPageCountsGetLinesAndAHeatMap) {
    std::vector<RunRecord> runs;
    for (int64_t size : {4096, 8192}) {
        for (int64_t pages : {16, 64}) AddPoint(&runs, "gather", size, pages, static_cast<double>(size / 64 + pages));
    }
    AddPoint(&runs, "scatter", 8192, 16, 50);  // one page count: a line only
    Parsed parsed;
    Parse(sweep::ChartSvg(runs), &parsed);
    EXPECT_EQ(Count(parsed, "series"), 3u);
    EXPECT_EQ(Count(parsed, "point"), 5u);
    EXPECT_EQ(Count(parsed, "heatmap"), 1u);
    EXPECT_EQ(Count(parsed, "cell"), 4u);
    EXPECT_EQ(Count(parsed, "blank"), 0u);
    EXPECT_EQ(Count(parsed, "best"), 1u);
    for (const char* label : {"gather, 16 pages", "gather, 64 pages", "scatter, 16 pages"}) {
        EXPECT_NE(parsed.text.find(label), std::string::npos) << label;
    }
}

// A grid of more page sizes by page counts than a picture can show (a CSV
// of them by the thousand would draw gigabytes): the map is left out, and
// the note says so; a smaller one beside it is drawn.
TEST(SweepChart, AHeatMapOfTooManyCellsIsLeftOutAndSaidSo) {
    std::vector<RunRecord> runs;
    for (int64_t size = 512; size <= 512 * 40; size += 512) {
        for (int64_t pages = 1; pages <= 30; ++pages) runs.push_back(MakeRun("scatter", size, pages, 100));
    }
    for (int64_t size : {4096, 8192}) {
        for (int64_t pages : {16, 64}) AddPoint(&runs, "gather", size, pages, 100);
    }
    Parsed parsed;
    const std::string svg = sweep::ChartSvg(runs);
    Parse(svg, &parsed);
    EXPECT_EQ(Count(parsed, "heatmap"), 1u);
    EXPECT_EQ(Count(parsed, "cell"), 4u);
    for (const char* said : {"Left out: the heat map of scatter,", "more than 1024 page sizes by", "more than a picture"}) {
        EXPECT_NE(svg.find(said), std::string::npos) << said;
    }
    EXPECT_LT(svg.size(), size_t{1} << 20);
}

TEST(SweepChart, TitleAndFootnoteSayWhatWasMeasured) {
    std::vector<RunRecord> runs;
    AddPoint(&runs, "read", 8192, 0, 100);
    AddPoint(&runs, "read", 65536, 0, 200);
    runs.back().startedUtc = "2026-12-11T16:02:00Z";
    runs.push_back(MakeRun("read", 65536, 0, 210));  // a fourth run: 3 to 4 runs
    runs.back().host = "box <2> & \"friends\"";
    runs.back().filesystem = "xfs";
    runs.back().point.fileSize = int64_t{1} << 30;
    Parsed parsed;
    Parse(sweep::ChartSvg(runs), &parsed);
    const std::string text = parsed.text + parsed.footnote;
    for (const char* expected :
         {"zuzuzavev throughput on vm, box <2> & \"friends\" (ext4, xfs), file size 64m, 1g",
          "1 to 3 measured runs per point, 2026-12-11; Linux 6.1 x86_64", "1 MB = 1,048,576 bytes", "1 to 3 measured runs", "(warm-ups not counted)",
          "runs from 2026-12-11 15:19 to 2026-12-11 16:02 UTC", "whisker spans the slowest to the fastest run"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    // Several file sizes: each its own line.
    EXPECT_NE(text.find("read, cold, file 1g"), std::string::npos) << text;
}

TEST(SweepChart, NothingToDrawIsStillAPicture) {
    for (const std::vector<RunRecord>& runs : {std::vector<RunRecord>{}, std::vector<RunRecord>{MakeRun("read", 4096, 0, 0, false)}}) {
        Parsed parsed;
        Parse(sweep::ChartSvg(runs), &parsed);
        EXPECT_EQ(Count(parsed, "point"), 0u);
        EXPECT_NE(parsed.text.find(runs.empty() ? "No runs to draw." : "No measured run succeeded"), std::string::npos)
            << parsed.text;
    }
}

// A value that is no finite number cannot come from a CSV (its reader
// bounds them), but one from elsewhere is left out of the picture rather
// than crashing it: the axes stay finite whatever their ends are given.
TEST(SweepChart, ValuesThatAreNoFiniteNumbersAreLeftOut) {
    const double huge = std::numeric_limits<double>::max();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double top : {inf, -inf, nan, huge, 0.0, -1.0, 1e300}) {
        const std::vector<double> ticks = sweep::LinearTicks(top);
        ASSERT_GE(ticks.size(), 2u) << top;
        for (double tick : ticks) EXPECT_TRUE(std::isfinite(tick)) << top;
    }
    for (const auto& [low, high] : std::vector<std::pair<double, double>>{
             {0.0, inf}, {nan, nan}, {-1.0, 10.0}, {1e-320, huge}, {10.0, 1.0}, {std::numeric_limits<double>::min(), 1}}) {
        const std::vector<double> ticks = sweep::LogTicks(low, high);
        ASSERT_FALSE(ticks.empty()) << low << " " << high;
        for (double tick : ticks) EXPECT_TRUE(std::isfinite(tick) && tick > 0) << low << " " << high;
    }
    for (double value : {inf, nan, huge}) {
        std::vector<RunRecord> runs;
        AddPoint(&runs, "read", 4096, 0, 100);
        AddPoint(&runs, "scatter", 4096, 1, 100);
        AddPoint(&runs, "scatter", 4096, 2, 100);
        for (const char* workload : {"read", "scatter"}) {
            for (int i = 0; i < 3; ++i) runs.push_back(MakeRun(workload, 8192, std::string(workload) == "read" ? 0 : 2, value));
        }
        for (const sweep::YScale scale : {sweep::YScale::Auto, sweep::YScale::Log, sweep::YScale::Linear}) {
            sweep::ChartStyle style;
            style.yScale = scale;
            const std::string svg = sweep::ChartSvg(runs, style);
            Parsed parsed;
            Parse(svg, &parsed);
            EXPECT_FALSE(std::regex_search(svg, std::regex("\\b(inf|nan)\\b", std::regex::icase))) << value;
            // The largest double is a finite number, drawn far off the
            // chart; infinity and NaN leave their two points out.
            EXPECT_EQ(Count(parsed, "point"), std::isfinite(value) ? 5u : 3u) << value;
        }
    }
}

TEST(SweepChart, XmlTextEscapesMarkupAndReplacesWhatXmlCannotHold) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain 8k", "plain 8k"},
        {"<a & 'b' \"c\">", "&lt;a &amp; &apos;b&apos; &quot;c&quot;&gt;"},
        {"x\x01y\tz", "x?y\tz"},
        {"caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x98\x80"},  // UTF-8 stays
        {"bad \xff\xfe end", "bad ?? end"},
        {"cut \xe2\x80", "cut ??"},
        {"overlong \xc0\xaf", "overlong ??"},
        {"surrogate \xed\xa0\x80", "surrogate ???"},
    };
    for (const auto& c : cases) EXPECT_EQ(sweep::XmlText(c.in), c.out) << c.in;
    // Whatever the bytes, the picture parses.
    std::vector<RunRecord> runs;
    AddPoint(&runs, "read", 8192, 0, 100);
    runs[1].host = std::string("h\xff\x02<", 4);
    Parsed parsed;
    Parse(sweep::ChartSvg(runs), &parsed);
}

// The y of a marker: a circle's centre, or the centre other shapes keep.
double MarkerY(const tinyxml2::XMLElement* marker) {
    return marker->Attribute("cy") != nullptr ? marker->DoubleAttribute("cy") : marker->DoubleAttribute("data-y");
}

const tinyxml2::XMLElement* SeriesOf(const Parsed& parsed, const std::string& label) {
    const auto range = parsed.byClass.equal_range("series");
    for (auto it = range.first; it != range.second; ++it) {
        if (label == it->second->Attribute("data-label")) return it->second;
    }
    return nullptr;
}

TEST(SweepChart, LogAxisWhenTheValuesSpanMoreThanTenTimes) {
    const struct {
        double slow;
        double fast;
        sweep::YScale asked;
        const char* scale;
    } cases[] = {
        {20, 2000, sweep::YScale::Auto, "log"},      {400, 2000, sweep::YScale::Auto, "linear"},
        {400, 2000, sweep::YScale::Log, "log"},      {20, 2000, sweep::YScale::Linear, "linear"},
    };
    for (const auto& c : cases) {
        std::vector<RunRecord> runs;
        AddPoint(&runs, "read", 4096, 0, c.slow);
        AddPoint(&runs, "read", 8192, 0, std::sqrt(c.slow * c.fast));
        AddPoint(&runs, "read", 16384, 0, c.fast);
        sweep::ChartStyle style;
        style.yScale = c.asked;
        Parsed parsed;
        Parse(sweep::ChartSvg(runs, style), &parsed);
        ASSERT_EQ(Count(parsed, "axes"), 1u);
        const std::string scale = parsed.byClass.find("axes")->second->Attribute("data-scale");
        EXPECT_EQ(scale, c.scale) << c.slow << " " << c.fast;
        if (scale != "log") continue;
        // Ticks at 1, 2 or 5 times a power of ten.
        const auto ticks = parsed.byClass.equal_range("tick");
        for (auto it = ticks.first; it != ticks.second; ++it) {
            double tick = std::atof(it->second->GetText());
            while (tick >= 10) tick /= 10;
            EXPECT_TRUE(tick == 1 || tick == 2 || tick == 5) << it->second->GetText();
        }
        // The geometric mean lies halfway: equal ratios, equal distances.
        const double y4 = MarkerY(At(parsed, "point", 4096, 0));
        const double y8 = MarkerY(At(parsed, "point", 8192, 0));
        const double y16 = MarkerY(At(parsed, "point", 16384, 0));
        EXPECT_NEAR(y4 - y8, y8 - y16, 0.2);
    }
}

TEST(SweepChart, AWorkloadHasOneColourInEveryChartAndItsVariantsOtherLines) {
    std::vector<RunRecord> first;
    AddPoint(&first, "read", 4096, 0, 100);
    AddPoint(&first, "write", 4096, 0, 50);
    std::vector<RunRecord> second;
    for (const char* workload : {"random-read", "write", "read-unbuffered", "read"}) AddPoint(&second, workload, 4096, 0, 80);
    RunRecord warm = MakeRun("read", 8192, 0, 90);
    warm.point.cache = "warm";
    second.push_back(warm);
    Parsed a;
    Parse(sweep::ChartSvg(first), &a);
    Parsed b;
    Parse(sweep::ChartSvg(second), &b);
    for (const char* label : {"read, cold", "write, cold"}) {
        ASSERT_TRUE(SeriesOf(a, label) != nullptr && SeriesOf(b, label) != nullptr) << label;
        EXPECT_STREQ(SeriesOf(a, label)->Attribute("stroke"), SeriesOf(b, label)->Attribute("stroke")) << label;
    }
    std::set<std::string> colours;
    for (const char* label : {"random-read, cold", "write, cold", "read-unbuffered, cold", "read, cold"}) {
        colours.insert(SeriesOf(b, label)->Attribute("stroke"));
    }
    EXPECT_EQ(colours.size(), 4u);
    // The warm read is read's colour, told apart by its marker.
    EXPECT_STREQ(SeriesOf(b, "read, warm")->Attribute("stroke"), SeriesOf(b, "read, cold")->Attribute("stroke"));
    EXPECT_STREQ(At(b, "point", 4096, 0)->Name(), "circle");
    EXPECT_STREQ(At(b, "point", 8192, 0)->Name(), "path");
}

TEST(SweepChart, TheLineBreaksWhereAPageSizeWasNotMeasured) {
    const struct {
        std::vector<int64_t> sizes;
        size_t segments;
    } cases[] = {
        {{4096, 8192, 16384}, 1},
        {{4096, 8192, 32768}, 2},           // 16k missing
        {{4096, 16384, 32768, 131072}, 3},  // 8k and 64k missing
    };
    for (const auto& c : cases) {
        std::vector<RunRecord> runs;
        for (int64_t size : c.sizes) AddPoint(&runs, "read", size, 0, 100);
        Parsed parsed;
        Parse(sweep::ChartSvg(runs), &parsed);
        const std::string d = Count(parsed, "line") == 1 ? parsed.byClass.find("line")->second->Attribute("d") : "";
        size_t moves = 0;
        for (char letter : d) moves += letter == 'M' ? 1 : 0;
        EXPECT_EQ(moves, c.segments) << d;
    }
}

TEST(SweepChart, UnsettledAndNoisyPointsAreHollowAndTheLegendSaysSo) {
    std::vector<RunRecord> runs;
    for (int64_t size : {4096, 8192, 16384}) AddPoint(&runs, "read", size, 0, 100);
    sweep::ChartStyle style;
    style.unsettled.push_back(runs[0].point);
    style.noisy.push_back(runs.back().point);
    Parsed parsed;
    Parse(sweep::ChartSvg(runs, style), &parsed);
    EXPECT_STREQ(At(parsed, "point", 4096, 0)->Attribute("fill"), "#ffffff");
    EXPECT_EQ(At(parsed, "point", 8192, 0)->Attribute("fill"), nullptr);  // the series' colour
    EXPECT_STREQ(At(parsed, "point", 16384, 0)->Attribute("fill"), "#ffffff");
    EXPECT_NE(std::string(At(parsed, "point", 4096, 0)->FirstChildElement("title")->GetText()).find("unsettled"),
              std::string::npos);
    EXPECT_EQ(Count(parsed, "legend-hollow"), 1u);
    EXPECT_NE(parsed.text.find("hollow: unsettled or noisy"), std::string::npos);
    // Without such points, no such legend entry.
    Parsed plain;
    Parse(sweep::ChartSvg(runs), &plain);
    EXPECT_EQ(Count(plain, "legend-hollow"), 0u);
}

// Scatter and gather on a grid of 2 x 2: scatter at 100..400, gather at 100..200.
std::vector<RunRecord> TwoMaps(bool differentRuns) {
    std::vector<RunRecord> runs;
    for (const char* workload : {"scatter", "gather"}) {
        for (int64_t size : {4096, 8192}) {
            for (int64_t pages : {2, 4}) {
                const double byPages = std::string(workload) == "scatter" ? static_cast<double>(pages / 2) : 1;
                AddPoint(&runs, workload, size, pages, 100 * static_cast<double>(size / 4096) * byPages);
            }
        }
    }
    if (differentRuns) runs.push_back(MakeRun("gather", 4096, 2, 100));
    return runs;
}

std::string CellFill(const Parsed& parsed, const std::string& workload, int64_t size, int64_t pages) {
    const auto maps = parsed.byClass.equal_range("heatmap");
    for (auto it = maps.first; it != maps.second; ++it) {
        if (workload != it->second->Attribute("data-label")) continue;
        for (const tinyxml2::XMLElement* cell = it->second->FirstChildElement("g"); cell != nullptr;
             cell = cell->NextSiblingElement("g")) {
            if (cell->Int64Attribute("data-page-size") == size && cell->Int64Attribute("data-pages") == pages) {
                return cell->FirstChildElement("rect")->Attribute("fill");
            }
        }
    }
    return "";
}

TEST(SweepChart, HeatMapsOfOneFigureShareOneScale) {
    Parsed parsed;
    Parse(sweep::ChartSvg(TwoMaps(false)), &parsed);
    ASSERT_EQ(Count(parsed, "heatmap"), 2u);
    EXPECT_EQ(Count(parsed, "scale"), 1u);
    // 100 MB/s in both maps: the same colour; gather's fastest (200) is not
    // the top of the scale, which scatter's 400 holds.
    EXPECT_EQ(CellFill(parsed, "scatter", 4096, 2), "#440154");
    EXPECT_EQ(CellFill(parsed, "gather", 4096, 2), "#440154");
    EXPECT_EQ(CellFill(parsed, "gather", 8192, 2), CellFill(parsed, "scatter", 4096, 4));
    EXPECT_EQ(CellFill(parsed, "scatter", 8192, 4), "#fde725");
    EXPECT_NE(CellFill(parsed, "gather", 8192, 4), "#fde725");
    EXPECT_NE(parsed.text.find("one scale for every map"), std::string::npos);
    // Every cell has three runs: no cell says so.
    EXPECT_EQ(Count(parsed, "runs"), 0u);
    Parsed uneven;
    Parse(sweep::ChartSvg(TwoMaps(true)), &uneven);
    EXPECT_EQ(Count(uneven, "runs"), 8u);
    EXPECT_NE(uneven.text.find("4 runs"), std::string::npos);
}

TEST(SweepChart, BestsChartMarksTheWinnerTheEqualAndTheDropped) {
    std::vector<RunRecord> runs;
    for (int64_t size : {4096, 8192}) {
        for (int64_t pages : {1, 2, 4, 8, 16}) AddPoint(&runs, "scatter", size, pages, static_cast<double>(size / 64 + pages));
    }
    auto pointOf = [&](int64_t size, int64_t pages) {
        return sweep::Point{"scatter", size, pages, int64_t{64} << 20, "none"};
    };
    sweep::ChartStyle style;
    style.race.push_back({pointOf(8192, 4), sweep::RaceRole::Winner, 0, ""});
    style.race.push_back({pointOf(8192, 8), sweep::RaceRole::Equal, 0, ""});
    style.race.push_back({pointOf(8192, 16), sweep::RaceRole::Undecided, 0, ""});
    style.race.push_back({pointOf(4096, 1), sweep::RaceRole::Dropped, 2, "rank test"});
    Parsed parsed;
    Parse(sweep::ChartSvg(runs, style), &parsed);
    EXPECT_EQ(Count(parsed, "best"), 0u);  // the race's winner, not the fastest median, is outlined
    ASSERT_NE(At(parsed, "winner", 8192, 4), nullptr);
    EXPECT_NE(At(parsed, "equal", 8192, 8), nullptr);
    EXPECT_NE(At(parsed, "undecided", 8192, 16), nullptr);
    const tinyxml2::XMLElement* dropped = At(parsed, "dropped", 4096, 1);
    ASSERT_NE(dropped, nullptr);
    EXPECT_STREQ(dropped->FirstChildElement("title")->GetText(), "dropped in round 2 (rank test)");
    EXPECT_NE(parsed.text.find("outlined, best's winner: 8k x 4 pages"), std::string::npos) << parsed.text;

    // A workload of one page count: a line chart, its winner ringed, the
    // dropped faded.
    std::vector<RunRecord> line;
    for (int64_t size : {4096, 8192, 16384}) AddPoint(&line, "read", size, 0, static_cast<double>(size / 64));
    sweep::ChartStyle lineStyle;
    lineStyle.race.push_back({line[0].point, sweep::RaceRole::Dropped, 1, "noise bound"});
    lineStyle.race.push_back({line[4].point, sweep::RaceRole::Winner, 0, ""});
    Parsed lines;
    Parse(sweep::ChartSvg(line, lineStyle), &lines);
    EXPECT_NE(At(lines, "winner", 8192, 0), nullptr);
    EXPECT_NE(At(lines, "dropped", 4096, 0), nullptr);
    EXPECT_NE(std::string(At(lines, "point", 4096, 0)->FirstChildElement("title")->GetText()).find("dropped in round 1"),
              std::string::npos);
}

#ifndef _WIN32
// The size of the PNG that rsvg-convert makes of svg, or -1 when it cannot.
long RenderedBytes(const std::string& svg, const std::string& name) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string in = (dir / (name + ".svg")).string();
    const std::string out = (dir / (name + ".png")).string();
    std::FILE* file = std::fopen(in.c_str(), "wb");
    if (file == nullptr) return -1;
    std::fwrite(svg.data(), 1, svg.size(), file);
    std::fclose(file);
    std::filesystem::remove(out);
    const int status = std::system(("rsvg-convert -o '" + out + "' '" + in + "' 2>/dev/null").c_str());
    std::error_code error;
    const auto bytes = std::filesystem::file_size(out, error);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    return status == 0 && !error ? static_cast<long>(bytes) : -1;
}

// The lines of a chart of traces, in order: the paths with a data-label.
std::vector<const tinyxml2::XMLElement*> LabelledLines(const Parsed& parsed) {
    std::vector<const tinyxml2::XMLElement*> lines;
    for (auto it = parsed.byClass.equal_range("line"); it.first != it.second; ++it.first) {
        if (it.first->second->Attribute("data-label") != nullptr) lines.push_back(it.first->second);
    }
    return lines;
}

// The y of every point of a path of "M x y L x y ..." steps.
std::vector<double> PathYs(const std::string& d) {
    std::vector<double> ys;
    for (size_t at = d.find(' '); at != std::string::npos; at = d.find(' ', at + 1)) ys.push_back(std::atof(d.c_str() + at + 1));
    return ys;
}

// The x at which a point's marker is drawn: a circle's centre, another
// marker's data-x.
double MarkerX(const tinyxml2::XMLElement* point) {
    return point->Attribute("cx") != nullptr ? point->DoubleAttribute("cx") : point->DoubleAttribute("data-x");
}

TEST(SweepChart, OnePageSizeSetsItsLinesSideBySide) {
    // Seven workloads at one page size: on a page size axis they would sit
    // within a few pixels of each other.
    std::vector<RunRecord> runs;
    const char* const workloads[] = {"read", "write", "random-read", "read-unbuffered", "write-unbuffered",
                                     "write-through", "read-write"};
    for (const char* workload : workloads) AddPoint(&runs, workload, 8192, 0, 100);
    Parsed parsed;
    Parse(sweep::ChartSvg(runs), &parsed);
    std::vector<double> xs;
    for (auto it = parsed.byClass.equal_range("point"); it.first != it.second; ++it.first) xs.push_back(MarkerX(it.first->second));
    ASSERT_EQ(xs.size(), 7u);
    std::sort(xs.begin(), xs.end());
    for (size_t k = 1; k < xs.size(); ++k) EXPECT_GT(xs[k] - xs[k - 1], 40) << k;
    // Each slot is named under the axis; the page size is in the heading.
    EXPECT_EQ(Count(parsed, "slot"), 7u);
    EXPECT_NE(parsed.text.find("at one page size"), std::string::npos);

    // Two page sizes keep the page size axis.
    AddPoint(&runs, "read", 16384, 0, 120);
    Parsed two;
    Parse(sweep::ChartSvg(runs), &two);
    EXPECT_EQ(Count(two, "slot"), 0u);
    EXPECT_NE(two.text.find("by page size"), std::string::npos);
}

TEST(SweepChart, RunsOfOnePointGetLabelsOfTheirOwn) {
    sweep::TraceSeries trace;
    trace.workload = "read";
    trace.fileSize = 64 << 20;
    trace.pageSize = 8192;
    trace.intervalNs = 1000000;
    trace.elapsedNs = 3000000;
    trace.directions = {{"reads", {8192, 8192, 8192}, {{{10000, 10078, 3}}, 3, 10000, 10078}, 24576}};
    const struct {
        const char* name;
        std::vector<std::string> paths;
        std::vector<std::string> labels;
    } cases[] = {
        {"one run", {"t/round1-point1-run1.trace.json"}, {"read 64m/8k"}},
        {"two runs", {"t/round1-point1-run1.trace.json", "t/round2-point1-run2.trace.json"},
         {"read 64m/8k (round1-point1-run1)", "read 64m/8k (round2-point1-run2)"}},
        {"alike names", {"a/r.json", "b/r.json"}, {"read 64m/8k (#1 r)", "read 64m/8k (#2 r)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<sweep::TraceSeries> traces;
        for (const std::string& path : c.paths) {
            traces.push_back(trace);
            traces.back().path = path;
        }
        for (const std::string& svg : {sweep::LatencySvg(traces), sweep::OverTimeSvg(traces, sweep::YScale::Auto)}) {
            Parsed parsed;
            Parse(svg, &parsed);
            std::vector<std::string> labels;
            for (const tinyxml2::XMLElement* line : LabelledLines(parsed)) labels.push_back(line->Attribute("data-label"));
            EXPECT_EQ(labels, c.labels);
        }
    }
}

TEST(SweepChart, RunsWithLatencyAddItsChartAndAMetricNamesItsOwn) {
    std::vector<RunRecord> runs;
    for (int64_t size : {4096, 8192}) AddPoint(&runs, "random-read", size, 0, static_cast<double>(size) / 100);
    Parsed plain;
    Parse(sweep::ChartSvg(runs), &plain);
    for (RunRecord& run : runs) {
        run.latency.measured = true;
        run.latency.p50Us = static_cast<double>(run.point.pageSize) / 1000;
        run.latency.p99Us = run.latency.p50Us * 4;
    }
    Parsed traced;
    Parse(sweep::ChartSvg(runs), &traced);
    EXPECT_EQ(Count(plain, "axes"), 1u);
    EXPECT_EQ(Count(traced, "axes"), 2u);
    // Two lines of MB/s points, and p50 and p99 of each point below.
    EXPECT_EQ(Count(traced, "point"), 2u + 4u);
    EXPECT_NE(traced.text.find("random-read, cold p99"), std::string::npos);
    EXPECT_NE(traced.text.find("Latency by page size"), std::string::npos);

    // A chart of another metric says so in its title and heading, and
    // adds no latency below.
    sweep::ChartStyle style;
    style.unit = "IOPS";
    Parsed iops;
    Parse(sweep::ChartSvg(runs, style), &iops);
    EXPECT_EQ(Count(iops, "axes"), 1u);
    EXPECT_NE(iops.text.find("zuzuzavev requests per second"), std::string::npos);
    EXPECT_NE(iops.text.find("Requests per second by page size"), std::string::npos);
}

TEST(SweepChart, BestsLegendShowsASampleOfEachMark) {
    std::vector<RunRecord> runs;
    for (int64_t size : {4096, 8192, 16384}) AddPoint(&runs, "read", size, 0, static_cast<double>(size / 64));
    sweep::ChartStyle style;
    style.race.push_back({runs[4].point, sweep::RaceRole::Winner, 0, ""});
    Parsed parsed;
    Parse(sweep::ChartSvg(runs, style), &parsed);
    for (const char* mark : {"winner", "equal", "undecided", "dropped"}) {
        EXPECT_EQ(Count(parsed, std::string(mark) + " legend-sample"), 1u) << mark;
    }
    for (const char* meaning : {"best's winner", "equal to it (tolerance)", "undecided at the end", "faded: dropped"}) {
        EXPECT_NE(parsed.text.find(meaning), std::string::npos) << meaning;
    }
    // A chart of run has no race and no such legend.
    Parsed run;
    Parse(sweep::ChartSvg(runs), &run);
    EXPECT_EQ(Count(run, "winner legend-sample"), 0u);
}

// Requests longer than the trace's intervals: each interval holds either
// nothing or a whole request. Joined so that a point holds 8 requests, the
// line is the steady throughput the run had, not a comb of 0 and 4x.
TEST(SweepChart, OverTimeJoinsIntervalsShorterThanARequest) {
    sweep::TraceSeries read;
    read.path = "r.json";
    read.workload = "read-unbuffered";
    read.fileSize = 64 << 20;
    read.pageSize = 1 << 20;
    read.intervalNs = 250000;  // a request of 1 MiB every 1 ms
    read.elapsedNs = 64000000;
    sweep::TraceDirection reads;
    reads.name = "reads";
    for (int k = 0; k < 256; ++k) reads.bytesPerInterval.push_back(k % 4 == 3 ? 1048576 : 0);
    reads.latencies.requests = 64;
    read.directions = {reads};
    EXPECT_EQ(sweep::IntervalsPerPoint(reads), 32u);
    EXPECT_EQ(sweep::IntervalThroughputs(read, reads, 32), std::vector<double>(8, 1000));
    // Many short requests an interval: the trace's own intervals, up to 400
    // points a run.
    reads.latencies.requests = 256 * 100;
    EXPECT_EQ(sweep::IntervalsPerPoint(reads), 1u);
    reads.bytesPerInterval.assign(1000, 1024);
    reads.latencies.requests = 1000 * 100;
    EXPECT_EQ(sweep::IntervalsPerPoint(reads), 4u);

    Parsed parsed;
    Parse(sweep::OverTimeSvg({read}, sweep::YScale::Linear), &parsed);
    const std::vector<const tinyxml2::XMLElement*> lines = LabelledLines(parsed);
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<double> ys = PathYs(lines[0]->Attribute("d"));
    ASSERT_EQ(ys.size(), 8u);
    for (double y : ys) EXPECT_DOUBLE_EQ(y, ys.front());
    EXPECT_NE(parsed.footnote.find("r.json (points of 8 ms, 32 intervals of 0.25 ms)"), std::string::npos) << parsed.footnote;
}

TEST(SweepChart, OverTimeDrawsEachIntervalAtItsOwnLength) {
    // 1 MiB in each 100 ms interval, the last only 50 ms long: 10 MB/s
    // throughout, the last interval not halved; a read-write's two
    // directions are two lines of its workload's colour.
    sweep::TraceSeries write;
    write.path = "w.json";
    write.workload = "write";
    write.fileSize = 4 << 20;
    write.pageSize = 65536;
    write.intervalNs = 100000000;
    write.elapsedNs = 350000000;
    write.directions = {{"writes", {1048576, 1048576, 1048576, 524288}, {}}};
    EXPECT_EQ(sweep::IntervalThroughputs(write, write.directions[0]), std::vector<double>({10, 10, 10, 10}));
    sweep::TraceSeries readWrite = write;
    readWrite.path = "rw.json";
    readWrite.workload = "read-write";
    readWrite.directions = {{"reads", {1048576}, {}}, {"writes", {524288}, {}}};

    Parsed parsed;
    Parse(sweep::OverTimeSvg({write, readWrite}, sweep::YScale::Auto), &parsed);
    const std::vector<const tinyxml2::XMLElement*> lines = LabelledLines(parsed);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_STREQ(lines[0]->Attribute("data-label"), "write 4m/64k");
    EXPECT_STREQ(lines[1]->Attribute("data-label"), "read-write 4m/64k reads");
    EXPECT_STREQ(lines[2]->Attribute("data-label"), "read-write 4m/64k writes");
    EXPECT_EQ(std::string(lines[0]->Attribute("stroke")), sweep::WorkloadColour("write"));
    EXPECT_EQ(std::string(lines[1]->Attribute("stroke")), sweep::WorkloadColour("read-write"));
    EXPECT_EQ(lines[1]->Attribute("stroke-dasharray"), nullptr);
    EXPECT_NE(lines[2]->Attribute("stroke-dasharray"), nullptr);
    // Four points at one height: a flat line.
    const std::vector<double> ys = PathYs(lines[0]->Attribute("d"));
    ASSERT_EQ(ys.size(), 4u);
    for (double y : ys) EXPECT_DOUBLE_EQ(y, ys.front());
    EXPECT_NE(parsed.footnote.find("w.json"), std::string::npos) << parsed.footnote;
    EXPECT_NE(parsed.text.find("seconds from the start of the measured run"), std::string::npos);
}

TEST(SweepChart, LatencyCurveRisesWithThePercentileOnAxesOfNines) {
    // 990 requests near 10 us and 10 near 2 ms: flat to the 99th
    // percentile, then a step up to the tail.
    sweep::TraceSeries trace;
    trace.path = "r.json";
    trace.workload = "random-read";
    trace.fileSize = 64 << 20;
    trace.pageSize = 8192;
    trace.intervalNs = 1000000;
    trace.elapsedNs = 30000000;
    trace.directions = {{"reads", {}, {{{10000, 10078, 990}, {2000000, 2015625, 10}}, 1000, 9990, 2010000}}};
    Parsed parsed;
    Parse(sweep::LatencySvg({trace}), &parsed);
    for (const char* tick : {"50", "90", "99", "99.9", "99.99"}) {
        EXPECT_NE(parsed.text.find(std::string("\n") + tick + "\n"), std::string::npos) << tick;
    }
    const std::vector<const tinyxml2::XMLElement*> lines = LabelledLines(parsed);
    ASSERT_EQ(lines.size(), 1u);
    const tinyxml2::XMLElement* line = lines[0];
    EXPECT_EQ(std::string(line->Attribute("stroke")), sweep::WorkloadColour("random-read"));
    // Up the page as the percentile grows: y never increases, and the tail
    // stands far above the body.
    const std::vector<double> ys = PathYs(line->Attribute("d"));
    ASSERT_GT(ys.size(), 100u);
    for (size_t k = 1; k < ys.size(); ++k) EXPECT_LE(ys[k], ys[k - 1] + 1e-9) << k;
    EXPECT_GT(ys.front() - ys.back(), 100);
}

TEST(SweepChart, EachKindRendersToAPictureThatIsNotBlank) {
    if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "no rsvg-convert";
    // A blank canvas of the chart's size compresses to almost nothing; a
    // drawing does not.
    const long blank = RenderedBytes(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"880\" height=\"600\"><rect width=\"100%\" height=\"100%\" "
        "fill=\"#ffffff\"/></svg>",
        "sweep-chart-blank");
    ASSERT_GT(blank, 0);
    std::vector<RunRecord> lines;
    for (int64_t size : {4096, 8192, 16384}) AddPoint(&lines, "read", size, 0, static_cast<double>(size / 64));
    sweep::ChartStyle best;
    best.race.push_back({TwoMaps(false)[1].point, sweep::RaceRole::Winner, 0, ""});
    sweep::TraceSeries trace;
    trace.path = "t.json";
    trace.workload = "write";
    trace.fileSize = 64 << 20;
    trace.pageSize = 65536;
    trace.intervalNs = 10000000;
    trace.elapsedNs = 1000000000;
    trace.directions = {{"writes", {}, {}}};
    for (int k = 0; k < 100; ++k) trace.directions[0].bytesPerInterval.push_back(k < 60 ? 8e6 : 1e6);
    sweep::TraceSeries latency = trace;
    latency.directions[0].latencies = {{{10000, 10078, 990}, {2000000, 2015625, 10}}, 1000, 9990, 2010000};
    const struct {
        const char* name;
        std::string svg;
    } kinds[] = {
        {"sweep-chart-lines", sweep::ChartSvg(lines)},
        {"sweep-chart-heatmaps", sweep::ChartSvg(TwoMaps(true))},
        {"sweep-chart-best", sweep::ChartSvg(TwoMaps(false), best)},
        {"sweep-chart-over-time", sweep::OverTimeSvg({trace}, sweep::YScale::Auto)},
        {"sweep-chart-latency", sweep::LatencySvg({latency})},
    };
    for (const auto& kind : kinds) EXPECT_GT(RenderedBytes(kind.svg, kind.name), 4 * blank) << kind.name;
}
#endif

}  // namespace
