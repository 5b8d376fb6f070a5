#pragma once
// Modbus RTU framing: command texts to frames, CRC-16/MODBUS, hex text.
// Pure functions, no state.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velt::protocol {

using Bytes = std::vector<std::uint8_t>;

// Two upper-case hex digits of the low byte of n (256 gives "00", -1 "FF").
std::string Hex2(long long n);

// Splits the trimmed text at every delimiter and reads each piece as a hex
// byte of one or two digits. A piece that is empty, not hex or longer than
// two digits makes the whole text malformed: nullopt.
std::optional<Bytes> HexToBytes(std::string_view text, std::string_view delimiter);

// CRC-16/MODBUS over the first count bytes (count is clamped to the data).
void ModbusCRC(std::span<const std::uint8_t> data, int count, std::uint8_t& crcL, std::uint8_t& crcH);

// True when the first count bytes end in their own CRC. Fewer than 3 bytes,
// or a count beyond the data, is a bad frame.
bool CheckFrame(std::span<const std::uint8_t> data, int count);

// Every byte as Hex2, joined by single spaces; "" for no bytes.
std::string BytesToHex(std::span<const std::uint8_t> data);

// The two bytes read as a 16-bit two's-complement number, high byte first.
void byte_to_Integer(std::int16_t& Nums, std::uint8_t high, std::uint8_t low);

// The bytes followed by their CRC, low byte first.
Bytes WithCrc(Bytes frame);

// The command text's bytes followed by CRC low and high; nullopt when the
// text is malformed.
std::optional<Bytes> MakeFrame(std::string_view commandText);

} // namespace velt::protocol
