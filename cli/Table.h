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
// One line of cells at the given column widths, for output that comes a
// row at a time.
std::string renderLine(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths);

} // namespace velt::cli
