#pragma once
// One user of the window's port at a time. A tool window takes the port
// for as long as it works with it; the main window's own requests and
// Auto-find ask first and stand back while it is taken. Whoever closes the
// port (or the window) asks the user to stop, and the user reports what it
// left undone before it lets go.

#include "base/Event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velt::serial {

class PortArbiter;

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

    // Raised when a user has just taken the port.
    Event<> Taken;

private:
    std::shared_ptr<PortLease::State> state_;
};

// The window's answer to a request while a tool holds the port.
std::string portBusyText(const std::string& user);

} // namespace velt::serial
