#pragma once
// The batch following a module to other line settings on the main
// window's port: the batch's session reopens the port there and keeps it
// throughout; the main window only shows the new settings.

#include "commission/BatchStation.h"
#include "tools/common/WindowPortSession.h"

namespace velt::batchwindow {

class WindowLine : public commission::LineControl {
public:
    WindowLine(tools::ToolContext& context, tools::WindowPortSession& session);
    void moveTo(const protocol::LineSettings& line, Done done) override;

private:
    tools::ToolContext& context_;
    tools::WindowPortSession& session_;
};

} // namespace velt::batchwindow
