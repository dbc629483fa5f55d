// Comma-separated values with the usual quoting: a field holding a comma,
// a double quote or a line break is put in double quotes, and its double
// quotes are doubled.
#pragma once

#include <string>
#include <vector>

namespace sweep {

std::string CsvField(const std::string& field);

// A number as the sweep's CSVs write it: six decimals, as the program
// prints its figures, so that a figure read from it comes out the same.
std::string Decimal(double value);

// The fields of one row, quoted where needed, ended by a line break.
std::string CsvRow(const std::vector<std::string>& fields);

// The one reader of every CSV the tools read (RFC 4180): a line break
// inside quotes belongs to the field, CR LF ends a row like LF, a byte order
// mark before the first row is skipped, and a last row that lacks only its
// line break is whole.
struct CsvTable {
    std::vector<std::vector<std::string>> rows;
    std::vector<size_t> lines;    // the line each row begins on, from 1
    bool endsInLineBreak = true;  // false: the last row lacks its line break
};

// False with "line N: ..." for a quote never closed (a row cut short, or
// one edited by hand), a quote in the middle of an unquoted field, text
// after a closing quote or a lone carriage return.
bool ParseCsv(const std::string& text, CsvTable* table, std::string* error);

// The same reader one row at a time, for a long file: its reader holds the
// row it is at, never a copy of the whole table. text must outlive it.
class CsvReader {
public:
    // The reader reads text where it is, which must outlive it: a
    // temporary is refused.
    explicit CsvReader(const std::string& text);
    explicit CsvReader(std::string&& text) = delete;
    // The next row and the line it begins on (from 1); false at the end,
    // and false with error set ("line N: ...") for a row that cannot be
    // read, as ParseCsv. The strings of row are reused for the next row's
    // fields, so that a long file is read without an allocation per field.
    bool Next(std::vector<std::string>* row, size_t* line, std::string* error);
    // Once at the end: false when the last row lacks its line break.
    bool EndsInLineBreak() const { return endsInLineBreak_; }
    // Where in text the next row begins (its end once at the end): the
    // text of a row read is what lies between this before and after Next.
    size_t Position() const { return at_; }

private:
    const std::string& text_;
    size_t at_ = 0;
    size_t line_ = 1;
    bool endsInLineBreak_ = true;
};

}  // namespace sweep
