#include "output/csv.h"

namespace sweep {

std::string CsvField(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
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

bool ParseCsv(const std::string& text, CsvTable* table, std::string* error) {
    table->rows.clear();
    table->wholeBytes = 0;
    std::vector<std::string> row;
    std::string field;
    size_t i = 0;
    while (i < text.size()) {
        const size_t rowStart = i;
        row.clear();
        bool rowEnded = false;
        while (i < text.size() && !rowEnded) {
            field.clear();
            if (text[i] == '"') {
                ++i;
                bool closed = false;
                while (i < text.size()) {
                    if (text[i] == '"') {
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    field += text[i++];
                }
                if (!closed) break;  // cut short inside quotes
                if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                    *error = "text after a closing quote in row " + std::to_string(table->rows.size() + 1);
                    return false;
                }
            } else {
                while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                    if (text[i] == '"') {
                        *error = "a quote inside an unquoted field in row " + std::to_string(table->rows.size() + 1);
                        return false;
                    }
                    field += text[i++];
                }
            }
            row.push_back(field);
            if (i >= text.size()) break;
            if (text[i] == ',') {
                ++i;
            } else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                i += 2;
                rowEnded = true;
            } else if (text[i] == '\n') {
                ++i;
                rowEnded = true;
            } else if (i + 1 < text.size()) {
                *error = "a carriage return inside an unquoted field in row " + std::to_string(table->rows.size() + 1);
                return false;
            } else {
                break;  // a CR at the very end: cut short before its LF
            }
        }
        if (!rowEnded) {
            i = rowStart;
            break;
        }
        table->rows.push_back(row);
        table->wholeBytes = i;
    }
    return true;
}

}  // namespace sweep
