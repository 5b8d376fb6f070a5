#include "WindowPortSession.h"

#include "tools/common/FrameLog.h"

namespace velt::tools {

std::variant<std::unique_ptr<WindowPortSession>, std::string> WindowPortSession::open(ToolContext& context,
                                                                                      std::string user,
                                                                                      std::function<void()> stopped)
{
    if (context.portUse.busy()) return portBusyText(context.portUse.user());
    if (context.autoFindRunning && context.autoFindRunning()) return std::string(kAutoFindBusyText);
    if (!context.port.PortOpen()) return std::string("串口未打开!");
    // The session is made after the lease, so stop reaches it through this cell.
    auto self = std::make_shared<WindowPortSession*>(nullptr);
    auto lease = context.portUse.take(std::move(user), [self, stopped = std::move(stopped)] {
        if (*self) (*self)->engine_->cancelAll();
        if (stopped) stopped();
    });
    std::unique_ptr<WindowPortSession> session(new WindowPortSession(context, std::move(*lease)));
    *self = session.get();
    // The pointer is cleared when the session ends before the window stops it.
    session->selfCell_ = std::move(self);
    return session;
}

WindowPortSession::WindowPortSession(ToolContext& context, PortLease lease)
    : context_(context), lease_(std::move(lease))
{
    line_ = std::make_unique<engine::SerialLine>(context.library, context.port);
    engine::Settings settings;
    settings.silenceMicros = engine::silenceOf(context.library, context.port, context.parity(), context.stopBits());
    engine_ = std::make_unique<engine::TransactionEngine>(context.clock, *line_, settings);
    sent_ = engine_->FrameSent.subscribe([this](const Bytes& frame) {
        if (framesWanted()) context_.monitor.AppendMonitor(sentLine(frame));
    });
    received_ = engine_->ReplyReceived.subscribe([this](const Bytes& frame) {
        if (framesWanted()) context_.monitor.AppendMonitor(receivedLine(frame));
    });
}

WindowPortSession::~WindowPortSession()
{
    if (selfCell_) *selfCell_ = nullptr;
    engine_->cancelAll();
    sent_.disconnect();
    received_.disconnect();
    engine_.reset();
    line_.reset(); // the port object reads its port again
    lease_.release();
}

bool WindowPortSession::framesWanted() const
{
    return !logFrames_ || logFrames_();
}

void WindowPortSession::logFailure(const engine::Outcome& outcome)
{
    if (!outcome.failure) return;
    if (const auto line = failureLine(*outcome.failure, engine_->settings().timeoutMs))
        context_.monitor.AppendMonitor(*line);
}

} // namespace velt::tools
