// Comma-separated values with the usual quoting: a field holding a comma,
// a double quote or a line break is put in double quotes, and its double
// quotes are doubled.
#pragma once

#include <string>
#include <vector>

namespace sweep {

std::string CsvField(const std::string& field);

// The fields of one row, quoted where needed, ended by a line break.
std::string CsvRow(const std::vector<std::string>& fields);

struct CsvTable {
    std::vector<std::vector<std::string>> rows;
    // The bytes of the text up to the end of the last whole row: a row cut
    // short by an interrupted writer (no line break at its end, or an open
    // quote) is not in rows, and the text past this point is that row.
    size_t wholeBytes = 0;
};

// Reads text; a line break inside quotes belongs to the field, CR LF ends a
// row like LF. False with a message for a quote in the middle of an
// unquoted field or text after a closing quote.
bool ParseCsv(const std::string& text, CsvTable* table, std::string* error);

}  // namespace sweep
