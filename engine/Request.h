#pragma once
// One request to one station: its RTU frame (CRC included) and the length
// of the reply it expects, so that a reply is complete when its bytes are
// in rather than after a quiet gap. Builders for the functions the module
// answers.

#include "protocol/FrameCodec.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velt::engine {

inline constexpr std::uint8_t kReadHolding = 0x03;
inline constexpr std::uint8_t kReadInput = 0x04;
inline constexpr std::uint8_t kWriteSingle = 0x06;
inline constexpr std::uint8_t kWriteMultiple = 0x10;
// Station, function | 0x80, exception code, CRC.
inline constexpr std::size_t kExceptionReplyLength = 5;
// At most 125 registers fit a read reply, 123 a multiple write.
inline constexpr std::uint16_t kMaxReadCount = 125;
inline constexpr std::uint16_t kMaxWriteCount = 123;

struct Request {
    protocol::Bytes frame;                  // CRC included
    std::size_t replyLength = 0;  // of a normal reply; an exception reply is 5

    std::uint8_t address() const { return frame.at(0); }
    std::uint8_t function() const { return frame.at(1); }
    // For 03 and 04: the number of registers asked for; 0 otherwise.
    std::uint16_t readCount() const;
};

// Reads count registers from start (03 holding, 04 input): reply 5 + 2n.
// nullopt for another function or a count outside 1..125.
std::optional<Request> readRegisters(std::uint8_t address, std::uint8_t function, std::uint16_t start,
                                     std::uint16_t count);
// Function 06: the reply echoes the request, 8 bytes.
Request writeRegister(std::uint8_t address, std::uint16_t reg, std::uint16_t value);
// Function 16: reply 8 bytes. nullopt for 0 or more than 123 values.
std::optional<Request> writeRegisters(std::uint8_t address, std::uint16_t start,
                                      std::span<const std::uint16_t> values);

// A request from the bytes of a frame without its CRC (station, function,
// data), as the command texts give them; the reply length follows from the
// function. nullopt for a function other than 03, 04, 06, 16 or a frame of
// the wrong size.
std::optional<Request> requestFromBytes(std::span<const std::uint8_t> withoutCrc);
// The same from a command text such as "01 03 00 2A 00 01".
std::optional<Request> requestFromCommandText(std::string_view text);

} // namespace velt::engine
