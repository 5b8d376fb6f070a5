#include "QtSerialLibrary.h"

#include "serial/DeviceLock.h"
#include "serial/LineTables.h"
#include "serial/OpenRefusal.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#endif

namespace velt::serial {
namespace {

constexpr int kNotOpen = -1;
constexpr int kFailed = -2;

QSerialPort::DataBits dataBitsOf(int mode)
{
    switch (mode & 0x03) {
    case 0: return QSerialPort::Data5;
    case 1: return QSerialPort::Data6;
    case 2: return QSerialPort::Data7;
    default: return QSerialPort::Data8;
    }
}

QSerialPort::Parity parityOf(int mode)
{
    switch (mode & 0x38) {
    case 0x08: return QSerialPort::OddParity;
    case 0x18: return QSerialPort::EvenParity;
    case 0x28: return QSerialPort::MarkParity;
    case 0x38: return QSerialPort::SpaceParity;
    default: return QSerialPort::NoParity;
    }
}

// A pulled adapter shows as a resource error; a hung-up terminal (a pseudo-
// terminal whose far end closed) reads as end of file, which only the
// hang-up flag tells apart from a quiet line.
bool deviceGone(QSerialPort& serial)
{
    const auto error = serial.error();
    if (error == QSerialPort::ResourceError) return true;
    if (error != QSerialPort::ReadError) return false;
#ifdef Q_OS_UNIX
    pollfd p{static_cast<int>(serial.handle()), POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return true;
#endif
    serial.clearError();
    return false;
}

// False only when the driver surely holds nothing for us: no bytes, no
// hang-up. Asking the port instead costs a translated timeout text and two
// error signals on every empty read, and the engine reads the empty line
// before each send.
bool driverHasNews(QSerialPort& serial)
{
#ifdef Q_OS_UNIX
    pollfd p{static_cast<int>(serial.handle()), POLLIN, 0};
    return ::poll(&p, 1, 0) != 0;
#else
    (void)serial;
    return true;
#endif
}

} // namespace

QtSerialLibrary::QtSerialLibrary(PortMap map) : map_(std::move(map)) {}

QtSerialLibrary::~QtSerialLibrary() = default;

bool QtSerialLibrary::isVirtualDevice(const std::string& path)
{
    const QString canonical = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    return canonical.startsWith(QLatin1String("/dev/pts/")) || canonical == QLatin1String("/dev/ptmx");
}

QtSerialLibrary::OpenPort* QtSerialLibrary::find(int port)
{
    const auto it = open_.find(port);
    return it == open_.end() ? nullptr : &it->second;
}

QtSerialLibrary::OpenPort* QtSerialLibrary::findSerial(int port)
{
    OpenPort* p = find(port);
    return p && p->serial ? p : nullptr;
}

int QtSerialLibrary::openNetwork(int port, const std::string& text)
{
    forgetFailure(port);
    const auto parsed = protocol::net::parseNetworkLine(text);
    if (const auto* why = std::get_if<std::string>(&parsed)) {
        errors_[port] = *why;
        return kFailed;
    }
    auto network = std::make_unique<NetworkPort>(std::get<protocol::net::NetworkLine>(parsed));
    if (const std::string failure = network->open(); !failure.empty()) {
        errors_[port] = failure;
        return kFailed;
    }
    network->onBytes([this, port] { BytesArrived(port); });
    OpenPort open;
    open.network = std::move(network);
    open_[port] = std::move(open);
    return 0;
}

int QtSerialLibrary::applied(OpenPort& p, bool ok, int port)
{
    if (ok || p.isVirtual) return 0;
    errors_[port] = p.serial->errorString().toStdString();
    permissionDenied_.erase(port);
    holders_.erase(port);
    return kFailed;
}

void QtSerialLibrary::forgetFailure(int port)
{
    errors_.erase(port);
    permissionDenied_.erase(port);
    holders_.erase(port);
}

namespace {

OpenRefusal refusalOf(const QSerialPort& serial, const std::string& device, std::optional<std::int64_t>& holder)
{
    RefusalFacts facts;
    facts.qtPermissionError = serial.error() == QSerialPort::PermissionError;
    if (facts.qtPermissionError) {
        facts.lockHolder = lockHolderOf(device);
        if (!facts.lockHolder) facts.lockHolder = deviceLockHolder(device);
#ifdef Q_OS_UNIX
        facts.deviceReadWritable = ::access(device.c_str(), R_OK | W_OK) == 0;
#endif
    }
    holder = facts.lockHolder;
    return classifyRefusal(facts);
}

} // namespace

int QtSerialLibrary::sio_open(int port)
{
    if (find(port)) return kFailed; // already open through us
    const std::string device = map_.devicePath(port);
    if (device.empty()) {
        forgetFailure(port);
        errors_[port] = "no device is mapped to COM" + std::to_string(port);
        return kNotOpen;
    }
    if (protocol::net::looksLikeNetworkLine(device)) return openNetwork(port, device);
    auto serial = std::make_unique<QSerialPort>();
    serial->setPortName(QString::fromStdString(device));
    if (!serial->open(QIODevice::ReadWrite)) {
        forgetFailure(port);
        errors_[port] = serial->errorString().toStdString();
        std::optional<std::int64_t> holder;
        switch (refusalOf(*serial, device, holder)) {
        case OpenRefusal::PermissionDenied: permissionDenied_[port] = true; break;
        case OpenRefusal::InUse: holders_[port] = holder.value_or(0); break;
        case OpenRefusal::Other: break;
        }
        return kFailed;
    }
    forgetFailure(port);
#ifdef Q_OS_UNIX
    if (!lockOpenDevice(static_cast<int>(serial->handle()))) {
        // Open already under another name, by us or by another program.
        errors_[port] = "the device is in use";
        holders_[port] = deviceLockHolder(device).value_or(0);
        serial->close();
        return kFailed;
    }
#endif
    QObject::connect(serial.get(), &QSerialPort::readyRead, [this, port] { BytesArrived(port); });
    open_[port] = OpenPort{std::move(serial), isVirtualDevice(device), 100, nullptr, 0};
    return 0;
}

int QtSerialLibrary::sio_close(int port)
{
    auto it = open_.find(port);
    if (it == open_.end()) return kNotOpen;
    if (it->second.serial) it->second.serial->close();
    if (it->second.network) it->second.network->close();
    open_.erase(it);
    return 0;
}

int QtSerialLibrary::sio_ioctl(int port, int baud, int mode)
{
    OpenPort* p = find(port);
    if (!p) return kNotOpen;
    const std::int32_t rate = BaudRateOfCode(baud);
    if (rate <= 0) return kFailed;
    if (p->network) {
        p->baud = rate;
        return 0;
    }
    bool ok = p->serial->setBaudRate(rate);
    ok = p->serial->setDataBits(dataBitsOf(mode)) && ok;
    ok = p->serial->setStopBits((mode & 0x04) ? QSerialPort::TwoStop : QSerialPort::OneStop) && ok;
    ok = p->serial->setParity(parityOf(mode)) && ok;
    return applied(*p, ok, port);
}

int QtSerialLibrary::sio_flowctrl(int port, int mode)
{
    if (find(port) && !findSerial(port)) return 0;
    OpenPort* p = findSerial(port);
    if (!p) return kNotOpen;
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    if (mode & 0x03) flow = QSerialPort::HardwareControl;
    else if (mode & 0x0C) flow = QSerialPort::SoftwareControl;
    return applied(*p, p->serial->setFlowControl(flow), port);
}

int QtSerialLibrary::sio_DTR(int port, int mode)
{
    if (find(port) && !findSerial(port)) return 0;
    OpenPort* p = findSerial(port);
    if (!p) return kNotOpen;
    return applied(*p, p->serial->setDataTerminalReady(mode != 0), port);
}

int QtSerialLibrary::sio_RTS(int port, int mode)
{
    if (find(port) && !findSerial(port)) return 0;
    OpenPort* p = findSerial(port);
    if (!p) return kNotOpen;
    return applied(*p, p->serial->setRequestToSend(mode != 0), port);
}

long QtSerialLibrary::sio_getbaud(int port)
{
    OpenPort* p = find(port);
    if (!p) return 0;
    return p->network ? p->baud : p->serial->baudRate();
}

int QtSerialLibrary::sio_read(int port, std::uint8_t* buf, int len)
{
    OpenPort* p = find(port);
    if (!p || len <= 0) return kNotOpen;
    if (p->network) {
        // A broken connection is no lost device: the port stays open and
        // the next request connects again; the reason is kept meanwhile.
        if (const std::string why = p->network->lastError(); !why.empty()) errors_[port] = why;
        return p->network->read(buf, len);
    }
    if (p->serial->bytesAvailable() == 0) {
        if (p->serial->error() == QSerialPort::NoError && !driverHasNews(*p->serial)) return 0;
        // Pull what the driver holds without blocking; a "timeout" here
        // only means nothing has arrived.
        p->serial->waitForReadyRead(0);
        if (p->serial->error() == QSerialPort::TimeoutError) p->serial->clearError();
    }
    const qint64 n = p->serial->read(reinterpret_cast<char*>(buf), len);
    if (n > 0) return static_cast<int>(n);
    if (deviceGone(*p->serial)) {
        errors_[port] = p->serial->errorString().toStdString();
        return kDeviceLost;
    }
    return 0;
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
    if (p->network) {
        errors_.erase(port);
        if (p->network->write(buf, len, again) == len) return len;
        errors_[port] = p->network->lastError();
        return kFailed;
    }
    int done = 0;
#ifdef Q_OS_UNIX
    // Straight to the descriptor while nothing of ours is queued: the
    // port's own path arms a write notifier and wakes the event loop twice
    // for every frame, which costs more than the frame at fast rates.
    if (p->serial->bytesToWrite() == 0) {
        const ssize_t n = ::write(static_cast<int>(p->serial->handle()), buf, static_cast<size_t>(len));
        if (n == len) return len;
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            forgetFailure(port);
            errors_[port] = std::strerror(errno);
            return kFailed;
        }
        done = n > 0 ? static_cast<int>(n) : 0; // the rest waits for room below
    }
#endif
    const qint64 queued = p->serial->write(reinterpret_cast<const char*>(buf) + done, len - done);
    if (queued < 0) {
        forgetFailure(port);
        errors_[port] = p->serial->errorString().toStdString();
        return done > 0 ? done : kFailed;
    }
    QDeadlineTimer deadline(static_cast<qint64>(p->writeTimeout));
    while (p->serial->bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!p->serial->waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) break;
    }
    if (p->serial->error() == QSerialPort::TimeoutError) p->serial->clearError();
    return done + static_cast<int>(queued);
}

int QtSerialLibrary::sio_SetWriteTimeouts(int port, std::uint32_t totalTimeouts)
{
    OpenPort* p = find(port);
    if (!p) return kNotOpen;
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

std::string QtSerialLibrary::lastError(int port) const
{
    const auto it = errors_.find(port);
    return it == errors_.end() ? std::string() : it->second;
}

bool QtSerialLibrary::lastErrorIsPermission(int port) const
{
    const auto it = permissionDenied_.find(port);
    return it != permissionDenied_.end() && it->second;
}

protocol::net::DroppedReplies QtSerialLibrary::droppedReplies(int port) const
{
    const auto it = open_.find(port);
    return it != open_.end() && it->second.network ? it->second.network->dropped() : protocol::net::DroppedReplies{};
}

bool QtSerialLibrary::framesBySilence(int port) const
{
    const auto it = open_.find(port);
    return it == open_.end() || !it->second.network || it->second.network->line().framing != protocol::net::Framing::ModbusTcp;
}

std::optional<std::int64_t> QtSerialLibrary::lastErrorHolder(int port) const
{
    const auto it = holders_.find(port);
    if (it == holders_.end()) return std::nullopt;
    return it->second;
}

} // namespace velt::serial
