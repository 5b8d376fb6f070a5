#pragma once
// Makes the widgets of a layout table inside a window: one widget per row,
// objectName = the control's name, geometry from 1/1440 inch (15 to a pixel
// at 96 dpi; Qt scales for high-dpi screens).

#include "ui/MainWindowLayout.h"

class QWidget;

namespace velt::ui {

void buildLayout(QWidget& window, std::span<const ControlRow> layout);

} // namespace velt::ui
