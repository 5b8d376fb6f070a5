// The Qt backend and the port object over a real pseudo-terminal pair.

#include "base/QtClock.h"
#include "serial/QtSerialLibrary.h"
#include "serial/cComm.h"
#include "support/QtWait.h"
#include "support/SocatPair.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::serial;
using namespace velt::test;

namespace {

// Each test gets a fresh socat pty pair with end A mapped as COM1, and a cComm polling on a Qt
// timer. comms counts its OnComm reports.
class QtSerialOverPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without socat the pair never comes up, and the test stops here instead of failing later
        // with a less clear cause.
        ASSERT_TRUE(pair.ok()) << "socat is needed for this test";
        lib = std::make_unique<QtSerialLibrary>(PortMap({{1, pair.endA()}}, {}));
        comm = std::make_unique<cComm>(*lib, clock);
        comm->InitObject(*pollTimer);
        onComm = comm->OnComm.subscribe([this] { ++comms; });
    }
    void TearDown() override
    {
        // The port object is destroyed before the pair stops, so it is gone before its terminal
        // disappears.
        comm.reset();
        pair.stop();
    }

    SocatPair pair;
    QtClock clock;
    // This member is declared after clock, and members are built in declaration order, so clock
    // already exists when createTimer runs.
    std::unique_ptr<Timer> pollTimer = clock.createTimer();
    std::unique_ptr<QtSerialLibrary> lib;
    std::unique_ptr<cComm> comm;
    Connection onComm;
    int comms = 0;
};

} // namespace

TEST_F(QtSerialOverPty, SendsAFrameAndGathersTheReplyIntoOneReport)
{
    ASSERT_EQ(comm->OpenComm(1, 9600, 0, 2), 0) << lib->lastError(1); // even parity on a pty is reported as applied
    PtyPeer peer(pair.endB());
    ASSERT_TRUE(peer.ok());

    const std::vector<std::uint8_t> request{0x01, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xB5, 0xCC};
    comm->SendData(request);
    EXPECT_EQ(peer.read(8, 2000), (std::vector<unsigned char>(request.begin(), request.end())));

    const std::vector<unsigned char> reply{0x01, 0x03, 0x02, 0x00, 0x1E, 0x38, 0x4C};
    // The whole reply goes out in one write, and the test expects exactly one OnComm report that
    // holds all seven bytes.
    peer.write(reply);
    ASSERT_TRUE(runEventsUntil([&] { return comms > 0; }));
    EXPECT_EQ(comms, 1);
    EXPECT_EQ(comm->GetData(), (std::vector<std::uint8_t>(reply.begin(), reply.end())));
}

TEST_F(QtSerialOverPty, APortHeldByAnotherOpenerIsInUseNamingItsProcessWhateverTheName)
{
    ASSERT_EQ(comm->OpenComm(1, 9600, 0, 0), 0) << lib->lastError(1);
    // The same device by its name, by the terminal itself and by a second link.
    QTemporaryDir dir;
    const QString link = dir.filePath("by-id-link");
    const QString device = QFileInfo(QString::fromStdString(pair.endA())).canonicalFilePath();
    ASSERT_TRUE(QFile::link(device, link));
    // The held device is tried by its mapped name, by its canonical path and by a fresh symlink.
    // Each try is refused, with this process named as the holder and no permission fault.
    for (const QString& name : {QString::fromStdString(pair.endA()), device, link}) {
        SCOPED_TRACE(name.toStdString());
        QtSerialLibrary other(PortMap({{4, name.toStdString()}}, {}));
        EXPECT_NE(other.sio_open(4), 0);
        EXPECT_EQ(other.lastErrorHolder(4), QCoreApplication::applicationPid());
        EXPECT_FALSE(other.lastErrorIsPermission(4));
    }

    // Once the first opener closes, the same device opens through the link and no holder is
    // recorded.
    comm->CloseComm();
    QtSerialLibrary other(PortMap({{4, link.toStdString()}}, {}));
    EXPECT_EQ(other.sio_open(4), 0);
    EXPECT_EQ(other.lastErrorHolder(4), std::nullopt);
    other.sio_close(4);
}

TEST_F(QtSerialOverPty, UnmappedOrMissingDevicesDoNotOpen)
{
    std::vector<std::int32_t> ports;
    // Only COM1 is mapped. OpenComm returns 1 both for an unmapped number and for an override to a
    // missing path, and each failure leaves a reason.
    EXPECT_EQ(comm->GetComPortList(ports), 1);
    EXPECT_EQ(ports[0], 1);
    EXPECT_EQ(comm->OpenComm(2, 9600, 0, 0), 1);
    EXPECT_FALSE(lib->lastError(2).empty());
    lib->portMap().setOverride(3, "/nonexistent/tty");
    EXPECT_EQ(comm->OpenComm(3, 9600, 0, 0), 1);
    EXPECT_FALSE(lib->lastError(3).empty());
}

TEST_F(QtSerialOverPty, LosingTheFarEndClosesThePortAndReportsItOnce)
{
    ASSERT_EQ(comm->OpenComm(1, 9600, 0, 0), 0);
    int lost = 0;
    auto c = comm->OnPortLost.subscribe([&] { ++lost; });
    // Stopping socat removes the far end. The extra 300 ms of events checks that no second
    // OnPortLost follows the first.
    pair.stop();
    ASSERT_TRUE(runEventsUntil([&] { return lost > 0; }));
    runEventsUntil([] { return false; }, 300);
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(comm->PortOpen());
    EXPECT_FALSE(lib->lastError(1).empty());
}
