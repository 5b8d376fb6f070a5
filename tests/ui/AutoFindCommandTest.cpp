// Auto-find through the real window: the monitor lines of a scan, the port
// and rate it selects, and the hidden Command1 given back at the end.

#include "MainWindowFixture.h"

#include "serial/LineTables.h"

namespace velt::test {
namespace {

// A module on one port that answers each probe, but only at its own rate.
class AnsweringSerial : public FakeSerialLibrary {
public:
    int sio_write(int port, const std::uint8_t* buf, int len) override
    {
        const int n = FakeSerialLibrary::sio_write(port, buf, len);
        if (port == answerPort && serial::BaudRateOfCode(baudCodes[port]) == answerRate) queueRead(port, answer);
        return n;
    }
    int answerPort = 0;
    std::int32_t answerRate = 0;
    std::vector<std::uint8_t> answer;
};

const std::vector<std::int32_t> kScannedRates{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};

QString startLine(int port, int rate)
{
    return QStringLiteral("开始检测: COM-%1, 波特率 = %2").arg(port).arg(rate);
}

QString endLine(int port, int rate, bool ok)
{
    return QStringLiteral("完成检测: COM-%1, 波特率 = %2, ").arg(port).arg(rate) + (ok ? "通讯正常" : "通讯超时");
}

// Every rate of an openable port, or the first rate of one that does not open.
void addSilentPort(QStringList& lines, int port, bool openable)
{
    for (const std::int32_t rate : kScannedRates) {
        lines << startLine(port, rate) << endLine(port, rate, false);
        if (!openable) return;
    }
}

} // namespace

class AutoFindCommand : public MainWindowTest {
protected:
    AutoFindCommand() { module.openablePorts = {1, 3}; }
    ~AutoFindCommand() override { window.reset(); } // before the library it uses

