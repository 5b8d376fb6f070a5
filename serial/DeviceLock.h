#pragma once
// One user of a device, whatever name opened it. A lock file goes by the
// path, so /dev/serial/by-id/... and /dev/ttyUSB0 would be two devices, and
// root passes the terminal's exclusive mode; an advisory lock on the open
// file itself holds for every name and every user.

#include <cstdint>
#include <optional>
#include <string>

namespace velt::serial {

// False when another open of the same device holds the lock.
bool lockOpenDevice(int fd);

// The process holding the device's lock, from the system's lock table.
std::optional<std::int64_t> deviceLockHolder(const std::string& devicePath);

// Parses one table line ("1: FLOCK  ADVISORY  WRITE 4242 00:05:87 0 EOF")
// for a lock on the given file; the holder's process id when it matches.
std::optional<std::int64_t> holderInLockLine(const std::string& line, unsigned major, unsigned minor,
                                             std::uint64_t inode);

} // namespace velt::serial
