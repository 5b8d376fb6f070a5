#pragma once
// The simulated module's end of the line: a new pseudo-terminal (whose other
// side the master opens) or an existing device such as one end of a socat
// pair. Plain POSIX file descriptors; non-blocking.

#include "base/Result.h"
#include "sim/LineSettings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velt::sim {

class LineEndpoint {
public:
    using Opened = Result<std::unique_ptr<LineEndpoint>, std::string>;
    // A new raw pseudo-terminal; path() is the side for the master.
    static Opened openPty();
    // An existing device, set raw at the given rate where it allows.
    static Opened openDevice(const std::string& path, int baud);

    ~LineEndpoint();
    LineEndpoint(const LineEndpoint&) = delete;
    LineEndpoint& operator=(const LineEndpoint&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }

    // Makes linkPath a symlink to path(), replacing an old symlink there (but
    // no other kind of file); removed again when the endpoint closes.
    Result<void, std::string> link(const std::string& linkPath);

    // The settings the master has set on its side of a new pseudo-terminal
    // (its termios, which the pty's own side reads too); nullopt when they
    // cannot be read.
    std::optional<LineSettings> masterSettings() const;

    // Appends what has arrived; false when the line is gone.
    bool readAvailable(std::vector<std::uint8_t>& out);
    // Writes what the line takes now; a peer that does not read loses bytes,
    // as on a real line with nobody listening.
    void write(std::span<const std::uint8_t> bytes);

private:
    LineEndpoint() = default;

    int fd_ = -1;
    int keepOpenFd_ = -1; // our own handle on the pty's far side: no hang-up while the master is away
    std::string path_;
    std::string link_;
};

} // namespace velt::sim
