#pragma once
// Which rows of the report go on which page. Worked out before anything is
// drawn, so that every page can say how many there are.

#include <cstddef>
#include <vector>

namespace velt::batchwindow {

struct PageSpan {
    std::size_t first = 0;
    std::size_t count = 0;
    bool totals = false; // the totals stand below this page's rows
};

// Rows of the given heights onto pages with firstRoom below the first
// page's heading and laterRoom on the others (the table's head is counted
// out of both). The totals follow the last row, on a page of their own
// when they do not fit under it. A row taller than a page gets a page.
std::vector<PageSpan> paginate(const std::vector<double>& rowHeights, double firstRoom, double laterRoom,
                               double totalsHeight);

} // namespace velt::batchwindow
