#pragma once
// One user of the window's port at a time. A tool window takes the port
// for as long as it works with it; the main window's own requests and
// Auto-find ask first and stand back while it is taken. Whoever closes the
// port (or the window) asks the user to stop, and the user reports what it
// left undone before it lets go. The holder may move the port to other
// line settings and keep it (reopen): nobody is stopped then, and the
// window only shows the settings.

#include "base/Event.h"
#include "base/Result.h"
#include "protocol/LineAfterWrite.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velt::serial {

class PortArbiter;
class cComm;

// Held by the user; letting it go (or destroying it) frees the port.
class PortLease {
public:
    PortLease() = default;
    PortLease(PortLease&& other) noexcept;
    PortLease& operator=(PortLease&& other) noexcept;
    PortLease(const PortLease&) = delete;
    PortLease& operator=(const PortLease&) = delete;
    ~PortLease();

    void release();
    bool held() const;

private:
    friend class PortArbiter;
    struct State;
    PortLease(std::shared_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
    std::shared_ptr<State> state_;
    std::uint64_t id_ = 0;
};

enum class ReopenFailure {
    NotHolder, // the lease is not the port's holder (any more)
    NoPort,    // no port object is lent
    NotOpened, // a rate the port object lacks, or the port did not open again
};

struct PortReopened {
    protocol::LineSettings line;
    std::int32_t openCode = 0; // cComm::OpenComm's
};

class PortArbiter {
public:
    PortArbiter();
    ~PortArbiter();

    // The port for user (a name the window can show, e.g. "模块总览");
    // nothing when someone else holds it. stop is called when the port must
    // be given up at once; the user ends its work there and reports it.
    std::optional<PortLease> take(std::string user, std::function<void()> stop);
    bool busy() const;
    // Who holds the port; empty when free.
    std::string user() const;
    // Asks the holder to stop and frees the port, whether or not the holder
    // let go of its lease.
    void stopUser();

    // The port object whose port is lent (null: none); the owner keeps it
    // valid while it is set.
    void lend(cComm* port) { port_ = port; }
    // For the holder of lease: the port closed and opened again at once at
    // these settings, the lease kept throughout.
    Result<void, ReopenFailure> reopen(const PortLease& lease, const protocol::LineSettings& line);

    // Raised when a user has just taken the port.
    Event<> Taken;
    // Raised once the holder's reopen has closed the port and tried to open it again.
    Event<const PortReopened&> Reopened;

private:
    std::shared_ptr<PortLease::State> state_;
    cComm* port_ = nullptr;
};

// The window's answer to a request while a tool holds the port.
std::string portBusyText(const std::string& user);

} // namespace velt::serial
