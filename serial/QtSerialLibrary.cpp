/*
 * Provides the sio_* calls over ports opened by number. The map gives the device path,
 * openLineDriver gives a line object kept in open_, and each call looks that object up. A call
 * returns -1 when the port is not open and -2 when the line refuses. faults_ keeps the reason for
 * ports that are not open, so the error calls still answer after a failed open or after close.
 */
#include "QtSerialLibrary.h"

#include "serial/LineTables.h"

namespace velt::serial {
namespace {

constexpr int kNotOpen = -1;
constexpr int kFailed = -2;

} // namespace

QtSerialLibrary::QtSerialLibrary(PortMap map) : map_(std::move(map)) {}

QtSerialLibrary::~QtSerialLibrary() = default;

QtSerialLibrary::OpenPort* QtSerialLibrary::find(int port)
{
    const auto it = open_.find(port);
    return it == open_.end() ? nullptr : &it->second;
}

const QtSerialLibrary::OpenPort* QtSerialLibrary::find(int port) const
{
    const auto it = open_.find(port);
    return it == open_.end() ? nullptr : &it->second;
}

int QtSerialLibrary::sio_open(int port)
{
    // A second open of the same port returns -2 and leaves the first one open.
    if (find(port)) return kFailed; // already open through us
    const std::string device = map_.devicePath(port);
    if (device.empty()) {
        faults_[port] = PortFault{"no device is mapped to COM" + std::to_string(port), false, std::nullopt};
        return kNotOpen;
    }
    // The callback captures the port number and raises BytesArrived with it.
    auto line = openLineDriver(device, [this, port] { BytesArrived(port); });
    if (!line) {
        faults_[port] = std::move(line).error();
        return kFailed;
    }
    // A successful open clears any older fault for that port.
    faults_.erase(port);
    open_[port] = OpenPort{std::move(*line)};
    return 0;
}

int QtSerialLibrary::sio_close(int port)
{
    auto it = open_.find(port);
    if (it == open_.end()) return kNotOpen;
    // Why it failed last is still asked for once it is closed.
    if (std::string why = it->second.line->failure(); !why.empty())
        faults_[port] = PortFault{std::move(why), false, std::nullopt};
    open_.erase(it);
    return 0;
}

int QtSerialLibrary::sio_ioctl(int port, int baud, int mode)
{
    OpenPort* p = find(port);
    if (!p) return kNotOpen;
    // The baud argument is a code. Codes that map to no rate return -2 before the line is touched.
    const std::int32_t rate = BaudRateOfCode(baud);
    if (rate <= 0) return kFailed;
    return p->line->setLine(rate, mode) ? 0 : kFailed;
}

int QtSerialLibrary::sio_flowctrl(int port, int mode)
{
    OpenPort* p = find(port);
    if (!p) return kNotOpen;
    return p->line->setFlow(mode) ? 0 : kFailed;
}

int QtSerialLibrary::sio_DTR(int port, int mode)
{
    OpenPort* p = find(port);
    if (!p) return kNotOpen;
    return p->line->setDtr(mode != 0) ? 0 : kFailed;
}

int QtSerialLibrary::sio_RTS(int port, int mode)
{
    OpenPort* p = find(port);
    if (!p) return kNotOpen;
    return p->line->setRts(mode != 0) ? 0 : kFailed;
}

long QtSerialLibrary::sio_getbaud(int port)
{
    const OpenPort* p = find(port);
    // A port that is not open reports 0.
    return p ? p->line->baud() : 0;
}

int QtSerialLibrary::sio_read(int port, std::uint8_t* buf, int len)
{
    OpenPort* p = find(port);
    // A length of zero or less is reported as -1, the same as a port that is not open.
    if (!p || len <= 0) return kNotOpen;
    return p->line->read(buf, len);
}

int QtSerialLibrary::sio_writeAgain(int port, const std::uint8_t* buf, int len)
{
    return write(port, buf, len, true);
}

int QtSerialLibrary::sio_write(int port, const std::uint8_t* buf, int len)
{
    return write(port, buf, len, false);
}

int QtSerialLibrary::write(int port, const std::uint8_t* buf, int len, bool again)
{
    OpenPort* p = find(port);
    if (!p) return kNotOpen;
    // Uses the port's write timeout, as set by sio_SetWriteTimeouts. A negative result becomes -2;
    // otherwise the count is passed through.
    const int n = p->line->write(buf, len, again, p->writeTimeout);
    return n < 0 ? kFailed : n;
}

int QtSerialLibrary::sio_SetWriteTimeouts(int port, std::uint32_t totalTimeouts)
{
    OpenPort* p = find(port);
    if (!p) return kNotOpen;
    // Only stored here; it takes effect on the next write.
    p->writeTimeout = totalTimeouts;
    return 0;
}

int QtSerialLibrary::sio_GetWriteTimeouts(int port, std::uint32_t& totalTimeouts)
{
    OpenPort* p = find(port);
    if (!p) return kNotOpen;
    totalTimeouts = p->writeTimeout;
    return 0;
}

PortFault QtSerialLibrary::fault(int port) const
{
    // An open port's fault is read from its line on each call, and it never marks a permission
    // error or a holder.
    if (const OpenPort* p = find(port)) return PortFault{p->line->failure(), false, std::nullopt};
    const auto it = faults_.find(port);
    return it == faults_.end() ? PortFault{} : it->second;
}

std::string QtSerialLibrary::lastError(int port) const { return fault(port).text; }

bool QtSerialLibrary::lastErrorIsPermission(int port) const { return fault(port).permissionDenied; }

std::optional<std::int64_t> QtSerialLibrary::lastErrorHolder(int port) const { return fault(port).holder; }

protocol::net::DroppedReplies QtSerialLibrary::droppedReplies(int port) const
{
    const OpenPort* p = find(port);
    return p ? p->line->droppedReplies() : protocol::net::DroppedReplies{};
}

bool QtSerialLibrary::framesBySilence(int port) const
{
    const OpenPort* p = find(port);
    // A port that is not open counts as framing by silence.
    return !p || p->line->framesBySilence();
}

} // namespace velt::serial
