#pragma once
// The readings log that read --csv appends to: a header of "time", one
// column per value with its unit in brackets, and "status"; one row per
// reading with an ISO 8601 local time stamp; every row flushed to the disk
// before the next reading. The trend window writes the same format.

#include <optional>
#include <string>
#include <vector>

namespace velt::cli {

struct CsvColumn {
    std::string name;
    std::string unit;
};

struct CsvRow {
    std::string time;
    std::vector<CsvColumn> columns;
    std::vector<std::string> cells;
    std::string status;
};

// "time,CH1 (°C),...,status"
std::string csvHeader(const std::vector<CsvColumn>& columns);
std::string csvLine(const CsvRow& row);

class CsvLog {
public:
    explicit CsvLog(std::string path) : path_(std::move(path)) {}
    // Appends the row, with the header first when the file is new or empty
    // or its last header differs (units changed). The reason on failure.
    std::optional<std::string> append(const CsvRow& row);

private:
    std::string path_;
    std::string header_; // the header the file ends under, once known
};

} // namespace velt::cli
