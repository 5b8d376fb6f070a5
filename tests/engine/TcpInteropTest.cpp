// Modbus TCP with independent implementations on both sides: the engine on
// a tcp:// port against Qt Serial Bus's TCP server and a scripted peer that
// answers wrongly, and Qt's TCP client and mbpoll against the simulated
// gateway.
#include "base/QtClock.h"
#include "engine/OwnPort.h"
#include "engine/QtEventLoopRun.h"
#include "serial/QtSerialLibrary.h"
#include "support/EngineEnd.h"
#include "support/QtWait.h"
#include "support/ScriptedGateway.h"
#include "support/SimProcess.h"

#include <QModbusDataUnitMap>
#include <QModbusTcpClient>
#include <QModbusTcpServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::engine;
using namespace velt::test;


TEST(EngineVsQtTcpServer, ReadsWritesAndIsRefused)
{
    QModbusTcpServer server;
    server.setConnectionParameter(QModbusDevice::NetworkAddressParameter, QStringLiteral("127.0.0.1"));
    server.setConnectionParameter(QModbusDevice::NetworkPortParameter, 0);
    server.setServerAddress(3);
    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::HoldingRegisters, QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0, 0x40));
    ASSERT_TRUE(server.setMap(map));
    ASSERT_TRUE(server.setData(QModbusDataUnit::HoldingRegisters, 0x21, 4242));
    // Port 0 cannot be asked of this server: find a free one and take it.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    server.setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
    ASSERT_TRUE(server.connectDevice()) << server.errorString().toStdString();

    EngineEnd end("tcp://127.0.0.1:" + std::to_string(port), Settings{500, 0});
    ASSERT_EQ(end.openCode, 0) << end.lib.lastError(1);
    const Outcome read = end.run(readRegisters(3, kReadHolding, 0x21, 1));
    ASSERT_TRUE(read.ok()) << describe(*read.failure);
    EXPECT_EQ(read.registers(), std::vector<std::uint16_t>{4242});
    EXPECT_TRUE(end.run(writeRegister(3, 0x3E, 1001)).ok());
    quint16 stored = 0;
    ASSERT_TRUE(server.data(QModbusDataUnit::HoldingRegisters, 0x3E, &stored));
    EXPECT_EQ(stored, 1001);
    EXPECT_EQ(end.run(readRegisters(3, kReadHolding, 0x100, 1)).failure, (Failure{ErrorKind::Exception, 0x02}));
    server.disconnectDevice();
}

// A peer whose replies do not fit the request: the line drops them, and the
// failure counts them by why instead of passing for silence.
TEST(EngineVsScriptedGateway, RepliesThatDoNotFitAreDroppedAndCounted)
{
    using Request = ScriptedGateway::Request;
    const QByteArray id("\x03\x02\x10\x92", 4);
    const struct {
        const char* name;
        ScriptedGateway::Answer answer;
        std::optional<Failure> failure;
    } rows[] = {
        {"fitting", [&](const Request& r) { return mbapFrame(r.transactionId, 0, r.unit, id); }, std::nullopt},
        {"transaction id", [&](const Request& r) { return mbapFrame(r.transactionId - 1, 0, r.unit, id); },
         Failure{ErrorKind::Timeout, 0, {2, 0, 0}}},
        {"protocol id", [&](const Request& r) { return mbapFrame(r.transactionId, 1, r.unit, id); },
         Failure{ErrorKind::Timeout, 0, {0, 2, 0}}},
        {"length", [&](const Request& r) { return mbapFrame(r.transactionId, 0, r.unit, id, 0); },
         Failure{ErrorKind::Timeout, 0, {0, 0, 2}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedGateway gateway(row.answer);
        EngineEnd end(gateway.portName().toStdString(), Settings{100, 1});
        ASSERT_EQ(end.openCode, 0) << end.lib.lastError(1);
        const Outcome read = end.run(readRegisters(3, kReadHolding, 0x21, 1));
        EXPECT_EQ(read.failure, row.failure);
        if (read.ok()) {
            EXPECT_EQ(read.registers(), std::vector<std::uint16_t>{0x1092});
        }
    }
}

TEST(QtTcpClientVsSimGateway, ReadsThroughTheGatewayAndASilentStationIs0B)
{
    SimProcess sim({"--tcp", "0", "--address", "1,5"});
    ASSERT_TRUE(sim.ready());
    const QUrl url(sim.path());
    QModbusTcpClient client;
    client.setConnectionParameter(QModbusDevice::NetworkAddressParameter, url.host());
    client.setConnectionParameter(QModbusDevice::NetworkPortParameter, url.port());
    client.setTimeout(1000);
    client.setNumberOfRetries(0);
    ASSERT_TRUE(client.connectDevice());
    ASSERT_TRUE(runEventsUntil([&] { return client.state() == QModbusDevice::ConnectedState; }, 3000));

    auto ask = [&](int unit) {
        std::unique_ptr<QModbusReply> reply(client.sendReadRequest(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0x21, 1), unit));
        EXPECT_TRUE(reply);
        if (!reply) return reply;
        EXPECT_TRUE(runEventsUntil([&] { return reply->isFinished(); }, 3000));
        return reply;
    };
    const auto five = ask(5);
    ASSERT_EQ(five->error(), QModbusDevice::NoError) << five->errorString().toStdString();
    EXPECT_EQ(five->result().value(0), 7317);
    const auto silent = ask(9);
    EXPECT_EQ(silent->error(), QModbusDevice::ProtocolError);
    // The exception code as the reply's data: Qt's own exceptionCode() loads
    // the function byte into an enum that lacks 0x83 (undefined behaviour).
    EXPECT_EQ(silent->rawResult().data(), QByteArray(1, char(QModbusPdu::GatewayTargetDeviceFailedToRespond)));
    client.disconnectDevice();
}

TEST(MbpollVsSimGateway, ReadsTheId)
{
    const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
    if (mbpoll.isEmpty()) GTEST_SKIP() << "mbpoll is not installed";
    SimProcess sim({"--tcp", "0", "--address", "17"});
    ASSERT_TRUE(sim.ready());
    const QUrl url(sim.path());
    QProcess run;
    // Register numbers count from 1 in mbpoll: 34 is 0x21.
    run.start(mbpoll, {"-m", "tcp", "-p", QString::number(url.port()), "-a", "17", "-r", "34", "-c", "1", "-1", url.host()});
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_TRUE(run.readAllStandardOutput().contains("[34]: \t6325")); // the one module's ID, whatever its address
}

namespace velt {
namespace {

// A Modbus TCP line tells frames apart by its header: no RTU silence before
// a send. An RTU-over-TCP line has a serial bus behind it, at the rate given.
TEST(OwnPortOverTcp, TheFrameSilenceIsTheBusBehindsOnly)
{
    QTcpServer gateway;
    ASSERT_TRUE(gateway.listen(QHostAddress::LocalHost, 0));
    const std::string where = "127.0.0.1:" + std::to_string(gateway.serverPort());
    struct Case {
        std::string line;
        std::uint32_t silence;
    };
    for (const Case& c : {Case{"tcp://" + where, 0}, Case{"rtu+tcp://" + where, engine::frameSilenceMicros(19200, 10)}}) {
        SCOPED_TRACE(c.line);
        QtClock clock;
        serial::QtSerialLibrary library(serial::PortMap({{9, c.line}}, {}));
        engine::OwnPort port(library, clock);
        ASSERT_EQ(port.open(9, 19200, engine::Parity::None, 1), 0) << library.lastError(9);
        EXPECT_EQ(port.silenceMicros(), c.silence);
    }
}

} // namespace
} // namespace velt
