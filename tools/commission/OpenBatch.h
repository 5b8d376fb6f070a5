#pragma once
// The batch window as the program opens it: file dialogs, the desktop's
// PDF viewer, the record through Qt SQL.

#include "tools/common/ToolContext.h"

#include <string>

class QWidget;

namespace velt::batchwindow {

class BatchWindow;

BatchWindow* makeBatchWindow(tools::ToolContext& context, const std::string& version, QWidget* parent);

} // namespace velt::batchwindow
