#pragma once
// The port panel's rules as plain functions: entry texts, restoring the
// saved choice, and the monitor line for a port that would not open.

#include "serial/OpenRefusal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt::ui {

// "COM" and the port number: COM1, COM3, ...
std::string portEntryText(int port);
// The number after "COM", or nullopt for any other text.
std::optional<int> portOfEntry(std::string_view entry);

// A saved value as decimal text; nullopt for anything else (empty, signs
// alone, trailing garbage, out of 32-bit range).
std::optional<int> parseSavedIndex(const std::optional<std::string>& saved);
// "ComPort": the saved index itself when it names one of count entries;
// otherwise -1 (no selection).
int restoredPortIndex(const std::optional<std::string>& saved, int count);
// "Baudrate": the saved index when it names one of count entries;
// otherwise 0.
int restoredBaudIndex(const std::optional<std::string>& saved, int count);

// One monitor line naming the port, its device and the reason. A denied
// permission on Linux points at the dialout group.
std::string openFailureLine(const serial::OpenFailure& failure, bool onLinux);

// The monitor text at load (or when the list is read again) naming the
// devices left out of the port list because the user may not open them;
// empty when there are none. On Linux the way in follows on a line of its
// own, so that the box's width never cuts it.
std::string permissionSkippedLine(const std::vector<std::string>& devices, bool onLinux);

// The text of the box shown when no port can be opened: "未发现串口!", and
// when devices were left out for lack of permission, which and the way in.
std::string noPortMessage(const std::vector<std::string>& refusedDevices, bool onLinux);

// One monitor line for an open port whose device went away; the device may
// be empty.
std::string portLostLine(int port, const std::string& device);

// One monitor line when a port that is a network line has opened: its kind
// and address, and that line settings do not apply; "" for a serial device.
std::string networkPortLine(int port, const std::string& device);

} // namespace velt::ui
