/*
 * Classifies the bytes gathered so far against their request in a fixed order: station, function,
 * read byte count, then length, CRC, exception and write echo. A fault that shows in the first
 * bytes is reported before the rest of the reply arrives, and the CRC and echo are checked only
 * once the expected length is in.
 */
#include "ReplyCheck.h"

#include <algorithm>

namespace velt::engine {
namespace {

Verdict failed(ErrorKind kind, std::uint8_t code = 0)
{
    return Verdict{Verdict::Failed, 0, Failure{kind, code}};
}

// A write is confirmed only by its echo: 06 repeats register and value,
// 16 its start register and count; both sit in bytes 2..5.
bool echoesRequest(const Request& request, std::span<const std::uint8_t> rx)
{
    const std::uint8_t function = request.function();
    if (function != kWriteSingle && function != kWriteMultiple) return true;
    return std::equal(rx.begin() + 2, rx.begin() + 6, request.frame.begin() + 2);
}

} // namespace

Verdict checkReply(const Request& request, std::span<const std::uint8_t> rx)
{
    if (rx.empty()) return {};
    if (request.address() != 0 && rx[0] != request.address()) return failed(ErrorKind::WrongAddress);
    if (rx.size() < 2) return {};

    const std::uint8_t function = request.function();
    // An exception reply sets the top bit of the request's function, so a 03 request accepts 83 as
    // an exception.
    const bool exception = rx[1] == (function | 0x80);
    if (rx[1] != function && !exception) return failed(ErrorKind::WrongFunction);
    const std::size_t length = exception ? kExceptionReplyLength : request.replyLength;
    // For a read, the third byte is the data byte count, so a wrong count fails once three bytes
    // are in; a read of 2 registers needs 4 there and a 9-byte reply.
    if (!exception && request.readCount() > 0 && rx.size() >= 3 && rx[2] != 2 * request.readCount()) {
        return failed(ErrorKind::WrongLength);
    }
    if (rx.size() < length) return Verdict{Verdict::Incomplete, length, std::nullopt};

    if (!protocol::CheckFrame(rx, static_cast<int>(length))) return failed(ErrorKind::BadCrc);
    if (exception) return Verdict{Verdict::Failed, length, Failure{ErrorKind::Exception, rx[2]}};
    if (!echoesRequest(request, rx)) return failed(ErrorKind::WrongEcho);
    return Verdict{Verdict::Complete, length, std::nullopt};
}

} // namespace velt::engine
