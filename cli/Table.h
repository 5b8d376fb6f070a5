#pragma once
// The readable output: columns aligned by their display width.

#include <string>
#include <vector>

namespace velt::cli {

struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

// Header, then one line per row; columns two spaces apart, no spaces at
// the end of a line. An empty header prints no header line.
std::string renderTable(const Table& table);

} // namespace velt::cli
