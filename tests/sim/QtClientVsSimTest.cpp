// Qt Serial Bus's RTU client, an independent Modbus master, against the
// simulated module running as its own process on one end of a socat pair.

#include "support/SimOnSocat.h"
#include "protocol/FrameCodec.h"
#include "support/QtWait.h"
#include "support/SocatPair.h"

#include <QDir>
#include <QFileInfo>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QModbusRtuSerialClient>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

using namespace velt;
using namespace velt::test;

namespace {

// The simulator is started at this station, and reads go to it unless another station is given.
constexpr int kStation = 7;

struct Deleter {
    // deleteLater leaves the deletion to the Qt event loop instead of deleting the reply at once.
    void operator()(QModbusReply* r) const { r->deleteLater(); }
};
using Reply = std::unique_ptr<QModbusReply, Deleter>;

// A Qt Modbus RTU client at 9600 baud, 8 data bits, no parity and one stop bit. It has a 3 s
// timeout and no retries, so a missing reply shows as a single timeout.
class QtClient {
public:
    explicit QtClient(const QString& port)
    {
        client.setConnectionParameter(QModbusDevice::SerialPortNameParameter, port);
        client.setConnectionParameter(QModbusDevice::SerialBaudRateParameter, QSerialPort::Baud9600);
        client.setConnectionParameter(QModbusDevice::SerialDataBitsParameter, QSerialPort::Data8);
        client.setConnectionParameter(QModbusDevice::SerialParityParameter, QSerialPort::NoParity);
        client.setConnectionParameter(QModbusDevice::SerialStopBitsParameter, QSerialPort::OneStop);
        client.setTimeout(3000);
        client.setNumberOfRetries(0);
    }
    bool connect()
    {
        // Connecting finishes asynchronously, so events are run until the client reports the
        // connected state.
        return client.connectDevice()
            && runEventsUntil([&] { return client.state() == QModbusDevice::ConnectedState; });
    }
    Reply wait(QModbusReply* r)
    {
        // Waits up to 10 s for the reply to finish, then takes ownership of it. A null request is
        // wrapped as it is.
        if (r) runEventsUntil([&] { return r->isFinished(); }, 10000);
        return Reply(r);
    }
    Reply read(QModbusDataUnit::RegisterType type, int start, quint16 count, int station = kStation)
    {
        return wait(client.sendReadRequest(QModbusDataUnit(type, start, count), station));
    }

    QModbusRtuSerialClient client;
};

QList<quint16> valuesOf(const Reply& r)
{
    // The register values of a successful reply; an empty list for a missing or failed one.
    return r && r->error() == QModbusDevice::NoError ? r->result().values() : QList<quint16>{};
}

// The exception code of a refused request, read from the reply's data: the
// inline QModbusPdu::exceptionCode() loads an out-of-range enum value, which
// the undefined-behaviour sanitizer stops.
int exceptionOf(const Reply& r)
{
    // Gives -1 for a missing reply, any error other than a protocol error, or data that is not
    // exactly one byte; otherwise that byte is the exception code.
    if (!r || r->error() != QModbusDevice::ProtocolError) return -1;
    const QByteArray data = r->rawResult().data();
    return data.size() == 1 ? static_cast<quint8>(data[0]) : -1;
}

class QtClientVsSim : public SimOnSocat {
protected:
    // Each test starts the simulator as a separate process on one end of the pair, at station 7.
    void SetUp() override { startSim({"--address", QString::number(kStation)}); }
};

} // namespace

TEST_F(QtClientVsSim, ReadsHoldingAndInputRegisters)
{
    QtClient q(QString::fromStdString(pair.endA()));
    ASSERT_TRUE(q.connect()) << q.client.errorString().toStdString();

    // Register 0x1E holds the station address, so it reads back 7.
    EXPECT_EQ(valuesOf(q.read(QModbusDataUnit::HoldingRegisters, 0x1E, 1)), QList<quint16>{kStation});
    const auto line = valuesOf(q.read(QModbusDataUnit::HoldingRegisters, 0x1E, 6));
    ASSERT_EQ(line.size(), 6);
    EXPECT_EQ(line[1], 5); // 9600
    // Registers 0x22 and 0x23 read zero.
    EXPECT_EQ(line[4], 0);
    EXPECT_EQ(line[5], 0);

    // Eight-register block reads of the input table and of the holding table at 0x190 return the
    // full count.
    EXPECT_EQ(valuesOf(q.read(QModbusDataUnit::InputRegisters, 0, 8)).size(), 8);
    EXPECT_EQ(valuesOf(q.read(QModbusDataUnit::HoldingRegisters, 0x190, 8)).size(), 8);
    // Seven registers from 0xF0; the second of them is checked as a month.
    const auto clock = valuesOf(q.read(QModbusDataUnit::HoldingRegisters, 0xF0, 7));
    ASSERT_EQ(clock.size(), 7);
    EXPECT_GE(clock[1], 0x01); // a BCD month
    EXPECT_LE(clock[1], 0x12);
}

