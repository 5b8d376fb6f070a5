#pragma once
// Rows of the record as text for other programs: CSV (RFC 4180: a header
// row, cells quoted when they hold a comma, quote or line break, CRLF line
// ends; UTF-8) and JSON (an array of objects, mismatches as arrays). The
// command's --csv/--json and the batch window's export use these.

#include "record/CommissionRecord.h"

#include <string>
#include <vector>

namespace velt::record {

// The column names, shared by the CSV header and the JSON keys.
const std::vector<std::string>& rowFieldNames();

// One CSV cell, quoted if it needs to be.
std::string csvCell(const std::string& text);

// "setting: wanted W, found F; ..." for a cell or a table.
std::string mismatchText(const std::vector<Mismatch>& mismatches);

std::string rowsCsv(const std::vector<ModuleRow>& rows);
std::string rowsJson(const std::vector<ModuleRow>& rows);

} // namespace velt::record
