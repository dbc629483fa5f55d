#include "output/csv.h"

#include <cstdio>

namespace sweep {

std::string Decimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

std::string CsvField(const std::string& field) {
    // A field that begins with a byte-order mark is quoted: first in a file,
    // the reader would take the mark for the file's own and drop it.
    const bool startsWithMark = field.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (field.find_first_of(",\"\r\n") == std::string::npos && !startsWithMark) return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string CsvRow(const std::vector<std::string>& fields) {
    std::string row;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) row += ',';
        row += CsvField(fields[i]);
    }
    return row + "\n";
}

namespace {

// Reading position in the text, with the line it is on (from 1).
struct Cursor {
    const std::string& text;
    size_t at = 0;
    size_t line = 1;
    bool AtEnd() const { return at >= text.size(); }
    char Next() const { return text[at]; }
    char Take() {
        if (text[at] == '\n') ++line;
        return text[at++];
    }
};

bool Fail(const Cursor& c, const std::string& what, std::string* error) {
    *error = "line " + std::to_string(c.line) + ": " + what;
    return false;
}

bool EndsField(char c) { return c == ',' || c == '\n' || c == '\r'; }

// One quoted field, the cursor on its opening quote.
bool QuotedField(Cursor& c, std::string* field, std::string* error) {
    const size_t opened = c.line;
    c.Take();
    while (!c.AtEnd()) {
        const char ch = c.Take();
        if (ch != '"') {
            *field += ch;
        } else if (!c.AtEnd() && c.Next() == '"') {
            *field += c.Take();
        } else {
            if (!c.AtEnd() && !EndsField(c.Next())) return Fail(c, "text after a closing quote", error);
            return true;
        }
    }
    *error = "line " + std::to_string(opened) + ": a quote opened here is never closed";
    return false;
}

// An unquoted field, taken whole: it holds no line break, so the line
// stays where it is.
bool PlainField(Cursor& c, std::string* field, std::string* error) {
    const size_t start = c.at;
    while (!c.AtEnd() && !EndsField(c.Next())) {
        if (c.Next() == '"') return Fail(c, "a quote inside an unquoted field", error);
        ++c.at;
    }
    field->append(c.text, start, c.at - start);
    return true;
}

}  // namespace

CsvReader::CsvReader(const std::string& text) : text_(text) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at_ = 3;  // a byte order mark some editors put first
}

bool CsvReader::Next(std::vector<std::string>* row, size_t* line, std::string* error) {
    error->clear();
    Cursor c{text_, at_, line_};
    if (c.AtEnd()) {
        row->clear();
        return false;
    }
    *line = c.line;
    size_t fields = 0;
    while (true) {
        if (fields == row->size()) row->emplace_back();
        std::string& field = (*row)[fields++];
        field.clear();
        const bool read = !c.AtEnd() && c.Next() == '"' ? QuotedField(c, &field, error) : PlainField(c, &field, error);
        if (!read) {
            row->resize(fields);
            return false;
        }
        if (c.AtEnd()) {
            endsInLineBreak_ = false;
            break;
        }
        const char end = c.Take();
        if (end == ',') continue;
        if (end == '\r') {
            if (c.AtEnd() || c.Next() != '\n') return Fail(c, "a carriage return inside an unquoted field", error);
            c.Take();
        }
        break;
    }
    row->resize(fields);
    at_ = c.at;
    line_ = c.line;
    return true;
}

bool ParseCsv(const std::string& text, CsvTable* table, std::string* error) {
    *table = CsvTable();
    CsvReader reader(text);
    std::vector<std::string> row;
    size_t line = 0;
    while (reader.Next(&row, &line, error)) {
        table->rows.push_back(row);
        table->lines.push_back(line);
    }
    table->endsInLineBreak = reader.EndsInLineBreak();
    return error->empty();
}

}  // namespace sweep
