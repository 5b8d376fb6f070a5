#pragma once
// What the main window's Auto-find command needs besides the detector: the
// probe, the monitor line of each detector event, and which list entries
// name the port and rate a module answered at. Plain values in and out, so
// the window only applies them.

#include "protocol/FrameCodec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt::autofind {

// Read holding registers 0 to 4 of station 0, which every module answers.
inline constexpr std::string_view kProbeCommand = "00 03 00 00 00 05";

// kProbeCommand as a frame: 00 03 00 00 00 05 84 18.
protocol::Bytes ProbeFrame();

// Monitor lines, one per detector event (AppendMonitor adds the CR LF).
std::string StartDetectLine(std::int32_t CurCommPort, std::int32_t CurBaudrate);
std::string EndDetectLine(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK);
std::string RecvDataLine(const protocol::Bytes& outData);
std::string AllOKLine();

// The ComboPort entry of the found port: the one whose text is "COM" and
// the port number. nullopt when the list has none (the selection stays).
std::optional<int> FoundPortEntry(const std::vector<std::string>& comboPortEntries, std::int32_t ComPort);

// The first Combt entry whose text, read as a number, equals the rate;
// nullopt when none does. An entry that is not a number never matches.
std::optional<int> FoundBaudEntry(const std::vector<std::string>& combtEntries, std::int32_t Baudrate);

} // namespace velt::autofind
