/*
 * The arbiter and every lease it hands out share one State. A lease holds an id and counts as the
 * holder only while the State's holder equals that id. Each take gives a fresh id from nextId, so
 * an old lease whose id was replaced can never free a later holder. stopUser runs the holder's
 * stop callback and then frees the State if that holder is still in place. reopen checks the lease
 * before it calls the lent port object.
 */
#include "PortArbiter.h"

#include "serial/cComm.h"

#include <utility>

namespace velt::serial {

struct PortLease::State {
    // Ids start at 1, so a lease that has been taken never carries the free value.
    std::uint64_t holder = 0; // 0: free
    std::uint64_t nextId = 1;
    std::string user;
    std::function<void()> stop;

    void free()
    {
        holder = 0;
        user.clear();
        stop = nullptr;
    }
};

// The moved-from lease is left with id 0, so its destructor's release frees nothing.
PortLease::PortLease(PortLease&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0))
{
}

PortLease& PortLease::operator=(PortLease&& other) noexcept
{
    if (this != &other) {
        // The port this lease held is freed before the lease is overwritten with the other's.
        release();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

PortLease::~PortLease()
{
    release();
}

void PortLease::release()
{
    // Only the current holder frees the port. A stale lease just drops its share of the State.
    if (held()) state_->free();
    state_.reset();
    id_ = 0;
}

bool PortLease::held() const
{
    return state_ && id_ != 0 && state_->holder == id_;
}

PortArbiter::PortArbiter() : state_(std::make_shared<PortLease::State>()) {}

PortArbiter::~PortArbiter()
{
    stopUser();
}

std::optional<PortLease> PortArbiter::take(std::string user, std::function<void()> stop)
{
    if (busy()) return std::nullopt;
    // Ids only grow. If the first take gets 1 and a second take after release gets 2, lease 1
    // reports held() false from then on.
    const std::uint64_t id = state_->nextId++;
    state_->holder = id;
    state_->user = std::move(user);
    state_->stop = std::move(stop);
    // Raised after the State is filled in, so handlers already see busy() and user().
    Taken();
    return PortLease(state_, id);
}

bool PortArbiter::busy() const
{
    return state_->holder != 0;
}

std::string PortArbiter::user() const
{
    return state_->user;
}

void PortArbiter::stopUser()
{
    if (!busy()) return;
    const std::uint64_t holder = state_->holder;
    // The holder may release (and even take again) from inside stop.
    if (auto stop = std::exchange(state_->stop, nullptr)) stop();
    // If stop released the port and someone took it again, the holder id differs and the new
    // holder is kept.
    if (state_->holder == holder) state_->free();
}

Result<void, ReopenFailure> PortArbiter::reopen(const PortLease& lease, const protocol::LineSettings& line)
{
    if (lease.state_ != state_ || !lease.held()) return Unexpected(ReopenFailure::NotHolder);
    if (!port_) return Unexpected(ReopenFailure::NoPort);
    if (line.parity < 0 || line.parity > 2) return Unexpected(ReopenFailure::NotOpened);
    // Stop bits of 2 become 1, and anything else becomes 0. Parity has already been checked to be
    // 0 to 2.
    const std::int32_t code = port_->ReopenComm(static_cast<std::int32_t>(line.baud), line.stopBits == 2 ? 1 : 0,
                                                line.parity);
    if (code == cComm::BaudNotSupported) return Unexpected(ReopenFailure::NotOpened); // left as it was
    // Raised for every other code, including failed opens, so the window shows the settings that
    // were tried.
    Reopened(PortReopened{line, code});
    if (code != cComm::OpenOk) return Unexpected(ReopenFailure::NotOpened);
    return {};
}

std::string portBusyText(const std::string& user)
{
    return "串口正被" + user + "使用，请稍候!";
}

} // namespace velt::serial
