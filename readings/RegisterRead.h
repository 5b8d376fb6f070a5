#pragma once
// The one transaction the trend needs: read consecutive holding registers,
// asynchronously. Whoever owns the port (the engine on the window's open
// port, or a fake in tests) supplies it; the reply arrives later through
// the callback, on the same thread. A failed read carries the engine's
// failure whole; only the texts sort it into the few ways the trend shows.

#include "engine/Outcome.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velt::readings {

// How the trend's window, its CSV and the link state show a read.
enum class ReadOutcome {
    Ok,
    NoReply,    // timed out after the retries
    Exception,  // the module answered with a Modbus exception
    BadReply,   // CRC, address, function, length or echo did not check out
    PortLost,   // the port vanished, is closed, or the read was dropped with it
};

ReadOutcome outcomeOf(const std::optional<engine::Failure>& failure);

struct RegisterReply {
    std::optional<engine::Failure> failure; // empty: words are the answer
    std::vector<std::uint16_t> words;
    bool retried = false;                   // it took more than one try, or came after its timeout

    bool ok() const { return !failure; }
    ReadOutcome outcome() const { return outcomeOf(failure); }

    static RegisterReply answer(std::vector<std::uint16_t> words) { return {std::nullopt, std::move(words), false}; }
    static RegisterReply failed(engine::ErrorKind kind, std::uint8_t exceptionCode = 0)
    {
        return {engine::Failure{kind, exceptionCode}, {}, false};
    }
};

using ReplyHandler = std::function<void(const RegisterReply&)>;
using RegisterReader = std::function<void(std::uint16_t first, std::uint16_t count, ReplyHandler done)>;

} // namespace velt::readings
