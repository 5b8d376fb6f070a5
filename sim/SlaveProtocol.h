#pragma once
// The module's side of a Modbus RTU exchange: one checked request frame in,
// the reply frame out. Functions 03, 04, 06 and 16; any other function gets
// exception 01. Requests to the module's own station address and to 0 are
// served (the one module on the line answers 0, which the tool relies on);
// replies always carry the module's own address as it was when the request
// came in, so a master learns which station answered.

#include "protocol/FrameCodec.h"
#include "protocol/ModbusException.h"
#include "sim/ModuleModel.h"

#include <cstdint>
#include <optional>
#include <span>

namespace velt::sim {

inline constexpr std::uint8_t kBroadcastAddress = 0;

// The reply to a request frame, CRC included; nullopt when the module stays
// silent (bad CRC, too short, or another station's request).
std::optional<protocol::Bytes> Serve(ModuleModel& module, std::span<const std::uint8_t> request, std::uint64_t nowMs);

// A bus of modules on one line: the module whose address the request names
// answers. One module alone answers station 0 as well; on a bus of several
// a request to 0 gets no reply (their answers would collide on the line).
std::optional<protocol::Bytes> ServeBus(std::span<ModuleModel> modules, std::span<const std::uint8_t> request,
                              std::uint64_t nowMs);

// Station, function with its top bit set, exception code, CRC.
protocol::Bytes MakeExceptionReply(std::uint8_t address, std::uint8_t function, protocol::ExceptionCode code);

} // namespace velt::sim