TEST_F(QtClientVsSim, WritesSingleAndMultipleRegisters)
{
    QtClient q(QString::fromStdString(pair.endA()));
    ASSERT_TRUE(q.connect()) << q.client.errorString().toStdString();

    // Writes 1234 to register 0x3E with a single-register write, then reads it back.
    const auto single = q.wait(q.client.sendRawRequest(
        QModbusRequest(QModbusRequest::WriteSingleRegister, quint16(0x3C + 2), quint16(1234)), kStation));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->error(), QModbusDevice::NoError) << single->errorString().toStdString();
    EXPECT_EQ(valuesOf(q.read(QModbusDataUnit::HoldingRegisters, 0x3C + 2, 1)), QList<quint16>{1234});

    const QList<quint16> clock{0x25, 0x12, 0x31, 0x23, 0x59, 0x03, 0x30};
    // One write-multiple request sets seven registers from 0xF0, and the first three read back
    // unchanged.
    const auto multiple = q.wait(q.client.sendWriteRequest(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0xF0, clock), kStation));
    ASSERT_TRUE(multiple);
    EXPECT_EQ(multiple->error(), QModbusDevice::NoError) << multiple->errorString().toStdString();
    EXPECT_EQ(valuesOf(q.read(QModbusDataUnit::HoldingRegisters, 0xF0, 3)), (QList<quint16>{0x25, 0x12, 0x31}));

    // A new station address answers from the next request on.
    const auto moved = q.wait(q.client.sendWriteRequest(QModbusDataUnit(QModbusDataUnit::HoldingRegisters, 0x1E, QList<quint16>{9}), kStation));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->error(), QModbusDevice::NoError);
    // The read goes to station 9.
    EXPECT_EQ(valuesOf(q.read(QModbusDataUnit::HoldingRegisters, 0x1E, 1, 9)), QList<quint16>{9});
}

TEST_F(QtClientVsSim, RequestsItCannotServeGetExceptionReplies)
{
    QtClient q(QString::fromStdString(pair.endA()));
    ASSERT_TRUE(q.connect()) << q.client.errorString().toStdString();

    // Register 0x24 is not served, so the reply is an illegal data address exception.
    const auto unknown = q.read(QModbusDataUnit::HoldingRegisters, 0x24, 1);
    EXPECT_EQ(exceptionOf(unknown), QModbusPdu::IllegalDataAddress);

    // Writing 1 to register 0x1F is refused as an illegal data value.
    const auto badValue = q.wait(q.client.sendRawRequest(
        QModbusRequest(QModbusRequest::WriteSingleRegister, quint16(0x1F), quint16(1)), kStation));
    EXPECT_EQ(exceptionOf(badValue), QModbusPdu::IllegalDataValue);

    // A function the module lacks; its length is unknown, so the quiet line ends it.
    const auto function = q.wait(q.client.sendRawRequest(QModbusRequest(QModbusRequest::ReportServerId), kStation));
    EXPECT_EQ(exceptionOf(function), QModbusPdu::IllegalFunction);
}

TEST_F(QtClientVsSim, IgnoresARequestWithAWrongCrcAndAnswersZero)
{
    // A raw pseudo-terminal peer stands in for the Qt client so a frame with a broken CRC can be
    // sent.
    PtyPeer peer(pair.endA());
    ASSERT_TRUE(peer.ok());
    protocol::Bytes bad = *protocol::MakeFrame("07 03 00 1E 00 01");
    // XOR with the nonzero 0x5A always changes the last CRC byte, so the frame fails its check.
    bad.back() ^= 0x5A;
    peer.write({bad.begin(), bad.end()});
    peer.write({0x07, 0x03, 0x00, 0x21, 0x00, 0x01, 0xD4, 0x66}); // random ID, good CRC (worked out apart)

    // The first bytes back answer the good request: nothing came for the bad one.
    const auto reply = peer.read(7, 5000);
    // Seven bytes make a one-register reply: address, function, byte count 2, two data bytes and
    // two CRC bytes.
    ASSERT_EQ(reply.size(), 7u);
    EXPECT_EQ((std::vector<unsigned char>(reply.begin(), reply.begin() + 3)), (std::vector<unsigned char>{0x07, 0x03, 0x02}));
    EXPECT_TRUE(protocol::CheckFrame(protocol::Bytes(reply.begin(), reply.end()), 7));

    // A read of register 0x1E sent to address 0 is answered by the only station, with its own
    // address 7 and the value 7.
    peer.write({0x00, 0x03, 0x00, 0x1E, 0x00, 0x01, 0xE5, 0xDD});
    const auto broadcast = peer.read(7, 5000);
    EXPECT_EQ(broadcast, (std::vector<unsigned char>{0x07, 0x03, 0x02, 0x00, 0x07, 0x71, 0x86}));
}

// Starts the simulator on its own pseudo-terminal with a symlink in a temporary directory. The
// test reads station 1's address through the link and checks that stopping the simulator removes
// the link.
TEST(QtClientVsSimPty, ItsOwnPseudoTerminalWithALink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath("velt4630");
    SimProcess sim({"--link", link});
    ASSERT_TRUE(sim.ready()) << sim.errors().toStdString();
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), sim.path());

    {
        QtClient q(link);
        ASSERT_TRUE(q.connect()) << q.client.errorString().toStdString();
        EXPECT_EQ(valuesOf(q.read(QModbusDataUnit::HoldingRegisters, 0x1E, 1, 1)), QList<quint16>{1});
        // Disconnects inside the scope, so the client is gone before the simulator is stopped.
        q.client.disconnectDevice();
    }
    EXPECT_TRUE(sim.stop()) << sim.errors().toStdString();
    // exists follows the link, so a dangling link left behind shows only through isSymLink; both
    // are checked.
    EXPECT_FALSE(QFileInfo::exists(link) || QFileInfo(link).isSymLink());
}