    void loadWithChoice()
    {
        load(module);
        list("ComboPort")->setCurrentIndex(0);
        list("Combt")->setCurrentIndex(2);
        window->txtMonitor().clearToSpace();
    }
    void runScan() { clock.advance(120'000); } // more than a whole scan takes
    // The lines after CLR: its space, then each line and its break.
    QStringList monitorLines() const
    {
        QStringList lines = monitorText().mid(1).split('\n');
        lines.removeLast();
        return lines;
    }

    AnsweringSerial module;
};

TEST_F(AutoFindCommand, FindsTheAnsweringPortAndRateAndSelectsThem)
{
    module.answerPort = 3;
    module.answerRate = 9600;
    module.answer = {0x01, 0x03, 0x02, 0x00, 0x05, 0xAA, 0xBB}; // any bytes count, a bad CRC too
    loadWithChoice();
    list("bt")->setCurrentIndex(5);
    setText("fhGPRSaddr", "7");

    button("Command1")->click(); // hidden, yet its click runs the command
    EXPECT_FALSE(button("Command1")->isEnabled());
    EXPECT_TRUE(window->autoFindRunning());
    EXPECT_EQ(window->pipeline().PendingRequest, -1);
    EXPECT_EQ(window->selection("bt"), 0);
    EXPECT_EQ(window->text("fhGPRSaddr"), " ");
    runScan();

    QStringList expected;
    addSilentPort(expected, 1, true);
    addSilentPort(expected, 2, false);
    for (const std::int32_t rate : {300, 600, 1200, 2400, 4800}) expected << startLine(3, rate) << endLine(3, rate, false);
    expected << startLine(3, 9600) << QStringLiteral("收到: ") << QStringLiteral("    01 03 02 00 05 AA BB")
             << endLine(3, 9600, true) << QStringLiteral("检测完成!");
    EXPECT_EQ(monitorLines(), expected);

    EXPECT_EQ(window->text("ComboPort"), "COM3");
    EXPECT_EQ(window->text("Combt"), "9600");
    EXPECT_TRUE(button("Command1")->isEnabled());
    EXPECT_EQ(window->oAC(), nullptr);
    EXPECT_FALSE(window->autoFindRunning());
    EXPECT_TRUE(module.openPorts.empty());
    EXPECT_EQ(window->selection("bt"), 0); // the probe's reply is not decoded
    EXPECT_EQ(window->text("fhGPRSaddr"), " ");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(AutoFindCommand, NothingAnsweringTimesOutEverywhereAndKeepsTheChoice)
{
    loadWithChoice();
    EXPECT_TRUE(window->runAutoFind());
    runScan();

    QStringList expected;
    for (int port = 1; port <= 16; ++port) addSilentPort(expected, port, port == 1 || port == 3);
    expected << QStringLiteral("检测完成!");
    EXPECT_EQ(monitorLines(), expected);
    EXPECT_EQ(window->text("ComboPort"), "COM1");
    EXPECT_EQ(window->text("Combt"), "1200");
    EXPECT_TRUE(button("Command1")->isEnabled());
    EXPECT_EQ(window->oAC(), nullptr);
    EXPECT_FALSE(window->Timer1().enabled());

    // A fresh scan starts again from COM1.
    window->txtMonitor().clearToSpace();
    EXPECT_TRUE(window->runAutoFind());
    clock.advance(autofind::cAutoComm::kFirstStepMs);
    EXPECT_EQ(monitorLines(), QStringList{startLine(1, 300)});
}

TEST_F(AutoFindCommand, AfterAFruitlessScanASplitReplyIsStillTakenWhole)
{
    loadWithChoice();
    ASSERT_TRUE(window->runAutoFind());
    runScan();
    setText("Slaveaddr", "1");
    openPort(0);
    button("Command9")->click();
    const protocol::Bytes reply = protocol::MakeFrame("01 03 02 00 FF").value();
    module.queueRead(1, protocol::Bytes(reply.begin(), reply.begin() + 3));
    clock.advance(250); // the first burst is reported at 200 ms
    module.queueRead(1, protocol::Bytes(reply.begin() + 3, reply.end()));
    clock.advance(600);
    EXPECT_EQ(window->text("Conversion_data"), "25.5");
}

TEST_F(AutoFindCommand, APortLostDuringAScanIsLeftToTheScan)
{
    loadWithChoice();
    module.lostPorts.insert(3);
    ASSERT_TRUE(window->runAutoFind());
    runScan();
    EXPECT_FALSE(monitorText().contains(QStringLiteral("串口已断开")));
    EXPECT_EQ(monitorLines().filter(QStringLiteral("COM-3, ")).size(), 22); // every rate tried and timed out
    EXPECT_EQ(monitorLines().last(), QStringLiteral("检测完成!"));
    EXPECT_TRUE(button("Command1")->isEnabled());
}

TEST_F(AutoFindCommand, RefusedWhileThePortIsOpenOrAScanRuns)
{
    loadWithChoice();
    openPort(1);
    EXPECT_FALSE(window->runAutoFind());
    EXPECT_TRUE(window->oComm().PortOpen()); // the panel still tells the truth
    button("cmdClosePort")->click();

    ASSERT_TRUE(window->runAutoFind());
    const std::weak_ptr<autofind::cAutoComm> first = window->oAC();
    EXPECT_FALSE(window->runAutoFind());
    EXPECT_EQ(window->oAC(), first.lock());
}

TEST_F(AutoFindCommand, ClosingTheWindowMidScanEndsTheDetector)
{
    loadWithChoice();
    ASSERT_TRUE(window->runAutoFind());
    clock.advance(autofind::cAutoComm::kFirstStepMs + 50);
    const std::weak_ptr<autofind::cAutoComm> detector = window->oAC();
    window->close();
    EXPECT_TRUE(detector.expired());
    EXPECT_TRUE(module.openPorts.empty());
    clock.advance(10'000); // nothing ticks into the released objects
}

} // namespace velt::test
