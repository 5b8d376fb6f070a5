// A port mapped to a Modbus TCP line, against a server in the test that
// answers as a gateway would, byte for byte: each request leaves in an
// MBAP header with a new transaction id, and a reply to an older one is
// dropped and counted, never read as the answer.
#include "serial/NetworkPort.h"
#include "serial/QtSerialLibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

#include <gtest/gtest.h>

namespace velt {
namespace {

protocol::Bytes hex(const char* text) { return *protocol::HexToBytes(text, " "); }

// Runs the event loop until done() or a second has gone.
template <typename Done>
bool until(Done done)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (done()) return true; // asked once per turn: done() may consume what it finds
        if (t.elapsed() >= 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

TEST(NetworkPort, RequestsGoInMbapAndOnlyTheLastTransactionsReplyIsRead)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    serial::QtSerialLibrary library(serial::PortMap({{9, "tcp://127.0.0.1:" + std::to_string(server.serverPort())}}, {}));
    ASSERT_EQ(library.sio_open(9), 0) << library.lastError(9);
    ASSERT_TRUE(until([&] { return server.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> gateway(server.nextPendingConnection());

    // Line settings are taken and change nothing.
    EXPECT_EQ(library.sio_ioctl(9, 12, 3), 0);
    EXPECT_EQ(library.sio_DTR(9, 1), 0);

    const protocol::Bytes first = protocol::WithCrc(hex("01 03 00 21 00 01"));
    ASSERT_EQ(library.sio_write(9, first.data(), static_cast<int>(first.size())), static_cast<int>(first.size()));
    ASSERT_TRUE(until([&] { return gateway->bytesAvailable() >= 12; }));
    EXPECT_EQ(gateway->readAll(), QByteArray::fromHex("000100000006010300210001"));
    const protocol::Bytes second = protocol::WithCrc(hex("01 03 00 20 00 01"));
    library.sio_write(9, second.data(), static_cast<int>(second.size()));
    ASSERT_TRUE(until([&] { return gateway->bytesAvailable() >= 12; }));
    EXPECT_EQ(gateway->readAll(), QByteArray::fromHex("000200000006010300200001"));

    // The first request's answer comes late, then the second's.
    gateway->write(QByteArray::fromHex("00010000000501030218B5" "00020000000501030200FA"));
    std::uint8_t buffer[64];
    int n = 0;
    ASSERT_TRUE(until([&] { return (n = library.sio_read(9, buffer, sizeof buffer)) > 0; })) << n << " " << library.lastError(9);
    EXPECT_EQ(protocol::Bytes(buffer, buffer + n), protocol::WithCrc(hex("01 03 02 00 FA")));
    EXPECT_EQ(library.sio_read(9, buffer, sizeof buffer), 0);

    // The gateway drops the connection: the port stays open, says why, and
    // the next request connects again.
    gateway->abort();
    ASSERT_TRUE(until([&] {
        return library.sio_read(9, buffer, sizeof buffer) == 0 && !library.lastError(9).empty();
    }));
    EXPECT_EQ(library.lastError(9).rfind("the connection was lost to 127.0.0.1:", 0), 0u) << library.lastError(9);
    library.sio_write(9, first.data(), static_cast<int>(first.size()));
    ASSERT_TRUE(until([&] { return server.hasPendingConnections(); }));
    gateway.reset(server.nextPendingConnection());
    ASSERT_TRUE(until([&] { return gateway->bytesAvailable() >= 12; }));
    EXPECT_EQ(gateway->readAll(), QByteArray::fromHex("000300000006010300210001"));
    EXPECT_EQ(library.sio_close(9), 0);

    // Nobody there: opening fails with the reason.
    server.close();
    EXPECT_NE(library.sio_open(9), 0);
    EXPECT_EQ(library.lastError(9).rfind("cannot connect to 127.0.0.1:", 0), 0u) << library.lastError(9);
}

// A request sent again after no answer keeps its transaction id: the first
// send's late answer answers it. A new request gets a new id.
TEST(NetworkPort, ARequestSentAgainKeepsItsTransactionId)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    serial::QtSerialLibrary library(serial::PortMap({{9, "tcp://127.0.0.1:" + std::to_string(server.serverPort())}}, {}));
    ASSERT_EQ(library.sio_open(9), 0) << library.lastError(9);
    ASSERT_TRUE(until([&] { return server.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> gateway(server.nextPendingConnection());

    const protocol::Bytes request = protocol::WithCrc(hex("01 03 00 21 00 01"));
    const int n = static_cast<int>(request.size());
    library.sio_write(9, request.data(), n);
    library.sio_writeAgain(9, request.data(), n);
    ASSERT_TRUE(until([&] { return gateway->bytesAvailable() >= 24; }));
    EXPECT_EQ(gateway->readAll(), QByteArray::fromHex("000100000006010300210001" "000100000006010300210001"));
    gateway->write(QByteArray::fromHex("00010000000501030218B5"));
    std::uint8_t buffer[64];
    int got = 0;
    ASSERT_TRUE(until([&] { return (got = library.sio_read(9, buffer, sizeof buffer)) > 0; }));
    EXPECT_EQ(protocol::Bytes(buffer, buffer + got), protocol::WithCrc(hex("01 03 02 18 B5")));

    library.sio_write(9, request.data(), n);
    ASSERT_TRUE(until([&] { return gateway->bytesAvailable() >= 12; }));
    EXPECT_EQ(gateway->readAll(), QByteArray::fromHex("000200000006010300210001"));
}

TEST(NetworkPort, AReplyComesBackAsTheRtuFrameOfTheUnitItNames)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    serial::QtSerialLibrary library(serial::PortMap({{9, "tcp://127.0.0.1:" + std::to_string(server.serverPort())}}, {}));
    ASSERT_EQ(library.sio_open(9), 0) << library.lastError(9);
    ASSERT_TRUE(until([&] { return server.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> gateway(server.nextPendingConnection());
    std::uint16_t transaction = 0;
    for (const std::uint8_t unit : {std::uint8_t{0x11}, std::uint8_t{0xF7}}) {
        SCOPED_TRACE(static_cast<int>(unit));
        const protocol::Bytes request = protocol::WithCrc({unit, 0x03, 0x00, 0x21, 0x00, 0x01});
        library.sio_write(9, request.data(), static_cast<int>(request.size()));
        ASSERT_TRUE(until([&] { return gateway->bytesAvailable() >= 12; }));
        const QByteArray mbap = gateway->readAll();
        EXPECT_EQ(static_cast<std::uint8_t>(mbap.at(6)), unit);
        ++transaction;
        const char reply[] = {0, static_cast<char>(transaction), 0, 0, 0, 5, static_cast<char>(unit), 0x03, 0x02, 0x00,
                              static_cast<char>(0xFA)};
        gateway->write(reply, sizeof reply);
        std::uint8_t buffer[64];
        int n = 0;
        ASSERT_TRUE(until([&] { return (n = library.sio_read(9, buffer, sizeof buffer)) > 0; }));
        EXPECT_EQ(protocol::Bytes(buffer, buffer + n), protocol::WithCrc({unit, 0x03, 0x02, 0x00, 0xFA}));
    }
}

// A gateway that streams more than a port should ever hold: the port is
// opened on its line and the stream starts once the test has the gateway.
class Flood : public ::testing::Test {
protected:
    static constexpr std::size_t kStream = 10u << 20;
    // Flat: a few socket reads' worth, whatever the stream's size.
    static constexpr std::size_t kFlat = 128u << 10;

    void open(protocol::net::Framing framing)
    {
        ASSERT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        port_ = std::make_unique<serial::NetworkPort>(protocol::net::NetworkLine{framing, "127.0.0.1", server_.serverPort()});
        const auto opened = port_->open();
        ASSERT_TRUE(opened) << opened.error();
        ASSERT_TRUE(until([&] { return server_.hasPendingConnections(); }));
        gateway_.reset(server_.nextPendingConnection());
    }
    // One turn of the event loop, noting the most the port held.
    void turn()
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        mostHeld_ = std::max(mostHeld_, port_->heldBytes());
    }
    // Reads as the engine does, 256 bytes at a time, until done() or nothing
    // more came for a second; false then.
    template <typename Done>
    bool readUntil(Done done)
    {
        // Frames dropped are progress too; the limit only guards against a
        // hang (a sanitizer build drops 10 MB slowly).
        QElapsedTimer quiet;
        quiet.start();
        std::uint64_t dropped = port_->dropped().total();
        while (!done()) {
            std::uint8_t buffer[256];
            const int n = port_->read(buffer, sizeof buffer);
            if (n > 0 || port_->dropped().total() != dropped) {
                quiet.restart();
                dropped = port_->dropped().total();
                read_.insert(read_.end(), buffer, buffer + std::max(n, 0));
                continue;
            }
            if (quiet.elapsed() > 10000) return false;
            turn();
        }
        return true;
    }

    QTcpServer server_;
    std::unique_ptr<serial::NetworkPort> port_;
    std::unique_ptr<QTcpSocket> gateway_;
    std::size_t mostHeld_ = 0;
    protocol::Bytes read_;
};

TEST_F(Flood, FramesOfOtherTransactionsAreCountedAndNeverKept)
{
    open(protocol::net::Framing::ModbusTcp);
    const protocol::Bytes request = protocol::WithCrc(hex("11 03 00 21 00 01"));
    ASSERT_EQ(port_->write(request.data(), static_cast<int>(request.size())), static_cast<int>(request.size()));
    ASSERT_TRUE(until([&] { return gateway_->bytesAvailable() >= 12; }));
    gateway_->readAll();
    const QByteArray foreign = QByteArray::fromHex("77770000000511030200FA");
    const std::size_t frames = kStream / foreign.size();
    gateway_->write(foreign.repeated(static_cast<qsizetype>(frames)) + QByteArray::fromHex("00010000000511030218B5"));
    ASSERT_TRUE(readUntil([&] { return !read_.empty(); })) << port_->dropped().wrongTransactionId << " dropped";
    EXPECT_EQ(read_, protocol::WithCrc(hex("11 03 02 18 B5")));
    EXPECT_EQ(port_->dropped(), (protocol::net::DroppedReplies{frames, 0, 0}));
    EXPECT_LE(mostHeld_, kFlat);
}

TEST_F(Flood, NoiseUnreadWaitsInTheConnectionAndComesWholeWhenRead)
{
    open(protocol::net::Framing::RtuOverTcp);
    std::uint32_t seed = 7;
    const auto noiseByte = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<char>(seed >> 16);
    };
    QByteArray noise(static_cast<qsizetype>(kStream), Qt::Uninitialized);
    for (char& c : noise) c = noiseByte();
    gateway_->write(noise);
    // Nobody reads (no request runs): the stream stalls once the port holds its share.
    qint64 unsent = gateway_->bytesToWrite();
    for (int unchanged = 0; unchanged < 100 && unsent > 0; ++unchanged) {
        turn();
        if (gateway_->bytesToWrite() != unsent) unchanged = 0;
        unsent = gateway_->bytesToWrite();
    }
    EXPECT_LE(mostHeld_, kFlat);
    ASSERT_TRUE(readUntil([&] { return read_.size() >= kStream; })) << read_.size() << " bytes read";
    EXPECT_TRUE(std::equal(read_.begin(), read_.end(), noise.begin(), noise.end(),
                           [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
    EXPECT_LE(mostHeld_, kFlat);
}

} // namespace
} // namespace velt
