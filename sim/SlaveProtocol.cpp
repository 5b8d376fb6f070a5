/*
 * Answers Modbus RTU requests for the simulated modules. Serve checks length, CRC and address,
 * then handles read holding (03), read input (04), write single (06) and write multiple (16)
 * registers against a ModuleModel, and turns any refusal from the model into an exception reply.
 * ServeBus picks the module on a shared line that gets a request. nullopt means silence: no reply
 * is sent for a frame that is not addressed here or that arrived damaged.
 */
#include "SlaveProtocol.h"

#include <vector>

namespace velt::sim {
namespace {

std::uint16_t word(std::span<const std::uint8_t> f, std::size_t at)
{
    return static_cast<std::uint16_t>(f[at] << 8 | f[at + 1]);
}

void putWord(protocol::Bytes& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

} // namespace

protocol::Bytes MakeExceptionReply(std::uint8_t address, std::uint8_t function, protocol::ExceptionCode code)
{
    // Setting the function code's high bit marks an exception: 0x03 becomes 0x83.
    return protocol::WithCrc({address, static_cast<std::uint8_t>(function | 0x80), static_cast<std::uint8_t>(code)});
}

std::optional<protocol::Bytes> Serve(ModuleModel& module, std::span<const std::uint8_t> request, std::uint64_t nowMs)
{
    // Four bytes are address, function and CRC; a frame with a bad CRC gets no answer rather than
    // a refusal.
    if (request.size() < 4 || !protocol::CheckFrame(request, static_cast<int>(request.size()))) return std::nullopt;
    const std::uint8_t station = module.address();
    // A broadcast is answered too, with the module's own address in the reply.
    if (request[0] != station && request[0] != kBroadcastAddress) return std::nullopt;

    const std::uint8_t function = request[1];
    // For an 8-byte read request, pdu is the 5 bytes from the function to the count.
    const std::span<const std::uint8_t> pdu = request.subspan(1, request.size() - 3); // function .. last data byte
    const auto refuse = [&](protocol::ExceptionCode code) { return MakeExceptionReply(station, function, code); };

    switch (function) {
    case 0x03:
    case 0x04: {
        if (pdu.size() != 5) return refuse(protocol::ExceptionCode::IllegalDataValue);
        const std::uint16_t start = word(pdu, 1);
        const std::uint16_t count = word(pdu, 3);
        std::vector<std::uint16_t> values;
        const auto failed = function == 0x03 ? module.readHolding(start, count, nowMs, values)
                                             : module.readInput(start, count, nowMs, values);
        if (failed) return refuse(*failed);
        protocol::Bytes reply{station, function, static_cast<std::uint8_t>(values.size() * 2)};
        for (const auto v : values) putWord(reply, v);
        return protocol::WithCrc(std::move(reply));
    }
    case 0x06: {
        if (pdu.size() != 5) return refuse(protocol::ExceptionCode::IllegalDataValue);
        const std::uint16_t value = word(pdu, 3);
        if (const auto failed = module.write(word(pdu, 1), std::span(&value, 1), nowMs)) return refuse(*failed);
        protocol::Bytes reply{station};
        // The reply echoes the request with the station address: function, register and value.
        reply.insert(reply.end(), pdu.begin(), pdu.end());
        return protocol::WithCrc(std::move(reply));
    }
    case 0x10: {
        if (pdu.size() < 6) return refuse(protocol::ExceptionCode::IllegalDataValue);
        const std::uint16_t start = word(pdu, 1);
        const std::uint16_t count = word(pdu, 3);
        const std::size_t byteCount = pdu[5];
        // Worked: count 2 needs byteCount 4 and a pdu of 10 bytes. Any mismatch is refused, as is
        // a count of 0 or above 123.
        if (count < 1 || count > 123 || byteCount != count * 2u || pdu.size() != 6 + byteCount) {
            return refuse(protocol::ExceptionCode::IllegalDataValue);
        }
        std::vector<std::uint16_t> values;
        for (std::size_t k = 0; k < count; ++k) values.push_back(word(pdu, 6 + 2 * k));
        if (const auto failed = module.write(start, values, nowMs)) return refuse(*failed);
        protocol::Bytes reply{station, function};
        putWord(reply, start);
        putWord(reply, count);
        return protocol::WithCrc(std::move(reply));
    }
    // Functions 01, 02, 05 and 15 are refused with Illegal Function like any other, even though
    // the framer knows their lengths.
    default: return refuse(protocol::ExceptionCode::IllegalFunction);
    }
}

std::optional<protocol::Bytes> ServeBus(std::span<ModuleModel> modules, std::span<const std::uint8_t> request,
                              std::uint64_t nowMs)
{
    // A lone module is served directly, so it answers broadcasts. On a bus, broadcasts get no
    // reply and the first module with the address serves the request.
    if (modules.size() == 1) return Serve(modules.front(), request, nowMs);
    if (request.empty() || request[0] == kBroadcastAddress) return std::nullopt;
    for (auto& module : modules) {
        if (module.address() == request[0]) return Serve(module, request, nowMs);
    }
    return std::nullopt;
}

} // namespace velt::sim
