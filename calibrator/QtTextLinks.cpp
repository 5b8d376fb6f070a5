/*
 * Wraps a QSerialPort and a QTcpSocket as TextLinks. Bytes from readyRead go through a LineCutter,
 * each whole line is raised as LineReceived, and the first loss is raised once as Lost, after
 * which send returns false. A serial link opens synchronously and fails with the port's own error.
 * A TCP link reaches its caller only through openTcpLink's callback, after the socket connects,
 * fails or runs out of time, whichever comes first.
 */
#include "calibrator/QtTextLinks.h"

#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>

namespace velt::calibrator {
namespace {

class SerialLink : public TextLink {
public:
    explicit SerialLink(const std::string& device)
    {
        port_.setPortName(QString::fromStdString(device));
        // Text without a line end stays in the cutter between reads, so a line split across two
        // reads comes out whole.
        QObject::connect(&port_, &QSerialPort::readyRead, [this] {
            cutter_.push(port_.readAll().toStdString(), [this](const std::string& line) { LineReceived(line); });
        });
        QObject::connect(&port_, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError error) {
            // Only a ResourceError, which Qt raises when the device becomes unavailable, counts as
            // loss, and only the first one raises Lost.
            if (error == QSerialPort::ResourceError && !lost_) {
                lost_ = true;
                Lost("the serial port went away: " + port_.errorString().toStdString());
            }
        });
    }
    ~SerialLink() override { port_.close(); }

    Result<void, std::string> open(const SerialSettings& s)
    {
        if (!port_.open(QIODevice::ReadWrite)) return Unexpected(port_.errorString().toStdString());
        // The settings are applied after the port opens. The && chain stops at the first refusal,
        // so errorString names that one. Any parity other than odd or even becomes none, and any
        // stop-bit count other than 2 becomes one.
        const bool set = port_.setBaudRate(s.baud) && port_.setDataBits(QSerialPort::Data8)
            && port_.setParity(s.parity == "odd"        ? QSerialPort::OddParity
                                   : s.parity == "even" ? QSerialPort::EvenParity
                                                        : QSerialPort::NoParity)
            && port_.setStopBits(s.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop)
            && port_.setFlowControl(QSerialPort::NoFlowControl);
        if (!set) return Unexpected("its line settings were refused: " + port_.errorString().toStdString());
        return {};
    }

    bool send(const std::string& text) override
    {
        if (lost_) return false;
        // A partial write returns false, just as a lost link does.
        return port_.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
    }

private:
    QSerialPort port_;
    LineCutter cutter_;
    bool lost_ = false;
};

class TcpLink : public TextLink {
public:
    TcpLink()
    {
        // LowDelayOption turns off Nagle's algorithm, so each short command goes out at once
        // instead of being held back for batching.
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
            cutter_.push(socket_.readAll().toStdString(), [this](const std::string& line) { LineReceived(line); });
        });
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { lose("the connection closed"); });
        QObject::connect(&socket_, &QTcpSocket::errorOccurred, [this] { lose(socket_.errorString().toStdString()); });
    }
    ~TcpLink() override
    {
        // The signals are cut before abort so that aborting cannot call lose on a link that is
        // being destroyed.
        socket_.disconnect();
        socket_.abort();
    }

    QTcpSocket& socket() { return socket_; }

    bool send(const std::string& text) override
    {
        if (lost_ || socket_.state() != QAbstractSocket::ConnectedState) return false;
        return socket_.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
    }

private:
    void lose(const std::string& why)
    {
        // Errors during lookup or connecting belong to openTcpLink's handler and are not a loss.
        // Once the link is lost, later errors raise nothing.
        if (lost_ || socket_.state() == QAbstractSocket::ConnectingState
            || socket_.state() == QAbstractSocket::HostLookupState)
            return;
        lost_ = true;
        Lost(why);
    }

    QTcpSocket socket_;
    LineCutter cutter_;
    bool lost_ = false;
};

} // namespace

Result<std::unique_ptr<TextLink>, std::string> openSerialLink(const std::string& device, const SerialSettings& settings)
{
    auto link = std::make_unique<SerialLink>(device);
    if (auto opened = link->open(settings); !opened) return Unexpected(device + ": " + opened.error());
    return std::unique_ptr<TextLink>(std::move(link));
}

void openTcpLink(const std::string& host, std::uint16_t port, int waitMs, LinkOpened done)
{
    // Held by the callbacks until one of them ends the opening.
    struct Opening {
        std::unique_ptr<TcpLink> link = std::make_unique<TcpLink>();
        QTimer timer;
        LinkOpened done;
        QMetaObject::Connection connected, failed;
        bool ended = false;
    };
    auto opening = std::make_shared<Opening>();
    opening->done = std::move(done);
    const std::string where = host + ":" + std::to_string(port);
    // The callbacks hold the opening; the first to come ends it, and the
    // result goes out from the event loop, once the socket's signal has returned.
    const auto finish = [opening, where](std::optional<std::string> why) {
        // ended makes finish run once, so a timeout racing a connect, or an error after a timeout,
        // reports a single result.
        if (std::exchange(opening->ended, true)) return;
        opening->timer.stop();
        QObject::disconnect(opening->connected);
        QObject::disconnect(opening->failed);
        // The socket's connections are cut by handle rather than all at once, because the
        // TcpLink's own readyRead, disconnected and error connections must survive for the link's
        // later use.
        QObject::disconnect(&opening->timer, nullptr, nullptr, nullptr);
        QTimer::singleShot(0, [opening, where, why] {
            // done is moved out before it is called, so the opening keeps no callback after it has
            // reported.
            auto done = std::exchange(opening->done, nullptr);
            if (why) return done(Unexpected("cannot connect to " + where + ": " + *why));
            // On success the link moves out to the caller. On failure it stays in the opening and
            // is destroyed with it, which aborts the socket.
            done(std::unique_ptr<TextLink>(std::move(opening->link)));
        });
    };
    QTcpSocket& socket = opening->link->socket();
    opening->connected = QObject::connect(&socket, &QTcpSocket::connected, [finish] { finish(std::nullopt); });
    // The socket is captured by reference, which holds because finish cuts this connection before
    // the link can move out or be destroyed.
    opening->failed = QObject::connect(&socket, &QTcpSocket::errorOccurred,
                                       [finish, &socket] { finish(socket.errorString().toStdString()); });
    opening->timer.setSingleShot(true);
    QObject::connect(&opening->timer, &QTimer::timeout,
                     [finish, waitMs] { finish("no connection within " + std::to_string(waitMs) + " ms"); });
    opening->timer.start(waitMs);
    // All handlers are connected before this call, so even a signal emitted during it is seen.
    // Because finish defers through a zero-delay timer, done never runs before openTcpLink
    // returns.
    socket.connectToHost(QString::fromStdString(host), port);
}

} // namespace velt::calibrator
