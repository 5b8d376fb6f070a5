#pragma once
// Asking the simulated module with the tool's command texts.

#include "protocol/FrameCodec.h"
#include "sim/ModuleModel.h"
#include "sim/SlaveProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace velt::test {

// The reply without its CRC as hex text, or "none" when the module is silent.
// A reply must carry a good CRC.
inline std::string Ask(sim::ModuleModel& module, std::string_view commandText, std::uint64_t nowMs)
{
    const auto frame = protocol::MakeFrame(commandText);
    if (!frame) return "malformed";
    const auto reply = sim::Serve(module, *frame, nowMs);
    if (!reply) return "none";
    EXPECT_TRUE(protocol::CheckFrame(*reply, static_cast<int>(reply->size()))) << protocol::BytesToHex(*reply);
    return protocol::BytesToHex(std::span(reply->data(), reply->size() - 2));
}

// The one register of a read reply "AA 03 02 HH LL".
inline int Register(const std::string& replyHex, bool isSigned = false)
{
    const auto bytes = protocol::HexToBytes(replyHex, " ");
    if (!bytes || bytes->size() < 5) return -99999;
    const int u = (*bytes)[3] << 8 | (*bytes)[4];
    return isSigned && u >= 0x8000 ? u - 0x10000 : u;
}

} // namespace velt::test
