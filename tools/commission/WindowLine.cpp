#include "WindowLine.h"

namespace velt::batchwindow {

WindowLine::WindowLine(tools::ToolContext& context, std::function<void()> takenBack)
    : context_(context), takenBack_(std::move(takenBack))
{
}

void WindowLine::moveTo(const protocol::LineSettings& line, Done done)
{
    const std::string settings = commission::lineText(line);
    if (!context_.reopenPort) {
        done("the port cannot be reopened at " + settings);
        return;
    }
    lease_.reset();
    following_ = true;
    const bool open = context_.reopenPort(line);
    following_ = false;
    if (!open) {
        done("the port could not be reopened at " + settings);
        return;
    }
    // The close freed the port; the window's own requests wait again.
    lease_ = context_.portUse.take("批量配置", [this] { takenBack_(); });
    if (!lease_) {
        done("the port was taken by " + context_.portUse.user());
        return;
    }
    done("");
}

} // namespace velt::batchwindow
