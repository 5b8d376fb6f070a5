#pragma once
// The trend's reads on the main window's open port: while sampling runs,
// a transaction engine borrows the port from the window's port object
// (which stands aside meanwhile) and asks the station the window names.
// The trend's frames go to the monitor box only when asked; failures are
// the window's to log.

#include "base/Clock.h"
#include "engine/SerialLine.h"
#include "engine/TransactionEngine.h"
#include "pipeline/MonitorSink.h"
#include "serial/SerialLibrary.h"
#include "serial/cComm.h"
#include "trend/RegisterRead.h"

#include <functional>
#include <memory>

namespace velt {

// An engine's outcome in the trend's terms.
RegisterReply trendReply(const engine::Outcome& outcome);

class TrendPortLink {
public:
    TrendPortLink(Clock& clock, SerialLibrary& library, cComm& comm, std::function<std::uint8_t()> station,
                  MonitorSink& monitor);
    ~TrendPortLink();
    TrendPortLink(const TrendPortLink&) = delete;
    TrendPortLink& operator=(const TrendPortLink&) = delete;

    // Reads through the engine; a closed port answers PortLost at once.
    ReadRegisters reader();
    // Gives the port back to the window (sampling stopped).
    void release();
    bool borrowing() const { return engine_ != nullptr; }

    void setLogFrames(std::function<bool()> wanted) { logFrames_ = std::move(wanted); }

private:
    void read(std::uint16_t first, std::uint16_t count, ReplyHandler done);
    void borrow();

    Clock& clock_;
    SerialLibrary& library_;
    cComm& comm_;
    std::function<std::uint8_t()> station_;
    MonitorSink& monitor_;
    std::function<bool()> logFrames_ = [] { return false; };
    std::unique_ptr<engine::SerialLine> line_;
    std::unique_ptr<engine::TransactionEngine> engine_;
    Connection sent_, received_;
    int inFlight_ = 0;
    bool releasePending_ = false;
    std::unique_ptr<Timer> releaseLater_;
    Connection releaseTick_;
    std::shared_ptr<TrendPortLink*> self_;
};

} // namespace velt
