/*
 * Lays out text cells in aligned columns. renderTable first measures the header and every row by
 * display width, keeping the widest cell of each column. appendLine then writes each line padded
 * to those widths. renderLine writes one line at widths the caller supplies, so output made a row
 * at a time can share one set of widths.
 */
#include "cli/Table.h"

#include "cli/Terminal.h"

#include <algorithm>

namespace velt::cli {
namespace {

const std::string& textOf(const std::string& cell) { return cell; }
const std::string& textOf(const Cell& cell) { return cell.text; }

template <typename C>
void appendLine(std::string& out, const std::vector<C>& cells, const std::vector<std::size_t>& widths)
{
    const std::size_t start = out.size();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        out += textOf(cells[i]);
        // Padding is the column width minus this cell's width, plus two; width 5 and "abc" give 4
        // spaces. The last cell gets no padding.
        if (i + 1 < cells.size()) out.append(widths[i] - displayWidth(textOf(cells[i])) + 2, ' ');
    }
    // Empty cells at the end leave no padding behind.
    while (out.size() > start && out.back() == ' ') out.pop_back();
    out += '\n';
}

} // namespace

std::string renderLine(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths)
{
    std::string out;
    appendLine(out, cells, widths);
    return out;
}

std::string renderTable(const Table& table)
{
    std::vector<std::size_t> widths;
    auto measure = [&](const auto& cells) {
        // A row may have more cells than the header, so widths grows to fit the longest row.
        if (widths.size() < cells.size()) widths.resize(cells.size(), 0);
        for (std::size_t i = 0; i < cells.size(); ++i) widths[i] = std::max(widths[i], displayWidth(textOf(cells[i])));
    };
    measure(table.header);
    for (const auto& row : table.rows) measure(row);
    std::string out;
    if (!table.header.empty()) appendLine(out, table.header, widths);
    for (const auto& row : table.rows) appendLine(out, row, widths);
    return out;
}

} // namespace velt::cli
