#pragma once
// The readable output: columns aligned by their display width.

#include <string>
#include <string_view>
#include <vector>

namespace velt::cli {

// A cell's text, and whether JSON gives it as a number: a value that reads
// as one there ("25.9", "6325"); any other text stays a string ("error").
struct Cell {
    std::string text;
    bool number = false;

    Cell(std::string t) : text(std::move(t)) {}
    Cell(const char* t) : text(t) {}
    static Cell numeric(std::string t, bool isNumber = true)
    {
        Cell c(std::move(t));
        c.number = isNumber;
        return c;
    }
    bool operator==(std::string_view t) const { return text == t; }
};

struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<Cell>> rows;
};

// Header, then one line per row; columns two spaces apart, no spaces at
// the end of a line. An empty header prints no header line.
std::string renderTable(const Table& table);
// One line of cells at the given column widths, for output that comes a
// row at a time.
std::string renderLine(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths);

} // namespace velt::cli
