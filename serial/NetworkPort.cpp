#include "serial/NetworkPort.h"

#include <QHostInfo>
#include <QTcpSocket>

namespace velt {

NetworkPort::NetworkPort(net::NetworkLine line) : line_(std::move(line)) {}

NetworkPort::~NetworkPort() { close(); }

std::string NetworkPort::connectTo(int timeoutMs)
{
    close();
    socket_ = std::make_unique<QTcpSocket>();
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this] {
        take();
        if (arrived_) arrived_();
    });
    // A name is looked up here, in this thread: a lookup left running in
    // Qt's pool when the program ends can bring the ending down.
    QHostAddress address(QString::fromStdString(line_.host));
    if (address.isNull()) {
        const QHostInfo info = QHostInfo::fromName(QString::fromStdString(line_.host));
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            lastError_ = "cannot connect to " + net::hostAndPort(line_) + ": " + info.errorString().toStdString();
            socket_.reset();
            return lastError_;
        }
        address = info.addresses().front();
    }
    socket_->connectToHost(address, line_.port);
    if (!socket_->waitForConnected(timeoutMs)) {
        lastError_ = "cannot connect to " + net::hostAndPort(line_) + ": " + socket_->errorString().toStdString();
        socket_.reset();
        return lastError_;
    }
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return {};
}

void NetworkPort::close()
{
    if (!socket_) return;
    socket_->disconnect();
    socket_->abort();
    socket_.reset();
    received_.clear();
    reader_ = net::MbapReader();
}

// Everything the socket holds, into RTU bytes for the reader.
void NetworkPort::take()
{
    if (!socket_) return;
    const QByteArray bytes = socket_->readAll();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    if (line_.framing == net::Framing::RtuOverTcp) {
        received_.insert(received_.end(), data, data + bytes.size());
        return;
    }
    reader_.push(data, static_cast<std::size_t>(bytes.size()));
    while (auto frame = reader_.next()) {
        if (frame->transactionId != transactionId_) {
            ++staleReplies_;
            continue;
        }
        const Bytes rtu = net::rtuOf(frame->unit, frame->pdu);
        received_.insert(received_.end(), rtu.begin(), rtu.end());
    }
}

int NetworkPort::read(std::uint8_t* buf, int len, int lost)
{
    if (!socket_) return lost;
    take();
    if (received_.empty()) {
        if (socket_->state() != QAbstractSocket::ConnectedState) {
            lastError_ = "the connection to " + net::hostAndPort(line_) + " was lost: "
                         + socket_->errorString().toStdString();
            return lost;
        }
        return 0;
    }
    const int n = std::min(len, static_cast<int>(received_.size()));
    std::copy_n(received_.begin(), n, buf);
    received_.erase(received_.begin(), received_.begin() + n);
    return n;
}

int NetworkPort::write(const std::uint8_t* buf, int len)
{
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return -1;
    Bytes out(buf, buf + len);
    if (line_.framing == net::Framing::ModbusTcp) {
        const auto mbap = net::mbapOfRtu(out, ++transactionId_);
        if (!mbap) return -1; // not a whole RTU frame: nothing to carry
        out = *mbap;
    }
    if (socket_->write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size()))
        != static_cast<qint64>(out.size()))
        return -1;
    socket_->flush();
    return len;
}

} // namespace velt
