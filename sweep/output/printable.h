// Text from outside the sweep (a CSV's fields, file names, what a program
// printed) made safe to show on a terminal: a field of a CSV from someone
// else must not retitle, clear or recolour the reader's terminal. Knows
// nothing of where the text goes.
#pragma once

#include <cstddef>
#include <string>

namespace sweep {

// The length in bytes of the well-formed UTF-8 character that starts at
// text[i], 1 to 4; 0 where none does (a byte that does not start one, a
// character cut short, an overlong form, a surrogate, past U+10FFFF), by
// the rule the program writes its traces' file names by (Utf8Unit).
size_t CharacterLength(const std::string& text, size_t i);

// text as a terminal shows it without acting on it: the control characters
// (C0 but for the line break and the tab, DEL, and C1, which includes a
// terminal's one-byte escape) and bytes that are not UTF-8 as "?", as the
// report page shows them; every other character as it is.
std::string PrintableText(const std::string& text);

// One line of a message, as PrintableText shows it, and its line breaks
// and tabs as "?" too: what came from outside cannot start a line of its
// own that would pass for the sweep's.
std::string PrintableLine(const std::string& line);

// Whether text holds a control character of C0 (a line break, a tab, an
// escape...) or DEL: what no name the sweep writes into a CSV holds.
bool HasControlCharacter(const std::string& text);

}  // namespace sweep
