/*
 * Opens the module's end of a line as a non-blocking file descriptor, either a new pseudo-terminal
 * or an existing device, and moves bytes over it. openPty or openDevice comes first. link() may
 * then publish the path under another name. The destructor removes that link only while it still
 * points at this endpoint's path, then closes the descriptors.
 */
#include "LineEndpoint.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace velt::sim {
namespace {

Unexpected<std::string> lastError(const std::string& what)
{
    return Unexpected(what + ": " + std::strerror(errno));
}

// Leaves the line alone when its settings cannot be read. A baud with no case, such as the 0 that
// openPty passes, sets raw mode but keeps the rate.
void makeRaw(int fd, int baud)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return;
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    speed_t speed = 0;
    switch (baud) {
    case 1200: speed = B1200; break;
    case 2400: speed = B2400; break;
    case 4800: speed = B4800; break;
    case 9600: speed = B9600; break;
    case 19200: speed = B19200; break;
    case 38400: speed = B38400; break;
    case 57600: speed = B57600; break;
    case 115200: speed = B115200; break;
    default: break; // rates without a constant stay as they are
    }
    if (speed) ::cfsetspeed(&tio, speed);
    ::tcsetattr(fd, TCSANOW, &tio);
}

int rateOf(speed_t speed)
{
    switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

} // namespace

std::optional<LineSettings> LineEndpoint::masterSettings() const
{
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return std::nullopt;
    LineSettings line;
    // Rates without a constant listed here come out as 0, which describe() shows as an unknown
    // rate.
    line.baud = rateOf(::cfgetospeed(&tio));
    line.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    // Linux keeps PARENB off on a pseudo-terminal but keeps PARODD: even
    // parity then looks like none.
    if (tio.c_cflag & PARODD) line.parity = LineParity::Odd;
    else if (tio.c_cflag & PARENB) line.parity = LineParity::Even;
    else line.parity = LineParity::NoneOrEven;
    return line;
}

LineEndpoint::Opened LineEndpoint::openPty()
{
    std::unique_ptr<LineEndpoint> e(new LineEndpoint);
    e->fd_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    // On any failure the unique_ptr deletes the half-built endpoint. The destructor closes only
    // descriptors that were opened, since both start at -1.
    if (e->fd_ < 0 || ::grantpt(e->fd_) != 0 || ::unlockpt(e->fd_) != 0)
        return lastError("cannot make a pseudo-terminal");
    const char* name = ::ptsname(e->fd_);
    if (!name) return lastError("cannot name the pseudo-terminal");
    e->path_ = name;
    e->keepOpenFd_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (e->keepOpenFd_ < 0) return lastError("cannot open " + e->path_);
    makeRaw(e->keepOpenFd_, 0);
    ::fcntl(e->fd_, F_SETFL, ::fcntl(e->fd_, F_GETFL) | O_NONBLOCK);
    return e;
}

LineEndpoint::Opened LineEndpoint::openDevice(const std::string& path, int baud)
{
    std::unique_ptr<LineEndpoint> e(new LineEndpoint);
    e->fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (e->fd_ < 0) return lastError("cannot open " + path);
    e->path_ = path;
    makeRaw(e->fd_, baud);
    return e;
}

LineEndpoint::~LineEndpoint()
{
    if (!link_.empty()) {
        char target[4096];
        // readlink does not terminate the text, so only n bytes are compared. A link that now
        // points elsewhere is left in place.
        const ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path_) ::unlink(link_.c_str());
    }
    if (keepOpenFd_ >= 0) ::close(keepOpenFd_);
    if (fd_ >= 0) ::close(fd_);
}

Result<void, std::string> LineEndpoint::link(const std::string& linkPath)
{
    struct stat st{};
    // lstat does not follow the link, so an existing symlink is replaced even when it dangles,
    // while any other kind of file stops the call.
    if (::lstat(linkPath.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) return Unexpected(linkPath + " exists and is not a symlink; not replacing it");
        ::unlink(linkPath.c_str());
    }
    if (::symlink(path_.c_str(), linkPath.c_str()) != 0) return lastError("cannot link " + linkPath);
    link_ = linkPath;
    return {};
}

// Returns true once the descriptor would block, after appending everything read. End of file or
// any other error returns false, possibly after appending some bytes.
bool LineEndpoint::readAvailable(std::vector<std::uint8_t>& out)
{
    std::uint8_t buf[512];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            out.insert(out.end(), buf, buf + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false; // end of file or an error such as EIO: the far side is gone
    }
}

void LineEndpoint::write(std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    int stalls = 0;
    // Each stall waits up to 10 ms for room, so after 10 stalls (about 100 ms of waiting) the rest
    // is dropped. An error other than EAGAIN or EINTR drops it at once.
    while (done < bytes.size() && stalls < 10) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 10);
        ++stalls;
    }
}

} // namespace velt::sim
