#pragma once
// The trend's reads on the main window's open port. While sampling runs the
// trend is the port's user, through the same session as every tool window:
// the window's requests, 打开 and Auto-find stand back, another tool is
// told the port is busy. When the window takes the port back (closing it),
// a read in flight ends as a lost port; the next read takes the port again
// once it is open and free, so the trend resumes by itself.

#include "base/Result.h"
#include "tools/common/ToolContext.h"
#include "tools/common/WindowPortSession.h"
#include "readings/RegisterRead.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace velt::trend {

class TrendPortLink {
public:
    explicit TrendPortLink(tools::ToolContext& context);
    ~TrendPortLink();
    TrendPortLink(const TrendPortLink&) = delete;
    TrendPortLink& operator=(const TrendPortLink&) = delete;

    // Sampling starts: the port is taken, or why it cannot be.
    Result<void, std::string> take();
    // Sampling stopped: the port goes back; a read in flight ends as lost.
    void release();
    bool holding() const { return session_ != nullptr; }

    // Reads through the engine; without the port, PortLost at once.
    readings::RegisterReader reader();
    // Whether the trend's frames go to the monitor (its failures are the
    // trend window's to log).
    void setLogFrames(std::function<bool()> wanted) { logFrames_ = std::move(wanted); }

private:
    Result<void, std::string> openSession();
    void read(std::uint16_t first, std::uint16_t count, readings::ReplyHandler done);
    void endSession();

    tools::ToolContext& context_;
    std::function<bool()> logFrames_ = [] { return false; };
    std::unique_ptr<tools::WindowPortSession> session_;
    bool sampling_ = false;
    // Reads the engine still owes; answered here when the session ends,
    // since an ended engine calls back no more.
    std::map<std::uint64_t, readings::ReplyHandler> pending_;
    std::uint64_t nextRead_ = 1;
    Lifetime lifetime_;
};

} // namespace velt::trend
