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

// What went wrong when the port object refused to open a port: the window's
// monitor line and the command's message are both made from it.
struct OpenFailure {
    int port = 0;
    std::string device;    // the device behind the port; empty when none is mapped
    int openCode = 0;      // cComm::OpenComm's return code
    std::int32_t baud = 0; // the rate asked for
    std::string reason;    // the system's words; may be empty
    bool permissionDenied = false;
    // Held by another program: its process id, 0 when unknown.
    std::optional<std::int64_t> holder;
};

// The lock file name Qt uses for a device: "LCK.." and the path without
// "/dev/", slashes as underscores.
std::string lockFileName(const std::string& devicePath);
// The folders Qt looks in for that lock file, in its order.
const std::vector<std::string>& lockFolders();

// The live process holding a device's lock file, if any (Unix).
std::optional<std::int64_t> lockHolderOf(const std::string& devicePath);

} // namespace velt::serial
