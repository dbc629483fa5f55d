// The pieces of SVG text every chart of the sweep is written with: numbers
// as coordinates, attributes, text elements, and character data made safe
// for XML. They know nothing of runs or of what a chart shows.
#pragma once

#include <string>
#include <vector>

namespace sweep {

// text made safe for XML character data and attribute values: markup
// characters as entities, bytes that are not UTF-8 and control characters
// that XML does not allow as "?".
std::string XmlText(const std::string& text);

// A coordinate: one decimal, enough for a screen.
std::string Coordinate(double value);

// MB/s as written on a chart: three significant figures or more.
std::string Throughput(double value);

// ` name="value"`, the value made safe, or written as a coordinate.
std::string Attribute(const std::string& name, const std::string& value);
std::string Attribute(const std::string& name, double value);

// A <text> element at x, y; style holds its other attributes.
std::string TextElement(double x, double y, const std::string& text, const std::string& style);

// <title> of a tooltip.
std::string TitleElement(const std::string& text);

// Words of text in lines of at most width characters.
std::vector<std::string> Wrap(const std::string& text, size_t width);

// About how wide text is drawn at a font size, in pixels: charts size their
// canvas to what they hold without a font to measure with.
double TextWidth(const std::string& text, double fontSize);

}  // namespace sweep
