#pragma once
// Where a tool window first opens: beside the main window (right of it,
// else left of it), kept on the screen, never over the main window at the
// screen's top-left where a window system puts a window with no position.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace velt::app {

// Frames (with their title bars) in screen coordinates.
QPoint besideMainWindow(const QRect& mainFrame, const QSize& toolFrame, const QRect& screen);

} // namespace velt::app
