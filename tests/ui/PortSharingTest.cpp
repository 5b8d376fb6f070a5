// The window's side of sharing its port: requests, the open button and
// Auto-find stand back while a tool holds the port; closing the port or the
// window stops the tool first. And the line for a request nobody answers.

#include "MainWindowFixture.h"

namespace velt::test {
namespace {

const QString kNoReply = QStringLiteral("无应答 (1000 ms)");

// The reply of station 0x00 (as Slaveaddr starts) to a one-register read.
protocol::Bytes physicalValueReply()
{
    return *protocol::MakeFrame("00 03 02 00 7B");
}

// A port whose writes take time on the line, as at a slow rate.
class SlowWriteSerial : public FakeSerialLibrary {
public:
    explicit SlowWriteSerial(VirtualClock& clock) : clock_(clock) {}
    int sio_write(int port, const std::uint8_t* buf, int len) override
    {
        clock_.advance(writeMs);
        return FakeSerialLibrary::sio_write(port, buf, len);
    }
    int writeMs = 0;

private:
    VirtualClock& clock_;
};

} // namespace

class PortSharing : public MainWindowTest {
protected:
    ~PortSharing() override { window.reset(); } // before slow, which it uses

    int noReplyLines() const { return static_cast<int>(monitorText().count(kNoReply)); }
    // Off the 50 ms poll grid, so that no poll and the deadline share an instant.
    void pressRead()
    {
        clock.advance(20);
        button("Command9")->click();
    }

    SlowWriteSerial slow{clock};
};

TEST_F(PortSharing, WhileAToolHoldsThePortTheWindowSaysItIsBusy)
{
    serial.openablePorts = {1};
    load();
    openPort();
    auto lease = window->portUse().take("模块总览", [] {});
    ASSERT_TRUE(lease);
    setText("Conversion_data", "12.5");
    window->pipeline().PendingRequest = 7;

    button("Command9")->click();
    button("cmdClosePort")->click(); // closing stays possible: it stops the tool
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], (ShownMessage{"串口正被模块总览使用，请稍候!", MessageIcon::Information, ""}));
    EXPECT_EQ(window->text("Conversion_data"), "12.5");
    EXPECT_EQ(window->pipeline().PendingRequest, 7);
    EXPECT_TRUE(serial.callsNamed("sio_write").empty());

    // With the port closed, a scan tool may hold the lines: no open, no Auto-find.
    messages.shown.clear();
    auto scan = window->portUse().take("总线扫描", [] {});
    ASSERT_TRUE(scan);
    button("cmdOpenPort")->click();
    EXPECT_FALSE(window->runAutoFind());
    EXPECT_FALSE(window->oComm().PortOpen());
    EXPECT_FALSE(window->autoFindRunning());
    EXPECT_EQ(messages.shown.size(), 2u);
    scan->release();
    EXPECT_TRUE(window->runAutoFind());
}

TEST_F(PortSharing, ClosingThePortOrTheWindowStopsTheToolWhileThePortIsStillOpen)
{
    serial.openablePorts = {1};
    load();
    for (const char* how : {"close button", "window"}) {
        SCOPED_TRACE(how);
        openPort();
        bool openWhenStopped = false;
        auto lease = window->portUse().take("模块总览", [&] { openWhenStopped = window->oComm().PortOpen(); });
        if (std::string(how) == "window") {
            window->close();
        } else {
            button("cmdClosePort")->click();
        }
        EXPECT_TRUE(openWhenStopped);
        EXPECT_FALSE(window->portUse().busy());
        EXPECT_FALSE(lease->held());
        EXPECT_EQ(serial.openPorts.count(1), 0u);
    }
}

TEST_F(PortSharing, ALostPortStopsTheTool)
{
    serial.openablePorts = {1};
    load();
    openPort();
    int stops = 0;
    auto lease = window->portUse().take("模块总览", [&] { ++stops; });
    serial.lostPorts.insert(1);
    clock.advance(100);
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(window->portUse().busy());
}

