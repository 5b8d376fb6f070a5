// The engine on a real pseudo-terminal (a socat pair) through the Qt serial
// backend, against the simulated module as its own process and against Qt
// Serial Bus's RTU server, an independent Modbus slave.

#include "base/QtClock.h"
#include "engine/OwnPort.h"
#include "engine/QtEventLoopRun.h"
#include "protocol/FrameCodec.h"
#include "serial/QtSerialLibrary.h"
#include "support/EngineEnd.h"
#include "support/QtWait.h"
#include "support/QtRtuServer.h"
#include "support/SimOnSocat.h"
#include "support/SocatPair.h"

#include <QModbusDataUnitMap>
#include <QModbusRtuSerialServer>
#include <QSerialPort>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

using namespace velt;
using namespace velt::engine;
using namespace velt::test;

namespace {

using EngineVsSim = SimOnSocat;

} // namespace

// The simulated module runs as its own process on the socat pair's far end with station address 7;
// the engine opens end A. The test covers reads, writes read back, a refusal and the station-0
// probe.
TEST_F(EngineVsSim, ReadsWritesAndIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(startSim({"--address", "7"}));
    EngineEnd end(pair.endA());
    // A nonzero openCode fails the test at once, printing the library's own error text.
    ASSERT_EQ(end.openCode, 0) << end.lib.lastError(1);

    // Six holding registers from 0x1E; the first holds the station address, so it must equal the 7
    // the module was started with.
    const Outcome line = end.run(readRegisters(7, kReadHolding, 0x1E, 6));
    ASSERT_TRUE(line.ok()) << describe(*line.failure);
    EXPECT_EQ(line.registers()[0], 7);
    EXPECT_EQ(line.registers()[1], 5); // 9600
    EXPECT_EQ(end.run(readRegisters(7, kReadInput, 0x00, 8)).registers().size(), 8u);

    // The single write is read back afterwards, so the value is proven stored and not merely
    // echoed.
    EXPECT_TRUE(end.run(writeRegister(7, 0x3E, 1234)).ok());
    EXPECT_EQ(end.run(readRegisters(7, kReadHolding, 0x3E, 1)).registers(), std::vector<std::uint16_t>{1234});
    const std::uint16_t clock[] = {0x25, 0x12, 0x31, 0x23, 0x59, 0x03, 0x30};
    // Seven values go in one multiple write at 0xF0; the first three are read back to check it.
    EXPECT_TRUE(end.run(writeRegisters(7, 0xF0, clock)).ok());
    EXPECT_EQ(end.run(readRegisters(7, kReadHolding, 0xF0, 3)).registers(),
              (std::vector<std::uint16_t>{0x25, 0x12, 0x31}));

    // A refusal is an answer: exception 02 (illegal data address) comes after one attempt, with no
    // retry.
    const Outcome refused = end.run(readRegisters(7, kReadHolding, 0x1000, 1));
    EXPECT_EQ(refused.failure, (Failure{ErrorKind::Exception, 0x02}));
    EXPECT_EQ(refused.attempts, 1);

    // The probe at station 0 is answered with the module's own address.
    const Outcome probe = end.run(readRegisters(0, kReadHolding, 0x1E, 1));
    ASSERT_TRUE(probe.ok());
    EXPECT_EQ(probe.reply[0], 7);
    // After every exchange, no leftover bytes were found waiting before a send.
    EXPECT_EQ(end.engine->staleBytes(), 0u);
}

TEST_F(EngineVsSim, ALateReplyIsNotTakenForTheNextAnswer)
{
    // Every second reply comes 300 ms late; the engine waits 100 ms.
    ASSERT_NO_FATAL_FAILURE(startSim({"--fault", "delay:300,every=2"}));
    // Settings{100, 0}: a 100 ms timeout and no retries, so the delayed second reply ends its
    // request as a timeout.
    EngineEnd end(pair.endA(), Settings{100, 0});
    ASSERT_EQ(end.openCode, 0) << end.lib.lastError(1);

    EXPECT_TRUE(end.run(readRegisters(1, kReadHolding, 0x1E, 1)).ok());
    EXPECT_EQ(end.run(readRegisters(1, kReadHolding, 0x1E, 2)).failure, Failure{ErrorKind::Timeout});
    QElapsedTimer t;
    t.start();
    // Spins the event loop past 400 ms, beyond the 300 ms delay, so the late reply has arrived
    // before the next send.
    runEventsUntil([&] { return t.elapsed() > 400; }, 1000);
    // The late 9-byte reply to the two-register read is waiting now.
    const Outcome next = end.run(readRegisters(1, kReadHolding, 0x1E, 1));
    ASSERT_TRUE(next.ok()) << describe(*next.failure);
    // The new one-register answer is 7 bytes, while the 9 late bytes (5 + 2 × 2 registers) were
    // discarded and counted before the send.
    EXPECT_EQ(next.reply.size(), 7u);
    EXPECT_EQ(next.staleBytes, 9u);
}

