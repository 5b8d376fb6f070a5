/*
 * Lends the main window's open port to a tool. open checks the arbiter, Auto-find and the port,
 * then takes a lease whose reclaim callback cancels the engine. Only after that does it attach a
 * serial line and a transaction engine, and their sent and received frames are echoed to the
 * monitor when wanted. The destructor undoes these steps in reverse and hands the port back last.
 */
#include "WindowPortSession.h"

#include "tools/common/FrameLog.h"

namespace velt::tools {

Result<std::unique_ptr<WindowPortSession>, std::string> WindowPortSession::open(ToolContext& context, std::string user,
                                                                        std::function<void()> stopped)
{
    // The checks run in order: another holder, then Auto-find, then a closed port. Each returns
    // the window's message and takes nothing.
    if (context.portUse.busy()) return Unexpected(serial::portBusyText(context.portUse.user()));
    if (context.autoFindRunning && context.autoFindRunning()) return Unexpected(std::string(kAutoFindBusyText));
    if (!context.port.PortOpen()) return Unexpected(std::string("串口未打开!"));
    std::unique_ptr<WindowPortSession> session(new WindowPortSession(context));
    // The session may end before the window stops it: the watch tells.
    auto lease = context.portUse.take(std::move(user), [s = session.get(), watch = session->lifetime_.watch(),
                                                         stopped = std::move(stopped)] {
        // The engine is cancelled only while the session still exists, but stopped runs either
        // way.
        if (watch) s->engine_->cancelAll();
        if (stopped) stopped();
    });
    // When take yields no lease, the message names the current holder and the session, never
    // attached, is discarded.
    if (!lease) return Unexpected(serial::portBusyText(context.portUse.user()));
    session->lease_ = std::move(*lease);
    // The port is ours from here: only now does the port object stand aside.
    session->attach();
    return session;
}

WindowPortSession::WindowPortSession(ToolContext& context) : context_(context)
{
}

void WindowPortSession::attach()
{
    ToolContext& context = context_;
    line_ = std::make_unique<engine::SerialLine>(context.library, context.port);
    engine::Settings settings;
    // The inter-frame silence comes from the parity and stop bits the main window opened with,
    // read at the moment of attaching.
    settings.silenceMicros = engine::silenceOf(context.library, context.port, context.parity(), context.stopBits());
    engine_ = std::make_unique<engine::TransactionEngine>(context.clock, *line_, settings);
    sent_ = engine_->FrameSent.subscribe([this](const protocol::Bytes& frame) {
        if (framesWanted()) context_.monitor.AppendMonitor(sentLine(frame));
    });
    received_ = engine_->ReplyReceived.subscribe([this](const protocol::Bytes& frame) {
        if (framesWanted()) context_.monitor.AppendMonitor(receivedLine(frame));
    });
}

WindowPortSession::~WindowPortSession()
{
    // Queued work is cancelled and frame logging is cut before the engine and line are destroyed.
    // The lease is released only after line_ is gone, so the port is back with its port object
    // before the window can use it.
    if (engine_) engine_->cancelAll();
    sent_.disconnect();
    received_.disconnect();
    engine_.reset();
    line_.reset(); // the port object reads its port again
    lease_.release();
}

bool WindowPortSession::framesWanted() const
{
    // With no predicate set, every frame is logged.
    return !logFrames_ || logFrames_();
}

void WindowPortSession::logFailure(const engine::Outcome& outcome)
{
    if (!outcome.failure) return;
    // The engine's configured timeout supplies the milliseconds in a no-reply line.
    if (const auto line = failureLine(*outcome.failure, engine_->settings().timeoutMs))
        context_.monitor.AppendMonitor(*line);
}

} // namespace velt::tools
