#pragma once
// 实时曲线 as the main window opens it: the trend on the window's open
// port (held only while sampling runs), asking the station address the
// window shows, its frames (when asked) and failures in the window's
// monitor box. The window deletes itself, and gives the port back, when
// closed. Without a chart (its module missing) there is no window: the
// user is told why in a message box.

#include "tools/common/ToolContext.h"

class QWidget;

namespace velt::trend {

class TrendWindow;

TrendWindow* openTrendWindow(tools::ToolContext& context, QWidget* parent = nullptr);

} // namespace velt::trend
