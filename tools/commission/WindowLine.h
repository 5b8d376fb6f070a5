#pragma once
// The batch following a module to other line settings on the main
// window's port: the main window reopens its port there. Reopening closes
// the port first, which takes it back from its user, the batch; while we
// follow, that is not the batch's end, and the port is taken again once it
// is open at the new settings.

#include "commission/BatchStation.h"
#include "serial/PortArbiter.h"
#include "tools/common/ToolContext.h"

#include <functional>
#include <optional>

namespace velt::batchwindow {

class WindowLine : public commission::LineControl {
public:
    // takenBack: the port was taken back by someone else than us.
    WindowLine(tools::ToolContext& context, std::function<void()> takenBack);
    void moveTo(const protocol::LineSettings& line, Done done) override;
    // True while our own reopening closes the port.
    bool following() const { return following_; }

private:
    tools::ToolContext& context_;
    std::function<void()> takenBack_;
    std::optional<serial::PortLease> lease_;
    bool following_ = false;
};

} // namespace velt::batchwindow
