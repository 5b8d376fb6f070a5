/*
 * Splits the rows into pages greedily, then puts the totals after the last row.
 */
#include "ReportPages.h"

namespace velt::batchwindow {

std::vector<PageSpan> paginate(const std::vector<double>& rowHeights, double firstRoom, double laterRoom,
                               double totalsHeight)
{
    std::vector<PageSpan> pages(1);
    double room = firstRoom;
    for (std::size_t i = 0; i < rowHeights.size(); ++i) {
        // For example, with heights 40, 40, 40, rooms 100/200 and totals 30: rows 0–1 leave 20,
        // row 2 opens page {2}, and 160 remains for the totals.
        if (rowHeights[i] > room && pages.back().count > 0) {
            pages.push_back(PageSpan{i, 0, false});
            room = laterRoom;
        }
        ++pages.back().count;
        room -= rowHeights[i];
    }
    if (totalsHeight > room) pages.push_back(PageSpan{rowHeights.size(), 0, false});
    pages.back().totals = true;
    return pages;
}

} // namespace velt::batchwindow
