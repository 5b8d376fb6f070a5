#pragma once
// Modbus exception replies: the function code with its top bit set, then
// the exception code.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velt::protocol {

enum class ExceptionCode : std::uint8_t {
    IllegalFunction = 0x01,
    IllegalDataAddress = 0x02,
    IllegalDataValue = 0x03,
    ServerDeviceFailure = 0x04,
    ServerDeviceBusy = 0x06,
};

// The operator's name of an exception code; "" for a code without a name.
std::string exceptionName(std::uint8_t code);
// Its English name ("illegal data address"); "" for a code without a name.
std::string exceptionEnglishName(std::uint8_t code);
// Exceptions 0A and 0B: a gateway saying that nobody answered behind it.
inline bool gatewayFoundNoOne(std::uint8_t code) { return code == 0x0A || code == 0x0B; }

// For a checked reply whose function code has its top bit set, the monitor
// line that names the exception; nullopt for any other reply.
std::optional<std::string> describeExceptionReply(std::span<const std::uint8_t> reply);

} // namespace velt::protocol
