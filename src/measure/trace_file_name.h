// How the test file's name stands in a trace, whose JSON must be UTF-8
// while a file name is whatever bytes the system allows. The program
// writes the name by this rule; the sweep, which gave the program the name
// and checks that a trace is of its run, applies it to the name it gave.
// Standard C++ only, no state and nothing to link: both include it.
//
// The rule is Unicode's "substitution of maximal subparts", the one
// nlohmann-json's replacing dump (the sweep's own JSON), Python's
// errors="replace" and browsers' decoders follow: each whole UTF-8
// character (RFC 3629: shortest form, no surrogate, at most U+10FFFF) is
// kept as it is, and each longest run of bytes that begins a character
// but does not finish it, or each single byte that begins none, becomes
// one U+FFFD. A name that is UTF-8 is kept byte for byte.
#pragma once

#include <cstddef>
#include <string>

// The bytes at the start of text (left of them, at least 1) that the rule
// takes as one: a whole character (*whole true) or the part that becomes
// one U+FFFD (*whole false). At least 1.
inline size_t Utf8Unit(const unsigned char* text, size_t left, bool* whole) {
    const unsigned char first = text[0];
    size_t length = 0;
    unsigned char secondLeast = 0x80;  // the range of the second byte, which
    unsigned char secondMost = 0xBF;   // excludes overlong forms and surrogates
    if (first < 0x80) {
        length = 1;
    } else if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0) secondLeast = 0xA0;
        if (first == 0xED) secondMost = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0) secondLeast = 0x90;
        if (first == 0xF4) secondMost = 0x8F;
    } else {
        *whole = false;  // a continuation byte, C0, C1 or F5 to FF
        return 1;
    }
    size_t taken = 1;
    while (taken < length && taken < left) {
        const unsigned char next = text[taken];
        const bool fits = taken == 1 ? next >= secondLeast && next <= secondMost : next >= 0x80 && next <= 0xBF;
        if (!fits) break;
        ++taken;
    }
    *whole = taken == length;
    return taken;
}

// name as a trace holds it once its JSON is read: UTF-8, with U+FFFD for
// each part of the name that is not.
inline std::string TraceFileName(const std::string& name) {
    std::string text;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name.data());
    for (size_t at = 0; at < name.size();) {
        bool whole = false;
        const size_t unit = Utf8Unit(bytes + at, name.size() - at, &whole);
        if (whole) {
            text.append(name, at, unit);
        } else {
            text += "\xEF\xBF\xBD";  // U+FFFD
        }
        at += unit;
    }
    return text;
}
