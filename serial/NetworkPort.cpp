#include "serial/NetworkPort.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QTcpSocket>

#include <array>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace velt::serial {
namespace {

// A read from the socket at a time; at most this many RTU bytes wait for
// read() before the rest is left in the connection; and the most the
// socket itself buffers. A reply is at most 256 bytes.
constexpr std::size_t kSocketRead = 4096;
constexpr std::size_t kMostWaiting = 4096;
constexpr qint64 kSocketBuffer = 64 * 1024;

} // namespace

NetworkPort::NetworkPort(protocol::net::NetworkLine line) : line_(std::move(line)) {}

NetworkPort::~NetworkPort() { close(); }

bool NetworkPort::connected() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }

void NetworkPort::failed(const std::string& what)
{
    lastError_ = what + " " + protocol::net::hostAndPort(line_) + ": " + (socket_ ? socket_->errorString().toStdString() : "");
}

void NetworkPort::connect()
{
    close();
    lastError_.clear();
    wasConnected_ = false;
    // A name is looked up here, in this thread: a lookup left running in
    // Qt's pool when the program ends can bring the ending down.
    QHostAddress address(QString::fromStdString(line_.host));
    if (address.isNull()) {
        const QHostInfo info = QHostInfo::fromName(QString::fromStdString(line_.host));
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            lastError_ = "cannot connect to " + protocol::net::hostAndPort(line_) + ": " + info.errorString().toStdString();
            return;
        }
        address = info.addresses().front();
    }
    socket_ = std::make_unique<QTcpSocket>();
    QTcpSocket* socket = socket_.get();
    socket->setReadBufferSize(kSocketBuffer);
    QObject::connect(socket, &QTcpSocket::readyRead, [this] {
        take();
        if (arrived_) arrived_();
    });
    QObject::connect(socket, &QTcpSocket::connected, [this, socket] {
        wasConnected_ = true;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (unsent_.empty()) return;
        socket->write(reinterpret_cast<const char*>(unsent_.data()), static_cast<qint64>(unsent_.size()));
        unsent_.clear();
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, [this, socket](QAbstractSocket::SocketError) {
        (void)socket;
        failed(wasConnected_ ? "the connection was lost to" : "cannot connect to");
        unsent_.clear();
    });
    socket->connectToHost(address, line_.port);
}

Result<void, std::string> NetworkPort::open(int waitMs)
{
    connect();
    if (!socket_) return Unexpected(lastError_);
    // A refusal comes at once; a slow connection goes on in the background.
    QElapsedTimer waited;
    waited.start();
    while (socket_->state() != QAbstractSocket::ConnectedState && socket_->state() != QAbstractSocket::UnconnectedState
           && waited.elapsed() < waitMs)
        socket_->waitForConnected(static_cast<int>(waitMs - waited.elapsed()));
    if (socket_->state() == QAbstractSocket::UnconnectedState) {
        failed("cannot connect to");
        return Unexpected(lastError_);
    }
    return {};
}

void NetworkPort::close()
{
    if (!socket_) return;
    socket_->disconnect();
    socket_->abort();
    socket_.reset();
    received_.clear();
    unsent_.clear();
    reader_.clear();
}

// What the socket holds, into RTU bytes for read(), until enough wait.
void NetworkPort::take()
{
    if (!socket_) return;
    std::array<std::uint8_t, kSocketRead> piece{};
    while (received_.size() < kMostWaiting) {
        const qint64 n = socket_->read(reinterpret_cast<char*>(piece.data()), static_cast<qint64>(piece.size()));
        if (n <= 0) return;
        if (line_.framing == protocol::net::Framing::RtuOverTcp) {
            received_.insert(received_.end(), piece.begin(), piece.begin() + n);
            continue;
        }
        reader_.push(piece.data(), static_cast<std::size_t>(n));
        while (auto frame = reader_.next()) {
            if (frame->transactionId != transactionId_) {
                ++wrongTransactionIds_;
                continue;
            }
            const protocol::Bytes rtu = protocol::net::rtuOf(frame->unit, frame->pdu);
            received_.insert(received_.end(), rtu.begin(), rtu.end());
        }
    }
}

std::size_t NetworkPort::heldBytes() const
{
    const std::size_t inSocket = socket_ ? static_cast<std::size_t>(socket_->bytesAvailable()) : 0;
    return inSocket + reader_.heldBytes() + received_.size();
}

protocol::net::DroppedReplies NetworkPort::dropped() const
{
    protocol::net::DroppedReplies dropped = reader_.dropped();
    dropped.wrongTransactionId = wrongTransactionIds_;
    return dropped;
}

int NetworkPort::read(std::uint8_t* buf, int len)
{
    take();
    if (received_.empty()) return 0;
    const int n = std::min(len, static_cast<int>(received_.size()));
    std::copy_n(received_.begin(), n, buf);
    received_.erase(received_.begin(), received_.begin() + n);
    return n;
}

int NetworkPort::write(const std::uint8_t* buf, int len, bool again)
{
    protocol::Bytes out(buf, buf + len);
    if (line_.framing == protocol::net::Framing::ModbusTcp) {
        const auto mbap = protocol::net::mbapOfRtu(out, again && transactionId_ != 0 ? transactionId_ : ++transactionId_);
        if (!mbap) return -1; // not a whole RTU frame: nothing to carry
        out = *mbap;
    }
    // Broken or never made: this request connects again.
    if (!socket_ || socket_->state() == QAbstractSocket::UnconnectedState) connect();
    if (!socket_) return -1; // the host is not known
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        unsent_.insert(unsent_.end(), out.begin(), out.end());
        return len;
    }
#ifdef Q_OS_UNIX
    // Straight to the socket while nothing of ours is queued: Qt's own path
    // buffers the frame and flushes it, which costs more than the frame.
    if (socket_->bytesToWrite() == 0) {
        const ssize_t n = ::send(static_cast<int>(socket_->socketDescriptor()), out.data(), out.size(),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(out.size())) return len;
        if (n > 0) out.erase(out.begin(), out.begin() + n); // the rest through Qt below
    }
#endif
    if (socket_->write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size()))
        != static_cast<qint64>(out.size()))
        return -1;
    socket_->flush();
    return len;
}

} // namespace velt::serial
