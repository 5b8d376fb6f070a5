#pragma once

class QWidget;

namespace velt::ui {

// The 使用说明 page: a window of its own beside the main window, not modal.
// Made once per owner and raised again on later calls.
QWidget* showHelpPage(QWidget& owner);

} // namespace velt::ui
