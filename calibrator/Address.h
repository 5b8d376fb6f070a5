#pragma once
// Where the calibrator is, as the command line names it: "manual" (the
// operator sets it by hand), "scpi:DEVICE" (its remote interface on a
// serial port) or "scpi+tcp://HOST[:PORT]" (a raw TCP socket, 5025 unless
// given).

#include "base/Result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velt::calibrator {

inline constexpr std::uint16_t kRawSocketPort = 5025;

struct Address {
    enum class Kind { Manual, Serial, Tcp };
    Kind kind = Kind::Manual;
    std::string device; // Serial
    std::string host;   // Tcp, without brackets
    std::uint16_t port = kRawSocketPort;
    bool operator==(const Address&) const = default;
};

// The address, or why text is not one (in English).
Result<Address, std::string> parseAddress(std::string_view text);
// As the command line writes it.
std::string addressText(const Address& address);

} // namespace velt::calibrator
