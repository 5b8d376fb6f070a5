/*
 * Builds RTU request frames with 16-bit fields high byte first, appends the CRC, and pairs each
 * frame with the normal reply length that the reply check waits for. Command bytes without a CRC
 * are parsed and sent back through the same builders, so parsed and built requests keep the same
 * count limits and reply lengths.
 */
#include "Request.h"

namespace velt::engine {
namespace {

void put16(protocol::Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

Request withCrc(protocol::Bytes frame, std::size_t replyLength)
{
    return Request{protocol::WithCrc(std::move(frame)), replyLength};
}

} // namespace

std::uint16_t Request::readCount() const
{
    const auto f = function();
    // The register count sits at frame bytes 4 and 5 of a read; the size check keeps a short frame
    // from being indexed past its end.
    return (f == kReadHolding || f == kReadInput) && frame.size() >= 6 ? get16(frame, 4) : 0;
}

std::optional<Request> readRegisters(std::uint8_t address, std::uint8_t function, std::uint16_t start,
                                     std::uint16_t count)
{
    if ((function != kReadHolding && function != kReadInput) || count < 1 || count > kMaxReadCount) {
        return std::nullopt;
    }
    protocol::Bytes b{address, function};
    put16(b, start);
    put16(b, count);
    // Station, function, byte count, two bytes per register and the CRC: 3 registers give 5 + 6 =
    // 11.
    return withCrc(std::move(b), 5 + 2 * std::size_t{count});
}

Request writeRegister(std::uint8_t address, std::uint16_t reg, std::uint16_t value)
{
    protocol::Bytes b{address, kWriteSingle};
    put16(b, reg);
    put16(b, value);
    return withCrc(std::move(b), 8);
}

std::optional<Request> writeRegisters(std::uint8_t address, std::uint16_t start,
                                      std::span<const std::uint16_t> values)
{
    if (values.empty() || values.size() > kMaxWriteCount) return std::nullopt;
    protocol::Bytes b{address, kWriteMultiple};
    put16(b, start);
    put16(b, static_cast<std::uint16_t>(values.size()));
    // The byte count is a single byte; 123 values give 246, which still fits.
    b.push_back(static_cast<std::uint8_t>(values.size() * 2));
    for (const auto v : values) put16(b, v);
    return withCrc(std::move(b), 8);
}

std::optional<Request> requestFromBytes(std::span<const std::uint8_t> b)
{
    if (b.size() < 6) return std::nullopt;
    switch (b[1]) {
    case kReadHolding:
    case kReadInput:
        if (b.size() != 6) return std::nullopt;
        return readRegisters(b[0], b[1], get16(b, 2), get16(b, 4));
    case kWriteSingle:
        if (b.size() != 6) return std::nullopt;
        return writeRegister(b[0], get16(b, 2), get16(b, 4));
    case kWriteMultiple: {
        const std::uint16_t count = get16(b, 4);
        // The declared byte count must be twice the register count and cover exactly the rest of
        // the frame: a count of 2 needs b[6] = 4 and 11 bytes in all.
        if (b.size() < 7 || b[6] != 2 * count || b.size() != 7 + std::size_t{b[6]}) return std::nullopt;
        std::vector<std::uint16_t> values;
        for (std::size_t i = 7; i < b.size(); i += 2) values.push_back(get16(b, i));
        return writeRegisters(b[0], get16(b, 2), values);
    }
    default:
        return std::nullopt;
    }
}

std::optional<Request> requestFromCommandText(std::string_view text)
{
    const auto bytes = protocol::HexToBytes(text, " ");
    if (!bytes) return std::nullopt;
    return requestFromBytes(*bytes);
}

} // namespace velt::engine
