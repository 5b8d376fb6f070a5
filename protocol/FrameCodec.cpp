/*
 * Turns space-separated hex command text into Modbus RTU frames and checks received frames against
 * their CRC. It also writes bytes back as hex. MakeFrame parses the text with HexToBytes, then
 * WithCrc appends the low and then the high CRC byte from ModbusCRC. CheckFrame recomputes the CRC
 * over all but the last two bytes and compares.
 */
#include "FrameCodec.h"

#include "protocol/TextScan.h"

#include <algorithm>

namespace velt::protocol {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// One or two hex digits only: "1F" gives 0x1F, while "" and "123" fail.
std::optional<std::uint8_t> parseHexByte(std::string_view piece)
{
    if (piece.empty() || piece.size() > 2) return std::nullopt;
    int value = 0;
    for (char c : piece) {
        const int digit = hexDigitValue(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + digit;
    }
    return static_cast<std::uint8_t>(value);
}

} // namespace

std::string Hex2(long long n)
{
    // Only the low byte counts: -1 gives "FF" and 0x1234 gives "34".
    const auto low = static_cast<unsigned>(static_cast<unsigned long long>(n) & 0xFFu);
    return {kHexDigits[low >> 4], kHexDigits[low & 0xF]};
}

std::optional<Bytes> HexToBytes(std::string_view text, std::string_view delimiter)
{
    if (delimiter.empty()) return std::nullopt;
    text = trimmed(text);
    Bytes out;
    // Every piece between delimiters must be a byte. A doubled space leaves an empty piece, which
    // fails the whole text.
    for (;;) {
        const auto at = text.find(delimiter);
        const auto byte = parseHexByte(text.substr(0, at));
        if (!byte) return std::nullopt;
        out.push_back(*byte);
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + delimiter.size());
    }
    return out;
}

void ModbusCRC(std::span<const std::uint8_t> data, int count, std::uint8_t& crcL, std::uint8_t& crcH)
{
    // The count is clamped to 0..data.size(), so a count that is too large cannot read past the
    // span.
    const auto n = static_cast<std::size_t>(std::clamp<long long>(count, 0, static_cast<long long>(data.size())));
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // This is the Modbus CRC-16: it starts at 0xFFFF and uses the reflected polynomial 0xA001.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<std::uint16_t>(crc >> 1);
    }
    crcL = static_cast<std::uint8_t>(crc & 0xFF);
    crcH = static_cast<std::uint8_t>(crc >> 8);
}

bool CheckFrame(std::span<const std::uint8_t> data, int count)
{
    // At least one byte must come before the two CRC bytes.
    if (count < 3 || static_cast<std::size_t>(count) > data.size()) return false;
    std::uint8_t lo = 0;
    std::uint8_t hi = 0;
    ModbusCRC(data, count - 2, lo, hi);
    return lo == data[static_cast<std::size_t>(count) - 2] && hi == data[static_cast<std::size_t>(count) - 1];
}

std::string BytesToHex(std::span<const std::uint8_t> data)
{
    std::string out;
    out.reserve(data.size() * 3);
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i) out += ' ';
        out += kHexDigits[data[i] >> 4];
        out += kHexDigits[data[i] & 0xF];
    }
    return out;
}

void byte_to_Integer(std::int16_t& Nums, std::uint8_t high, std::uint8_t low)
{
    // The two bytes are joined big-endian and read as signed: 0xFF and 0xFE give -2.
    Nums = static_cast<std::int16_t>(static_cast<std::uint16_t>((high << 8) | low));
}

Bytes WithCrc(Bytes frame)
{
    const int n = static_cast<int>(frame.size());
    // The frame is grown first, so the two new bytes can receive the CRC. n is the old size, so
    // only the command bytes are covered. "01 03 00 00 00 01" gains 84 0A.
    frame.resize(frame.size() + 2);
    ModbusCRC(frame, n, frame[static_cast<std::size_t>(n)], frame[static_cast<std::size_t>(n) + 1]);
    return frame;
}

std::optional<Bytes> MakeFrame(std::string_view commandText)
{
    auto bytes = HexToBytes(commandText, " ");
    if (!bytes) return std::nullopt;
    return WithCrc(std::move(*bytes));
}

} // namespace velt::protocol
