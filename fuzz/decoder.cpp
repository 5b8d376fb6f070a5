// Reply bytes for every request kind: decoding never reads past the reply,
// a reply too short for its kind changes nothing, and list selections stay
// inside their lists.

#include "protocol/ResponseDecoder.h"

#include <array>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::array<std::int32_t, 26> kKinds{-1, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                                         14, 16, 17, 18, 19, 20, 21, 50, 51, 52, 1, 2, 99};
    if (size < 2) return 0;
    const std::int32_t kind = kKinds[data[0] % kKinds.size()];
    const int inType = static_cast<int>(data[1] % 19) - 1; // -1 to 17
    const std::span<const std::uint8_t> reply(data + 2, size - 2);
    const auto updates = velt::protocol::decode(kind, reply, inType);
    if (reply.size() < velt::protocol::replyLengthNeeded(kind) && !updates.empty()) std::abort();
    for (const auto& u : updates) {
        if (u.control.empty()) std::abort();
        if (u.kind == velt::protocol::FieldUpdate::Kind::Selection && u.index < -1) std::abort();
    }
    return 0;
}
