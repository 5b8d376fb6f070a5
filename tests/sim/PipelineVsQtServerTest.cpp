// Our port object and request pipeline against Qt Serial Bus's RTU server,
// an independent Modbus slave, over a socat pair.

#include "base/QtClock.h"
#include "windowrequests/RequestPipeline.h"
#include "serial/QtSerialLibrary.h"
#include "serial/cComm.h"
#include "support/QtRtuServer.h"
#include "support/QtWait.h"
#include "support/Recorders.h"
#include "support/SocatPair.h"

#include <QModbusDataUnitMap>
#include <QModbusRtuSerialServer>
#include <QSerialPort>
#include <QVariant>

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::test;

namespace {

// Puts a Qt RTU server on one end of a socat pair with 64 holding registers, register 0x1F set to
// 5. Port 1 of our Qt serial library is pointed at the other end, so cComm and the pipeline reach
// the server through pseudo-terminals.
class PipelineVsQtServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pair.ok()) << "socat is needed for this test";
        setRtuLine(server, pair.endB());
        QModbusDataUnitMap map;
        map.insert(QModbusDataUnit::HoldingRegisters, QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0, 0x40));
        ASSERT_TRUE(server.setMap(map));
        ASSERT_TRUE(server.setData(QModbusDataUnit::HoldingRegisters, 0x1F, 5));
        ASSERT_TRUE(server.connectDevice()) << server.errorString().toStdString();

        // setOverride makes port number 1 open end A of the pair.
        lib.portMap().setOverride(1, pair.endA());
        comm.InitObject(*pollTimer);
        // Timer1 drives the pipeline at its settle interval.
        Timer1->setInterval(windowrequests::RequestPipeline::kSettleMs);
        pipeline.AllowMonitor = true;
        // The decoder records each decoded reply with the kind it came with, for the tests to
        // inspect.
        pipeline.setDecoder([this](std::int32_t kind, const protocol::Bytes& reply) { decoded.emplace_back(kind, reply); });
        ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), serial::cComm::OpenOk) << lib.lastError(1);
    }
    // Our port is closed before the server disconnects and the socat pair stops.
    void TearDown() override
    {
        comm.CloseComm();
        server.disconnectDevice();
        pair.stop();
    }
    bool waitForMonitorLines(std::size_t n)
    {
        // Runs Qt events for up to 10 s until n monitor lines exist, since exchanges over
        // pseudo-terminals have no fixed timing.
        return runEventsUntil([&] { return monitor.appended.size() >= n; }, 10000);
    }

    SocatPair pair;
    QModbusRtuSerialServer server;
    QtClock clock;
    std::unique_ptr<Timer> pollTimer = clock.createTimer(); // outlives the port object that switches it
    std::unique_ptr<Timer> Timer1 = clock.createTimer();
    serial::QtSerialLibrary lib{serial::PortMap{}};
    serial::cComm comm{lib, clock};
    RecordingMonitor monitor;
    RecordingMessageSink messages;
    windowrequests::RequestPipeline pipeline{comm, *Timer1, monitor, messages};
    std::vector<std::pair<std::int32_t, protocol::Bytes>> decoded;
};

} // namespace

TEST_F(PipelineVsQtServer, ReadsAndWritesAtAUnicastAddress)
{
    // Reply bytes with CRCs worked out apart from our codec.
    pipeline.PendingRequest = 10;
    // The monitor gets one line for the sent frame and one for the reply, each with its CRC. The
    // decoder gets the reply with kind 10, the PendingRequest in force when the command was sent.
    ASSERT_EQ(pipeline.SendCommand("01 03 00 1F 00 01"), windowrequests::RequestPipeline::SendResult::Sent);
    ASSERT_TRUE(waitForMonitorLines(2));
    EXPECT_EQ(monitor.appended[0], "发送: \r\n01 03 00 1F 00 01 B5 CC");
    EXPECT_EQ(monitor.appended[1], "接收: \r\n01 03 02 00 05 78 47");
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].first, 10);
    EXPECT_EQ(decoded[0].second, (protocol::Bytes{0x01, 0x03, 0x02, 0x00, 0x05, 0x78, 0x47}));

    pipeline.PendingRequest = 0;
    // Writing 9 to register 0x1E is echoed by the server. Its register then holds 9, and no
    // message is shown.
    ASSERT_EQ(pipeline.SendCommand("01 06 00 1E 00 09"), windowrequests::RequestPipeline::SendResult::Sent);
    ASSERT_TRUE(waitForMonitorLines(4));
    EXPECT_EQ(monitor.appended[2], "发送: \r\n01 06 00 1E 00 09 29 CA");
    EXPECT_EQ(monitor.appended[3], "接收: \r\n01 06 00 1E 00 09 29 CA");
    quint16 stored = 0;
    ASSERT_TRUE(server.data(QModbusDataUnit::HoldingRegisters, 0x1E, &stored));
    EXPECT_EQ(stored, 9);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PipelineVsQtServer, AnExceptionReplyIsLoggedAndNotDecoded)
{
    pipeline.PendingRequest = 3;
    // Register 0x100 lies outside the 64-register map, so the server answers exception 02 under
    // function 0x83. A third monitor line names both codes, and nothing reaches the decoder.
    ASSERT_EQ(pipeline.SendCommand("01 03 01 00 00 01"), windowrequests::RequestPipeline::SendResult::Sent);
    ASSERT_TRUE(waitForMonitorLines(3));
    EXPECT_EQ(monitor.appended[1], "接收: \r\n01 83 02 C0 F1");
    EXPECT_NE(monitor.appended[2].find("83"), std::string::npos) << monitor.appended[2];
    EXPECT_NE(monitor.appended[2].find("02"), std::string::npos) << monitor.appended[2];
    EXPECT_TRUE(decoded.empty());
}
