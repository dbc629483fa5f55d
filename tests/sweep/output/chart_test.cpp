// The chart, read back with an XML parser: well-formed, one point and one
// whisker per measured point, one cell per measured point of a heat map,
// blank cells where nothing was measured, the fastest cell outlined, and
// the text that says what was measured.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "output/chart.h"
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
    EXPECT_EQ(Count(parsed, "line"), 2u);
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

}  // namespace
