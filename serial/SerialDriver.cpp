#include "SerialDriver.h"

#include "serial/DeviceLock.h"
#include "serial/OpenRefusal.h"
#include "serial/SerialLibrary.h"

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

PortFault refusalOf(const QSerialPort& serial, const std::string& device)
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
    PortFault fault{serial.errorString().toStdString(), false, std::nullopt};
    switch (classifyRefusal(facts)) {
    case OpenRefusal::PermissionDenied: fault.permissionDenied = true; break;
    case OpenRefusal::InUse: fault.holder = facts.lockHolder.value_or(0); break;
    case OpenRefusal::Other: break;
    }
    return fault;
}

} // namespace

bool SerialDriver::isVirtualDevice(const std::string& path)
{
    const QString canonical = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    return canonical.startsWith(QLatin1String("/dev/pts/")) || canonical == QLatin1String("/dev/ptmx");
}

Result<std::unique_ptr<LineDriver>, PortFault> SerialDriver::open(const std::string& device,
                                                                  std::function<void()> arrived)
{
    auto serial = std::make_unique<QSerialPort>();
    serial->setPortName(QString::fromStdString(device));
    if (!serial->open(QIODevice::ReadWrite)) return Unexpected(refusalOf(*serial, device));
#ifdef Q_OS_UNIX
    if (!lockOpenDevice(static_cast<int>(serial->handle()))) {
        // Open already under another name, by us or by another program.
        serial->close();
        return Unexpected(PortFault{"the device is in use", false, deviceLockHolder(device).value_or(0)});
    }
#endif
    QObject::connect(serial.get(), &QSerialPort::readyRead, std::move(arrived));
    return std::unique_ptr<LineDriver>(new SerialDriver(std::move(serial), isVirtualDevice(device)));
}

SerialDriver::SerialDriver(std::unique_ptr<QSerialPort> serial, bool isVirtual)
    : serial_(std::move(serial)), isVirtual_(isVirtual)
{
}

SerialDriver::~SerialDriver() { serial_->close(); }

bool SerialDriver::applied(bool ok)
{
    if (ok || isVirtual_) return true;
    failure_ = serial_->errorString().toStdString();
    return false;
}

bool SerialDriver::setLine(std::int32_t rate, int mode)
{
    bool ok = serial_->setBaudRate(rate);
    ok = serial_->setDataBits(dataBitsOf(mode)) && ok;
    ok = serial_->setStopBits((mode & 0x04) ? QSerialPort::TwoStop : QSerialPort::OneStop) && ok;
    ok = serial_->setParity(parityOf(mode)) && ok;
    return applied(ok);
}

bool SerialDriver::setFlow(int mode)
{
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    if (mode & 0x03) flow = QSerialPort::HardwareControl;
    else if (mode & 0x0C) flow = QSerialPort::SoftwareControl;
    return applied(serial_->setFlowControl(flow));
}

bool SerialDriver::setDtr(bool on) { return applied(serial_->setDataTerminalReady(on)); }

bool SerialDriver::setRts(bool on) { return applied(serial_->setRequestToSend(on)); }

long SerialDriver::baud() const { return serial_->baudRate(); }

int SerialDriver::read(std::uint8_t* buf, int len)
{
    if (serial_->bytesAvailable() == 0) {
        if (serial_->error() == QSerialPort::NoError && !driverHasNews(*serial_)) return 0;
        // Pull what the driver holds without blocking; a "timeout" here
        // only means nothing has arrived.
        serial_->waitForReadyRead(0);
        if (serial_->error() == QSerialPort::TimeoutError) serial_->clearError();
    }
    const qint64 n = serial_->read(reinterpret_cast<char*>(buf), len);
    if (n > 0) return static_cast<int>(n);
    if (deviceGone(*serial_)) {
        failure_ = serial_->errorString().toStdString();
        return SerialLibrary::kDeviceLost;
    }
    return 0;
}

// A serial line does not number its requests: sent again is sent.
int SerialDriver::write(const std::uint8_t* buf, int len, bool /*again*/, std::uint32_t timeoutMs)
{
    int done = 0;
#ifdef Q_OS_UNIX
    // Straight to the descriptor while nothing of ours is queued: the
    // port's own path arms a write notifier and wakes the event loop twice
    // for every frame, which costs more than the frame at fast rates.
    if (serial_->bytesToWrite() == 0) {
        const ssize_t n = ::write(static_cast<int>(serial_->handle()), buf, static_cast<size_t>(len));
        if (n == len) return len;
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            failure_ = std::strerror(errno);
            return -1;
        }
        done = n > 0 ? static_cast<int>(n) : 0; // the rest waits for room below
    }
#endif
    const qint64 queued = serial_->write(reinterpret_cast<const char*>(buf) + done, len - done);
    if (queued < 0) {
        failure_ = serial_->errorString().toStdString();
        return done > 0 ? done : -1;
    }
    QDeadlineTimer deadline(static_cast<qint64>(timeoutMs));
    while (serial_->bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!serial_->waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) break;
    }
    if (serial_->error() == QSerialPort::TimeoutError) serial_->clearError();
    return done + static_cast<int>(queued);
}

} // namespace velt::serial
