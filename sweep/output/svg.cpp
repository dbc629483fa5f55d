/*
 * Builds the small strings from which SVG charts are assembled: numbers formatted as coordinates
 * and labels, attributes, and text and title elements. Every text that is placed inside them
 * passes through XmlText. TextWidth and Wrap give rough layout measures so labels can be placed
 * without a font.
 */
#include "output/svg.h"

#include "output/printable.h"
#include "output/table.h"

namespace sweep {

std::string Coordinate(double value) { return Format("%.1f", value); }

std::string Throughput(double value) {
    // The number of decimals shrinks as the value grows, keeping about three significant figures:
    // 1234.5 gives "1235", 42.34 gives "42.3" and 3.456 gives "3.46".
    if (value >= 100) return Format("%.0f", value);
    if (value >= 10) return Format("%.1f", value);
    return Format("%.2f", value);
}

std::string Attribute(const std::string& name, const std::string& value) {
    return " " + name + "=\"" + XmlText(value) + "\"";
}

std::string Attribute(const std::string& name, double value) { return " " + name + "=\"" + Coordinate(value) + "\""; }

std::string TextElement(double x, double y, const std::string& text, const std::string& style) {
    // style is inserted as written, not passed through XmlText, so it must already be valid
    // attribute text. The separating space is added only when style is non-empty.
    return "<text" + Attribute("x", x) + Attribute("y", y) + (style.empty() ? "" : " ") + style + ">" + XmlText(text) +
           "</text>\n";
}

std::string TitleElement(const std::string& text) { return "<title>" + XmlText(text) + "</title>"; }

std::vector<std::string> Wrap(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // A word that would push the line past width starts a new line. A single word longer than
        // width is kept whole on its own line, so such a line exceeds width.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // Steps past the space that was found. At the text's end, start becomes size() + 1 and the
        // loop stops.
        start = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

double TextWidth(const std::string& text, double fontSize) {
    // Sans-serif letters average a little over half the font size; bytes
    // that continue a UTF-8 character take no room of their own.
    size_t characters = 0;
    // Bytes of the form 10xxxxxx continue a multi-byte character. "é" is two bytes but counts
    // once, so at font size 10 it is 6 pixels wide.
    for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
    return static_cast<double>(characters) * fontSize * 0.6;
}

std::string XmlText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = CharacterLength(text, i);
        // U+FFFE and U+FFFF are not XML characters either.
        const bool whole = length > 0 && !(length == 3 && c == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                                           static_cast<unsigned char>(text[i + 2]) >= 0xBE);
        if (!whole) {
            out += '?';
            ++i;
            continue;
        }
        // Multi-byte characters are copied unchanged, since only a single byte can be a markup or
        // control character.
        if (length > 1) {
            out.append(text, i, length);
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else if (c == '\'') {
            out += "&apos;";
        } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            out += '?';
        } else {
            out += static_cast<char>(c);
        }
        i += length;
    }
    return out;
}

}  // namespace sweep
