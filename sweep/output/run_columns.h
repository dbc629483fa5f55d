// The run record's columns, described once: each one's name, the CSV
// format version that added it, its unit, and how it is written to and
// read from the CSV, the run's JSON object and the message a rank sends
// the leading rank. The CSV header and rows, the JSON of a run and the
// rank messages are all made from this table; adding a column is one
// entry in it (and kFormatVersion raised where files change).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "output/results.h"

namespace sweep {

// The texts of a row's fields in the order of the table, read where the
// row holds them (no copy): an empty text for a column the file lacks.
class ColumnTexts {
public:
    static constexpr size_t kAbsent = static_cast<size_t>(-1);
    // at: where each column of the table is in row, kAbsent where the row
    // lacks it. Both must outlive the view.
    ColumnTexts(const std::vector<std::string>& row, const std::vector<size_t>& at) : row_(row), at_(at) {}
    const std::string& operator[](size_t column) const {
        static const std::string kNone;
        return at_[column] == kAbsent ? kNone : row_[at_[column]];
    }

private:
    const std::vector<std::string>& row_;
    const std::vector<size_t>& at_;
};

struct RunColumn {
    const char* name;  // in the CSV's header, and the key in the JSON and the messages
    int since;         // the CSV format version that added it; a file of an older one lacks it
    const char* unit;  // of its numbers; empty where it has none
    // The field as the CSV writes it.
    std::string (*write)(const RunRecord& run);
    // Reads the field's text into run. fields holds every column's text of
    // the row, in the order of the table (empty for a column the file
    // lacks), for a column that is read in the light of another: the MB/s
    // of an ok run only, the rank below the ranks. The columns before it in
    // the table are read into run already. False with *error set, or left
    // empty for the row's general complaint.
    bool (*read)(const std::string& text, const ColumnTexts& fields, RunRecord* run, std::string* error);
    // The value as the JSON and the messages hold it; a discarded value
    // where it is left out (a latency not measured, a trace not kept).
    nlohmann::json (*toJson)(const RunRecord& run);
    // The value back from a message (null where it was left out); throws
    // nlohmann::json's exceptions for a value of the wrong type.
    void (*fromJson)(const nlohmann::json& value, RunRecord* run);
    // Where the run's JSON object holds it: nullptr where it does not (the
    // point's settings and the host are given once, above the runs); in
    // the object group names, when not null.
    const char* jsonKey;
    const char* jsonGroup;
    // Sent by a rank to the leading rank: what only the rank knows of its
    // run (the leading rank knows the point, the round and the run).
    bool inMessage;
};

// The columns in the order the CSV holds them.
const std::vector<RunColumn>& RunColumnTable();

// The place of a column in the table, by its name; it must be there.
size_t ColumnIndex(const char* name);

// The run's JSON object, as the sweep's JSON holds every run.
nlohmann::json RunJson(const RunRecord& run);

// The columns of a rank's message, and the record of them; false for a
// message that lacks one or holds one of the wrong type.
nlohmann::json MessageColumns(const RunRecord& run);
bool ReadMessageColumns(const nlohmann::json& message, RunRecord* run);

}  // namespace sweep