TEST_F(EngineVsSim, ACorruptReplyIsRetried)
{
    ASSERT_NO_FATAL_FAILURE(startSim({"--fault", "crc,every=2", "--fault", "split:30,every=3"}));
    // One retry per read: each corrupt reply is asked again, and split replies must still be
    // gathered whole within 500 ms.
    EngineEnd end(pair.endA(), Settings{500, 1});
    ASSERT_EQ(end.openCode, 0) << end.lib.lastError(1);
    for (int i = 0; i < 6; ++i) {
        const Outcome o = end.run(readRegisters(1, kReadHolding, 0x1E, 1));
        ASSERT_TRUE(o.ok()) << i << ": " << describe(*o.failure);
        // Register 0x1E holds the station address, 1 when no --address is given.
        EXPECT_EQ(o.registers(), std::vector<std::uint16_t>{1});
    }
}

TEST_F(EngineVsSim, AScanFindsEveryStationOfABus)
{
    // One process answers as three stations; a 50 ms timeout and no retries keep twenty probes
    // short.
    ASSERT_NO_FATAL_FAILURE(startSim({"--address", "1,5,17"}));
    EngineEnd end(pair.endA(), Settings{50, 0});
    ASSERT_EQ(end.openCode, 0) << end.lib.lastError(1);
    std::vector<int> found;
    for (int station = 1; station <= 20; ++station) {
        const Outcome o = end.run(readRegisters(static_cast<std::uint8_t>(station), kReadHolding, 0x1E, 1));
        if (o.ok()) {
            // The first register at 0x1E is the station's own address, so found lists addresses in
            // scan order.
            found.push_back(o.registers().at(0));
        } else {
            // A missing station must show as silence, never as a malformed reply.
            EXPECT_EQ(o.failure, Failure{ErrorKind::Timeout}) << station;
        }
    }
    EXPECT_EQ(found, (std::vector<int>{1, 5, 17}));
    // Eight input types in one request.
    EXPECT_EQ(end.run(readRegisters(5, kReadHolding, 0xDC, 8)).registers().size(), 8u);
}

TEST(EngineVsQtServer, ReadsWritesAndIsRefused)
{
    SocatPair pair;
    ASSERT_TRUE(pair.ok()) << "socat is needed for this test";
    // Qt's RTU server on end B serves as an independent slave; it maps 0x40 holding and 0x10 input
    // registers, and anything outside them is refused.
    QModbusRtuSerialServer server;
    setRtuLine(server, pair.endB());
    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::HoldingRegisters, QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0, 0x40));
    map.insert(QModbusDataUnit::InputRegisters, QModbusDataUnit(QModbusDataUnit::InputRegisters, 0, 0x10));
    ASSERT_TRUE(server.setMap(map));
    ASSERT_TRUE(server.setData(QModbusDataUnit::HoldingRegisters, 0x1F, 5));
    ASSERT_TRUE(server.setData(QModbusDataUnit::InputRegisters, 0x03, 0xFFFE));
    ASSERT_TRUE(server.connectDevice()) << server.errorString().toStdString();

    EngineEnd end(pair.endA(), Settings{300, 0});
    ASSERT_EQ(end.openCode, 0) << end.lib.lastError(1);
    const Outcome read = end.run(readRegisters(1, kReadHolding, 0x1F, 1));
    ASSERT_TRUE(read.ok()) << describe(*read.failure);
    // The whole frame is compared, so the CRC produced by Qt must be the one the engine's check
    // accepted.
    EXPECT_EQ(protocol::BytesToHex(read.reply), "01 03 02 00 05 78 47");
    EXPECT_EQ(end.run(readRegisters(1, kReadInput, 0x00, 4)).registers(),
              (std::vector<std::uint16_t>{0, 0, 0, 0xFFFE}));

    const Outcome written = end.run(writeRegister(1, 0x1E, 9));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(protocol::BytesToHex(written.reply), "01 06 00 1E 00 09 29 CA");
    const std::uint16_t values[] = {0x0019, 0x0C22};
    const Outcome many = end.run(writeRegisters(1, 0x20, values));
    ASSERT_TRUE(many.ok());
    quint16 stored = 0;
    // 0x21 is the second register of the pair written from 0x20, read straight from the server's
    // map.
    ASSERT_TRUE(server.data(QModbusDataUnit::HoldingRegisters, 0x21, &stored));
    EXPECT_EQ(stored, 0x0C22);

    const Outcome refused = end.run(readRegisters(1, kReadHolding, 0x100, 1));
    // The function byte has its high bit set (0x83), followed by code 02 and the CRC.
    EXPECT_EQ(protocol::BytesToHex(refused.reply), "01 83 02 C0 F1");
    EXPECT_EQ(refused.failure, (Failure{ErrorKind::Exception, 0x02}));
    // Another station stays silent.
    EXPECT_EQ(end.run(readRegisters(2, kReadHolding, 0x1F, 1)).failure, Failure{ErrorKind::Timeout});
    server.disconnectDevice();
}
