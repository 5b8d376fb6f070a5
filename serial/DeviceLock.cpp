/*
 * Takes an exclusive advisory lock on an open device descriptor. When another open holds it, finds
 * the holder by matching the device's file identity against the lines of /proc/locks. Both work
 * only on Linux: elsewhere the lock always succeeds and no holder is found.
 */
#include "DeviceLock.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#ifdef __linux__
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace velt::serial {

bool lockOpenDevice(int fd)
{
#ifdef __linux__
    // LOCK_NB makes a held lock fail at once instead of blocking.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
#else
    (void)fd;
    return true; // Windows opens a COM port exclusively by itself
#endif
}

std::optional<std::int64_t> holderInLockLine(const std::string& line, unsigned major, unsigned minor,
                                             std::uint64_t inode)
{
    std::istringstream in(line);
    std::string number, kind, mode, access, file;
    std::int64_t pid = 0;
    if (!(in >> number >> kind) || kind == "->") return std::nullopt; // a waiter, not a holder
    if (kind != "FLOCK" || !(in >> mode >> access >> pid >> file)) return std::nullopt;
    unsigned fileMajor = 0, fileMinor = 0;
    unsigned long long fileInode = 0;
    // The file field is hex major:minor, then a decimal inode, so "00:05:87" gives 0, 5 and 87.
    if (std::sscanf(file.c_str(), "%x:%x:%llu", &fileMajor, &fileMinor, &fileInode) != 3) return std::nullopt;
    if (fileMajor != major || fileMinor != minor || fileInode != inode || pid <= 0) return std::nullopt;
    return pid;
}

std::optional<std::int64_t> deviceLockHolder(const std::string& devicePath)
{
#ifdef __linux__
    struct stat st {};
    // stat follows symlinks, so a /dev/serial/by-id name yields the same device and inode as the
    // node it points to.
    if (::stat(devicePath.c_str(), &st) != 0) return std::nullopt;
    std::ifstream table("/proc/locks");
    for (std::string line; std::getline(table, line);) {
        // The first matching line gives the holder.
        if (auto pid = holderInLockLine(line, major(st.st_dev), minor(st.st_dev), st.st_ino)) return pid;
    }
#else
    (void)devicePath;
#endif
    return std::nullopt;
}

} // namespace velt::serial
