#include "WindowPlacement.h"

#include <algorithm>

namespace velt::app {

QPoint besideMainWindow(const QRect& mainFrame, const QSize& toolFrame, const QRect& screen)
{
    constexpr int kGap = 8;
    int x = mainFrame.right() + 1 + kGap;
    if (x + toolFrame.width() > screen.right() + 1) {
        const int left = mainFrame.left() - kGap - toolFrame.width();
        // No room on either side: as far right as the screen allows.
        x = left >= screen.left() ? left : std::max(screen.left(), screen.right() + 1 - toolFrame.width());
    }
    const int y = std::clamp(mainFrame.top(), screen.top(),
                             std::max(screen.top(), screen.bottom() + 1 - toolFrame.height()));
    return {x, y};
}

} // namespace velt::app