TEST_F(PortSharing, NoByteWithinASecondOfTheWriteGetsOneLineAndNothingElse)
{
    serial.openablePorts = {1};
    load();
    openPort();
    pressRead();
    clock.advance(999);
    EXPECT_EQ(noReplyLines(), 0);
    clock.advance(1);
    EXPECT_EQ(noReplyLines(), 1);
    EXPECT_TRUE(monitorText().endsWith(kNoReply + "\n"));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(window->text("Conversion_data"), " ");
    clock.advance(10'000);
    EXPECT_EQ(noReplyLines(), 1);

    // A reply that comes later is still taken as before.
    serial.queueRead(1, physicalValueReply());
    clock.advance(600);
    EXPECT_EQ(window->text("Conversion_data"), "12.3");
    EXPECT_GT(monitorText().lastIndexOf(QStringLiteral("接收: ")), monitorText().indexOf(kNoReply));
    EXPECT_EQ(noReplyLines(), 1);
}

TEST_F(PortSharing, AReplyBeforeTheDeadlineOrAClosedPortSaysNothing)
{
    serial.openablePorts = {1};
    load();
    openPort();
    pressRead();
    clock.schedule(900, [this] { serial.queueRead(1, physicalValueReply()); });
    clock.advance(5'000);
    EXPECT_EQ(window->text("Conversion_data"), "12.3");
    EXPECT_EQ(noReplyLines(), 0);

    pressRead();
    clock.advance(500);
    button("cmdClosePort")->click();
    clock.advance(5'000);
    EXPECT_EQ(noReplyLines(), 0);
}

TEST_F(PortSharing, EachSecondIsCountedFromTheEndOfItsRequestsWrite)
{
    slow.openablePorts = {1};
    load(slow);
    list("ComboPort")->setCurrentIndex(0);
    list("Combt")->setCurrentIndex(0); // 300 bit/s: an 8-byte frame takes about 300 ms
    button("cmdOpenPort")->click();
    ASSERT_TRUE(window->oComm().PortOpen());
    slow.writeMs = 300;

    pressRead();
    const std::uint64_t firstEnded = clock.now();
    clock.advance(600);
    pressRead(); // a later request does not end the first one's wait
    const std::uint64_t secondEnded = clock.now();
    clock.advance(firstEnded + 999 - clock.now());
    EXPECT_EQ(noReplyLines(), 0);
    clock.advance(1);
    EXPECT_EQ(noReplyLines(), 1);
    clock.advance(secondEnded + 999 - clock.now());
    EXPECT_EQ(noReplyLines(), 1);
    clock.advance(1);
    EXPECT_EQ(noReplyLines(), 2);
    EXPECT_EQ(clock.now() - secondEnded, 1000u);
}

// Three presses on a silent line, each before the previous one's second
// was up: three lines, each a second after its own request.
TEST_F(PortSharing, EveryUnansweredRequestGetsItsLine)
{
    serial.openablePorts = {1};
    load();
    openPort();
    std::vector<std::uint64_t> written;
    for (int press = 0; press < 3; ++press) {
        pressRead();
        written.push_back(clock.now());
        clock.advance(300);
    }
    std::vector<std::uint64_t> lineAt;
    for (int ms = 0; ms < 3000 && lineAt.size() < 3; ++ms) {
        clock.advance(1);
        while (static_cast<int>(lineAt.size()) < noReplyLines()) lineAt.push_back(clock.now());
    }
    ASSERT_EQ(lineAt.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lineAt[i] - written[i], 1000u) << i;
    clock.advance(10'000);
    EXPECT_EQ(noReplyLines(), 3);

    // A request answered in its second says nothing, though its
    // neighbours do.
    pressRead();
    clock.advance(300);
    pressRead();
    serial.queueRead(1, physicalValueReply());
    clock.advance(300);
    pressRead();
    clock.advance(5'000);
    EXPECT_EQ(noReplyLines(), 4);
}

TEST_F(PortSharing, AToolTakingThePortEndsTheWaitForAReply)
{
    serial.openablePorts = {1};
    load();
    openPort();
    pressRead();
    clock.advance(100);
    auto lease = window->portUse().take("模块总览", [] {});
    clock.advance(200);
    lease->release();
    clock.advance(5'000);
    EXPECT_EQ(noReplyLines(), 0);
}

TEST_F(PortSharing, AutoFindWritesNoNoReplyLines)
{
    serial.openablePorts = {1, 3};
    load();
    ASSERT_TRUE(window->runAutoFind());
    clock.advance(120'000);
    EXPECT_FALSE(window->autoFindRunning());
    EXPECT_TRUE(monitorText().contains(QStringLiteral("检测完成!")));
    EXPECT_EQ(noReplyLines(), 0);
}

} // namespace velt::test

namespace velt::test {

TEST_F(PortSharing, AToolCanChooseTheConnectionOfTheMainWindow)
{
    serial.openablePorts = {1, 3, 4};
    load();
    EXPECT_EQ(window->listedPorts(), (std::vector<int>{1, 3, 4}));
    window->selectConnection(3, 19200, 17);
    EXPECT_EQ(list("ComboPort")->currentText(), QStringLiteral("COM3"));
    EXPECT_EQ(list("Combt")->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(window->text("Slaveaddr"), "17");
    // Not listed: the lists stay, the address is still taken.
    window->selectConnection(9, 12345, 5);
    EXPECT_EQ(list("ComboPort")->currentText(), QStringLiteral("COM3"));
    EXPECT_EQ(list("Combt")->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(window->text("Slaveaddr"), "5");
}

} // namespace velt::test
