#pragma once
// A Modbus TCP peer that answers as the test says, for gateways that
// misbehave: each request (its 7-byte MBAP header and its PDU) goes to the
// answer function, whose bytes go back as they are. It runs in a thread of
// its own, so that a test may wait for a child process without an event
// loop. The function codes asked are kept, to see what reached it.

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <vector>

namespace velt::test {

// An MBAP frame as it goes over the wire; length counts the unit and the PDU
// unless given.
inline QByteArray mbapFrame(std::uint16_t transactionId, std::uint16_t protocolId, std::uint8_t unit, const QByteArray& pdu,
                            int length = -1)
{
    const auto n = static_cast<std::uint16_t>(length < 0 ? pdu.size() + 1 : length);
    QByteArray frame;
    for (const std::uint16_t word : {transactionId, protocolId, n}) frame.append(char(word >> 8)).append(char(word & 0xFF));
    return frame.append(char(unit)).append(pdu);
}

class ScriptedGateway : public QThread {
public:
    struct Request {
        std::uint16_t transactionId;
        std::uint8_t unit;
        QByteArray pdu;
    };
    using Answer = std::function<QByteArray(const Request&)>;

    explicit ScriptedGateway(Answer answer) : answer_(std::move(answer))
    {
        start();
        port_ = listening_.get_future().get();
    }
    ~ScriptedGateway() override
    {
        quit();
        wait();
    }
    // "tcp://127.0.0.1:PORT"; empty when it could not listen.
    QString portName() const { return port_ ? QStringLiteral("tcp://127.0.0.1:%1").arg(port_) : QString(); }
    std::vector<std::uint8_t> functionsAsked() const
    {
        QMutexLocker lock(&mutex_);
        return functions_;
    }

protected:
    void run() override
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            listening_.set_value(0);
            return;
        }
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(*socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    held_.erase(socket);
                    socket->deleteLater();
                });
            }
        });
        listening_.set_value(server.serverPort());
        exec();
    }

private:
    void serve(QTcpSocket& socket)
    {
        QByteArray& held = held_[&socket];
        held += socket.readAll();
        while (held.size() >= 7) {
            const int length = (std::uint8_t(held[4]) << 8) | std::uint8_t(held[5]);
            if (held.size() < 6 + length) return;
            const Request r{static_cast<std::uint16_t>((std::uint8_t(held[0]) << 8) | std::uint8_t(held[1])), std::uint8_t(held[6]),
                            held.mid(7, length - 1)};
            held.remove(0, 6 + length);
            {
                QMutexLocker lock(&mutex_);
                if (!r.pdu.isEmpty()) functions_.push_back(std::uint8_t(r.pdu[0]));
            }
            socket.write(answer_(r));
        }
    }

    Answer answer_;
    std::promise<quint16> listening_;
    quint16 port_ = 0;
    std::map<QTcpSocket*, QByteArray> held_; // the server thread's only
    mutable QMutex mutex_;
    std::vector<std::uint8_t> functions_;
};

} // namespace velt::test
