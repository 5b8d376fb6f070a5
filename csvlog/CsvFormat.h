#pragma once
// The reading log's CSV lines, shared by the trend window and the command
// line (docs/csv-format.md): a header of "time", one column per value with
// its unit, and "status"; one row per read.

#include <cstdint>
#include <string>
#include <vector>

namespace velt::csv {

struct Column {
    std::string name;  // "CH1"
    std::string unit;  // "°C"; "" for none
};

// "time,CH1 (°C),...,status" and a line feed.
std::string headerLine(const std::vector<Column>& columns);

// The time stamp, one cell per column and the status, with a line feed.
// Cells holding a comma, quote or line break are quoted.
std::string rowLine(const std::string& timestamp, const std::vector<std::string>& cells, const std::string& status);

// ISO 8601 local time with milliseconds and the offset from UTC:
// "2026-12-13T16:50:00.200+08:00".
std::string isoLocalTime(std::int64_t epochMs, int utcOffsetSeconds);
// The same in the machine's time zone at that instant.
std::string isoLocalTime(std::int64_t epochMs);

// Status texts.
inline constexpr const char* kOk = "ok";

} // namespace velt::csv
