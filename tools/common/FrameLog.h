#pragma once
// The monitor lines of a tool's traffic, in the window's own words: every
// frame sent and received as the request pipeline logs it, an exception
// reply named, and a request that got no reply.

#include "engine/Outcome.h"
#include "base/MonitorSink.h"

#include <optional>
#include <string>

namespace velt::tools {

std::string sentLine(const protocol::Bytes& frame);
std::string receivedLine(const protocol::Bytes& frame);
// The line for a transaction that failed; nullopt when the frames said it
// all already (an exception reply is named after its received line).
std::optional<std::string> failureLine(const engine::Failure& failure, int timeoutMs);
// A failure in a few words for a message or a report: "无应答 (1000 ms)",
// "异常码 02 (非法数据地址)", ...
std::string failureText(const engine::Failure& failure, int timeoutMs);
// "模块拒绝: 非法数据值": an exception answering a write, which therefore did not take.
std::string refusalText(std::uint8_t exceptionCode);

} // namespace velt::tools
