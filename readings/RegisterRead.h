#pragma once
// The one transaction the trend needs: read consecutive holding registers,
// asynchronously. Whoever owns the port (the engine on the window's open
// port, or a fake in tests) supplies it; the reply arrives later through
// the callback, on the same thread.

#include <cstdint>
#include <functional>
#include <vector>

namespace velt::readings {

enum class ReadOutcome {
    Ok,
    NoReply,    // timed out after the retries
    Exception,  // the module answered with a Modbus exception
    BadReply,   // CRC, address, function or length did not check out
    PortLost,   // the port vanished or is closed
};

struct RegisterReply {
    ReadOutcome outcome = ReadOutcome::Ok;
    std::vector<std::uint16_t> words;  // when Ok
    std::uint8_t exceptionCode = 0;    // when Exception
    bool retried = false;              // it took more than one try, or came after its timeout

    bool ok() const { return outcome == ReadOutcome::Ok; }
};

using ReplyHandler = std::function<void(const RegisterReply&)>;
using RegisterReader = std::function<void(std::uint16_t first, std::uint16_t count, ReplyHandler done)>;

} // namespace velt::readings
