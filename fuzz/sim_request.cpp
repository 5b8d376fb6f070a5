// Request bytes arriving at the simulated module, in chunks at arbitrary
// times: framing and serving never read past what arrived, and every reply
// it sends is a well-formed frame.

#include "sim/ModuleModel.h"
#include "sim/SlaveFramer.h"
#include "sim/SlaveProtocol.h"

#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velt::sim::ModuleModel module(velt::sim::ModuleConfig{}, velt::LocalTime{});
    velt::sim::SlaveFramer framer(4);
    std::uint64_t now = 0;
    std::span<const std::uint8_t> rest(data, size);
    auto serve = [&](const velt::protocol::Bytes& frame) {
        if (const auto reply = velt::sim::Serve(module, frame, now)) {
            if (!velt::protocol::CheckFrame(*reply, static_cast<int>(reply->size()))) std::abort();
        }
    };
    // Each chunk: one byte of delay (ms), one of length, then the bytes.
    while (rest.size() >= 2) {
        now += rest[0] % 16;
        const std::size_t n = std::min<std::size_t>(rest[1] % 32, rest.size() - 2);
        if (const auto frame = framer.idle(now)) serve(*frame);
        for (const auto& frame : framer.receive(rest.subspan(2, n), now)) serve(frame);
        rest = rest.subspan(2 + n);
    }
    if (const auto frame = framer.idle(now + 1000)) serve(*frame);
    return 0;
}
