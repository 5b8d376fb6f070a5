#pragma once
// A tool's use of the main window's open port: the port is taken from the
// arbiter (the window's own requests stand back meanwhile), the engine runs
// over it, and its frames go to the window's monitor (every frame, unless
// the tool asks for them only at times). Ending the session
// (or losing the port to a close) cancels what is queued and gives the port
// back to the window.

#include "base/Lifetime.h"
#include "base/Result.h"
#include "engine/SerialLine.h"
#include "engine/TransactionEngine.h"
#include "tools/common/ToolContext.h"

#include <memory>
#include <string>
#include <variant>

namespace velt::tools {

class WindowPortSession {
public:
    // The port for user; a message for the window when it is closed or held.
    // stopped runs when whoever closes the port takes it back, after the
    // session has cancelled its requests and before the port closes.
    static Result<std::unique_ptr<WindowPortSession>, std::string> open(ToolContext& context, std::string user,
                                                                        std::function<void()> stopped);
    ~WindowPortSession();
    WindowPortSession(const WindowPortSession&) = delete;
    WindowPortSession& operator=(const WindowPortSession&) = delete;

    engine::TransactionEngine& engine() { return *engine_; }
    // Frames are logged only while wanted() says so (a tool that polls
    // would flood the monitor); failures are logged regardless.
    void logFramesWhen(std::function<bool()> wanted) { logFrames_ = std::move(wanted); }
    // Logs a failed transaction's line in the monitor.
    void logFailure(const engine::Outcome& outcome);
    // False once the window has taken the port back.
    bool active() const { return lease_.held(); }
    // The port at other line settings, still ours (PortArbiter::reopen).
    Result<void, serial::ReopenFailure> reopen(const protocol::LineSettings& line)
    {
        return context_.portUse.reopen(lease_, line);
    }

private:
    explicit WindowPortSession(ToolContext& context);
    void attach();
    bool framesWanted() const;

    ToolContext& context_;
    serial::PortLease lease_;
    std::unique_ptr<engine::SerialLine> line_;
    std::unique_ptr<engine::TransactionEngine> engine_;
    std::function<bool()> logFrames_;
    Connection sent_;
    Connection received_;
    Lifetime lifetime_;
};

} // namespace velt::tools
