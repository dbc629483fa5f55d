/*
 * Replaces with "?" whatever a terminal would act on, keeping well-formed UTF-8 text as it is.
 * PrintableText walks the text one character at a time by CharacterLength, PrintableLine also
 * masks line breaks and tabs, and HasControlCharacter tests single bytes only.
 */
#include "output/printable.h"

#include "src/measure/trace_file_name.h"

namespace sweep {

size_t CharacterLength(const std::string& text, size_t i) {
    bool whole = false;
    const size_t unit = Utf8Unit(reinterpret_cast<const unsigned char*>(text.data()) + i, text.size() - i, &whole);
    return whole ? unit : 0;
}

std::string PrintableText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = CharacterLength(text, i);
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The C1 controls U+0080 to U+009F are encoded as 0xC2 followed by 0x80 to 0x9F, hence the
        // lead byte C2 with a second byte below A0.
        const bool control = length == 1 ? (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F
                                         : length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (length == 0 || control) {
            out += '?';
            // A byte that starts no character skips only that one byte, so the next well-formed
            // character is found again.
            i += length == 0 ? 1 : length;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

std::string PrintableLine(const std::string& line) {
    std::string shown = PrintableText(line);
    for (char& c : shown) {
        if (c == '\n' || c == '\t') c = '?';
    }
    return shown;
}

bool HasControlCharacter(const std::string& text) {
    for (const char c : text) {
        // This test is byte by byte, so the two-byte C1 controls are not counted here.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

}  // namespace sweep
