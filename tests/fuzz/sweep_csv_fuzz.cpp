// Fuzz target for the sweep's one CSV reader, and for the reading of a
// results CSV on top of it (--resume, chart, compare): any text is refused
// with a reason or read, never crashes or hangs; a table it reads comes
// back the same when written with the sweep's own CSV writer and read
// again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "require.h"

#include "output/csv.h"
#include "output/results.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sweep::CsvTable table;
    std::string error;
    if (sweep::ParseCsv(text, &table, &error)) {
        Require(table.lines.size() == table.rows.size());
        std::string written;
        for (const std::vector<std::string>& row : table.rows) written += sweep::CsvRow(row);
        sweep::CsvTable again;
        Require(sweep::ParseCsv(written, &again, &error));
        Require(again.rows == table.rows);
    } else {
        Require(!error.empty());
    }
    sweep::RunsCsv csv;
    if (!sweep::ParseRunsCsv(text, &csv, &error)) Require(!error.empty());
    return 0;
}
