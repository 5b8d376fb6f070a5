#pragma once
// Why a device refused to open, told apart where Qt reports one error for
// several causes: another program holding the port (its lock file, or the
// device busy) is not a missing permission.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velt::serial {

enum class OpenRefusal { Other, PermissionDenied, InUse };

struct RefusalFacts {
    bool qtPermissionError = false; // what QSerialPort reported
    bool deviceReadWritable = false; // access(R_OK | W_OK) on the device
    std::optional<std::int64_t> lockHolder; // a live process named by the lock file
};

OpenRefusal classifyRefusal(const RefusalFacts& facts);

// The lock file name Qt uses for a device: "LCK.." and the path without
// "/dev/", slashes as underscores.
std::string lockFileName(const std::string& devicePath);
// The folders Qt looks in for that lock file, in its order.
const std::vector<std::string>& lockFolders();

// The live process holding a device's lock file, if any (Unix).
std::optional<std::int64_t> lockHolderOf(const std::string& devicePath);

} // namespace velt::serial
