#pragma once
// Synchronous events with ordered subscribers, the way the window toolkit
// delivers them: every subscriber in subscription order, inside the call
// that raises the event. A subscriber may subscribe or unsubscribe anyone
// (itself included) while the event is being raised.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velt {

// Ends a subscription when destroyed (or on disconnect()).
class Connection {
public:
    Connection() = default;
    explicit Connection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
    Connection(Connection&& other) noexcept : disconnect_(std::exchange(other.disconnect_, nullptr)) {}
    Connection& operator=(Connection&& other) noexcept
    {
        if (this != &other) {
            disconnect();
            disconnect_ = std::exchange(other.disconnect_, nullptr);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { disconnect(); }

    void disconnect()
    {
        if (disconnect_) {
            auto d = std::exchange(disconnect_, nullptr);
            d();
        }
    }
    bool connected() const { return static_cast<bool>(disconnect_); }

private:
    std::function<void()> disconnect_;
};

template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    [[nodiscard]] Connection subscribe(Handler handler)
    {
        auto slot = std::make_shared<Slot>(Slot{state_->nextId++, std::move(handler), true});
        state_->subscribers.push_back(slot);
        std::weak_ptr<State> weak = state_;
        const std::uint64_t id = slot->id;
        return Connection([weak, id] {
            if (auto state = weak.lock()) state->remove(id);
        });
    }

    // Raises the event. Subscribers removed during the raise are skipped;
    // subscribers added during the raise get the next one.
    void operator()(Args... args) const
    {
        const auto snapshot = state_->subscribers;
        for (const auto& slot : snapshot) {
            if (slot->alive) slot->handler(args...);
        }
    }

    std::size_t subscriberCount() const { return state_->subscribers.size(); }

private:
    struct Slot {
        std::uint64_t id;
        Handler handler;
        bool alive;
    };
    struct State {
        std::vector<std::shared_ptr<Slot>> subscribers;
        std::uint64_t nextId = 1;
        void remove(std::uint64_t id)
        {
            for (auto it = subscribers.begin(); it != subscribers.end(); ++it) {
                if ((*it)->id == id) {
                    (*it)->alive = false;
                    subscribers.erase(it);
                    return;
                }
            }
        }
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace velt
