// The port panel and the window's load and unload: the openable ports,
// the remembered choice, open and close, and what a failed open tells.

#include "MainWindowFixture.h"

#include "ui/PortPanel.h"

#include "serial/cComm.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QScrollBar>

namespace velt::test {
namespace {

// portOfEntry accepts only "COM" followed by digits; an empty string, the bare prefix, letters, a
// sign, lower case or a trailing space all give nullopt.
TEST(PortPanelRules, EntryTextsAndTheirPortNumbers)
{
    EXPECT_EQ(ui::portEntryText(1), "COM1");
    EXPECT_EQ(ui::portEntryText(100), "COM100");
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"COM1", 1}, {"COM3", 3}, {"COM100", 100}, {"", std::nullopt}, {"COM", std::nullopt},
        {"COMx", std::nullopt}, {"COM-1", std::nullopt}, {"COM+1", std::nullopt}, {"com1", std::nullopt}, {"COM1 ", std::nullopt},
    };
    for (const auto& [text, port] : cases) EXPECT_EQ(ui::portOfEntry(text), port) << text;
}

// A saved decimal in the range [0, count) is restored as both indexes; anything else, including a
// missing key, "-1", non-digits, "3x", an overflowing number or a list with no entries, gives port
// -1 and baud 0. For example, "11" of 12 gives 11, while "12" of 12 gives -1 and 0.
TEST(PortPanelRules, RestoringTheSavedChoice)
{
    using S = std::optional<std::string>;
    struct Case {
        S saved;
        // count is the number of list entries; port and baud are the expected restored indexes.
        int count;
        int port;
        int baud;
    };
    const Case cases[] = {
        {std::nullopt, 2, -1, 0},   // never saved
        {S("0"), 2, 0, 0},          // the saved index itself
        {S("1"), 2, 1, 1},
        {S("2"), 2, -1, 0},         // out of range
        {S("11"), 12, 11, 11},
        {S("12"), 12, -1, 0},
        {S("-1"), 12, -1, 0},       // saved while nothing was selected
        {S("abc"), 12, -1, 0},
        {S(""), 12, -1, 0},
        {S("3x"), 12, -1, 0},
        {S("99999999999"), 12, -1, 0},
        {S("1"), 0, -1, 0},         // no entries
    };
    for (const Case& c : cases) {
        // nullopt appears as "<missing>" in the trace.
        SCOPED_TRACE(c.saved.value_or("<missing>") + " of " + std::to_string(c.count));
        EXPECT_EQ(ui::restoredPortIndex(c.saved, c.count), c.port);
        EXPECT_EQ(ui::restoredBaudIndex(c.saved, c.count), c.baud);
    }
}

// The line always names the port and, when known, its device in parentheses. BaudNotSupported
// gives the rate, OpenFailed the system text or the unknown-reason text when it is empty, and a
// permission flag with the second argument true adds a dialout hint. A present holder ID wins over
// all of these and reports the port as in use, with the process number shown only when it is
// non-zero.
TEST(PortPanelRules, FailureLineNamesPortDeviceAndReason)
{
    serial::OpenFailure baud{3, "/dev/ttyUSB0", serial::cComm::BaudNotSupported, 43000, "", false, std::nullopt};
    EXPECT_EQ(ui::openFailureLine(baud, true), "打开串口失败: COM3 (/dev/ttyUSB0): 不支持波特率 43000");

    serial::OpenFailure busy{1, "/dev/ttyS0", serial::cComm::OpenFailed, 9600, "Device or resource busy", false, std::nullopt};
    EXPECT_EQ(ui::openFailureLine(busy, true), "打开串口失败: COM1 (/dev/ttyS0): Device or resource busy");

    serial::OpenFailure unknown{2, "", serial::cComm::OpenFailed, 9600, "", false, std::nullopt};
    EXPECT_EQ(ui::openFailureLine(unknown, true), "打开串口失败: COM2: 原因不明");

    serial::OpenFailure denied{1, "/dev/ttyUSB0", serial::cComm::OpenFailed, 9600, "Permission denied", true, std::nullopt};
    // The same failure with the second argument false must produce no dialout hint at all.
    const std::string linux = ui::openFailureLine(denied, true);
    EXPECT_NE(linux.find("Permission denied"), std::string::npos);
    EXPECT_NE(linux.find("权限"), std::string::npos);
    EXPECT_NE(linux.find("dialout"), std::string::npos);
    EXPECT_EQ(ui::openFailureLine(denied, false).find("dialout"), std::string::npos);

    // Held by another program, as root too: in use, never the dialout hint.
    serial::OpenFailure locked{1, "/dev/ttyUSB0", serial::cComm::OpenFailed, 9600, "Permission error while locking the device", false, 4321};
    EXPECT_EQ(ui::openFailureLine(locked, true), "打开串口失败: COM1 (/dev/ttyUSB0): 串口被其他程序占用 (进程号 4321)");
    // Holder 0 is still present, so the port is reported as in use but without a process number.
    serial::OpenFailure busy2{2, "/dev/ttyS1", serial::cComm::OpenFailed, 9600, "Permission denied", false, 0};
    EXPECT_EQ(ui::openFailureLine(busy2, true), "打开串口失败: COM2 (/dev/ttyS1): 串口被其他程序占用");
}

// permissionSkippedLine returns an empty string for no devices; otherwise it lists them
// comma-separated, and with the second argument true it adds the dialout hint on its own line.
// noPortMessage is the plain warning for no devices, or else the warning, a blank line and that
// skipped line.
TEST(PortPanelRules, PassedOverDevicesAreNamedWithTheWayInOnALineOfItsOwn)
{
    EXPECT_EQ(ui::permissionSkippedLine({}, true), "");
    EXPECT_EQ(ui::permissionSkippedLine({"/dev/ttyUSB0", "/dev/ttyS0"}, true),
              "没有读写权限、未列出的串口: /dev/ttyUSB0, /dev/ttyS0\n"
              "请把当前用户加入 dialout 组（sudo usermod -aG dialout $USER）后重新登录");
    EXPECT_EQ(ui::permissionSkippedLine({"COM4"}, false), "没有读写权限、未列出的串口: COM4");

    // The box for an empty list: the warning as it was, then why and the way in.
    EXPECT_EQ(ui::noPortMessage({}, true), "未发现串口!");
    EXPECT_EQ(ui::noPortMessage({"/dev/ttyUSB0"}, true),
              "未发现串口!\n\n没有读写权限、未列出的串口: /dev/ttyUSB0\n"
              "请把当前用户加入 dialout 组（sudo usermod -aG dialout $USER）后重新登录");
    EXPECT_EQ(ui::noPortMessage({"COM4"}, false), "未发现串口!\n\n没有读写权限、未列出的串口: COM4");
}

TEST(PortPanelRules, LostLineNamesPortAndDevice)
{
    // The device appears in parentheses only when it is non-empty, as the second case shows.
    EXPECT_EQ(ui::portLostLine(3, "/dev/ttyUSB0"), "串口已断开: COM3 (/dev/ttyUSB0)");
    EXPECT_EQ(ui::portLostLine(12, ""), "串口已断开: COM12");
}

// A library whose ports refuse the user (a device owned by dialout) or are
// held by another program.
class RefusingSerialLibrary : public FakeSerialLibrary {
public:
    // Denied or held ports fail with -1 but still record the sio_open call, so the call log looks
    // like a real attempt; every other port is delegated to the fake.
    int sio_open(int port) override
    {
        if (!denied.count(port) && !held.count(port)) return FakeSerialLibrary::sio_open(port);
        calls.push_back("sio_open(" + std::to_string(port) + ")");
        return -1;
    }
    std::string lastError(int port) const override
    {
        if (denied.count(port)) return "Permission denied";
        if (held.count(port)) return "Permission error while locking the device";
        return FakeSerialLibrary::lastError(port);
    }
    // Only denied ports count as a permission error, so a held port never gets the dialout hint.
    bool lastErrorIsPermission(int port) const override { return denied.count(port) > 0; }
    std::optional<std::int64_t> lastErrorHolder(int port) const override
    {
        // Returns the stored holder, which may be 0, or nullopt when the port is not held.
        const auto it = held.find(port);
        return it == held.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
    }
    // Both containers are read at call time, so a test can change them after load, as
    // DeniedPermissionNamesTheDialoutGroupAndAHeldPortItsHolder does.
    std::set<int> denied;
    std::map<int, std::int64_t> held;
};

} // namespace

class PortPanel : public MainWindowTest {
protected:
    // With only ports 1 and 3 openable, ComboPort holds COM1 at entry 0 and COM3 at entry 1.
    PortPanel() { serial.openablePorts = {1, 3}; }
    void save(const char* comPort, const char* baudrate)
    {
        // A null argument leaves its key unwritten, modelling a missing setting; the values are
        // list indexes written as strings.
        if (comPort) settings.setValue("Config/ComPort", comPort);
        if (baudrate) settings.setValue("Config/Baudrate", baudrate);
    }
    // A missing key reads back as an empty string.
    QString saved(const char* key) const { return settings.value(QStringLiteral("Config/") + key).toString(); }
    // The port list and the open button are enabled only while the port is closed, and the close
    // button only while it is open; the line-setting lists stay enabled either way.
    void expectPortOpen(bool open)
    {
        EXPECT_EQ(window->oComm().PortOpen(), open);
        EXPECT_EQ(list("ComboPort")->isEnabled(), !open);
        EXPECT_EQ(button("cmdOpenPort")->isEnabled(), !open);
        EXPECT_EQ(button("cmdClosePort")->isEnabled(), open);
        for (const char* line : {"Combt", "StopBit", "Parity"}) EXPECT_TRUE(list(line)->isEnabled()) << line;
    }
};

TEST_F(PortPanel, FirstStartListsTheOpenablePortsAndSelectsTheDefaults)
{
    // With no saved settings, the port stays unselected and Combt falls back to entry 0; the
    // window's own defaults select the first entries of the other lists.
    load();
    EXPECT_EQ(entries("ComboPort"), (QStringList{"COM1", "COM3"}));
    EXPECT_EQ(list("ComboPort")->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyFAKE3"));
    EXPECT_EQ(list("ComboPort")->currentIndex(), -1);
    EXPECT_EQ(window->text("Combt"), "300");
    EXPECT_EQ(window->text("StopBit"), "1");
    EXPECT_EQ(window->text("Parity"), "None");
    EXPECT_EQ(window->text("CHx"), "CH1");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(window->pipeline().AllowMonitor);
    EXPECT_FALSE(window->Timer1().enabled());
    // Timer1 is configured with a 300 ms interval at load but stays disabled.
    EXPECT_EQ(window->Timer1().interval(), 300);
    expectPortOpen(false);
    EXPECT_TRUE(serial.openPorts.empty()); // the scan closed what it tried
}

TEST_F(PortPanel, RestoresTheSavedPortAndBaudRate)
{
    struct Case {
        const char* comPort;
        const char* baudrate;
        const char* port;
        const char* baud;
    };
    // For example, "1" and "5" restore entry 1 (COM3) and entry 5 (9600); an out-of-range or
    // malformed value leaves no port selected and Combt at 300.
    const Case cases[] = {
        {"1", "5", "COM3", "9600"},
        {"0", "11", "COM1", "115200"},
        {"2", "12", "", "300"},
        {"x", "-1", "", "300"},
        {nullptr, "abc", "", "300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.comPort ? c.comPort : "<missing>") + "/" + c.baudrate);
        // Clearing the settings keeps earlier cases from leaking keys, and load() replaces the
        // window each time.
        settings.clear();
        save(c.comPort, c.baudrate);
        load();
        EXPECT_EQ(window->text("ComboPort"), c.port);
        EXPECT_EQ(window->text("Combt"), c.baud);
    }
}

TEST_F(PortPanel, NoOpenablePortWarnsAndLeavesTheListEmpty)
{
    serial.openablePorts.clear();
    save("1", "5");
    load();
    ASSERT_EQ(messages.shown.size(), 1u);
    // The single box carries the plain warning with an information icon and its title.
    EXPECT_EQ(messages.shown[0], (ShownMessage{"未发现串口!", MessageIcon::Information, "警告"}));
    EXPECT_EQ(list("ComboPort")->count(), 0);
    // The rate is still restored, because restoredBaudIndex is checked against Combt's 12 entries,
    // while the port index has none to match.
    EXPECT_EQ(window->text("Combt"), "9600");
    button("cmdOpenPort")->click(); // nothing to open
    // No sio_ioctl call means no attempt was made to configure a port.
    EXPECT_TRUE(serial.callsNamed("sio_ioctl").empty());
    expectPortOpen(false);
}

TEST_F(PortPanel, OpenAndCloseKeepTheButtonsInStepAndRememberTheChoice)
{
    load();
    list("ComboPort")->setCurrentIndex(1);
    list("Combt")->setCurrentIndex(5);
    list("StopBit")->setCurrentIndex(1);
    list("Parity")->setCurrentIndex(2);
    button("cmdOpenPort")->click();
    expectPortOpen(true);
    EXPECT_EQ(window->oComm().PortNo(), 3);
    // The port is configured with the last ioctl call, after sio_open.
    EXPECT_EQ(serial.callsNamed("sio_ioctl").back(), "sio_ioctl(3,12,31)"); // 9600, 8 data | 2 stop | even
    // The poll timer runs only while the port is open.
    EXPECT_TRUE(window->timerPCComm().enabled());
    EXPECT_FALSE(button("Command1")->isEnabled());
    // Indexes are saved on a successful open: entry 1 of ComboPort and entry 5 of Combt.
    EXPECT_EQ(saved("ComPort"), "1");
    EXPECT_EQ(saved("Baudrate"), "5");

    button("cmdClosePort")->click();
    expectPortOpen(false);
    EXPECT_TRUE(serial.openPorts.empty());
    EXPECT_TRUE(button("Command1")->isEnabled());

    // The next start comes back to the same port and rate.
    load();
    EXPECT_EQ(window->text("ComboPort"), "COM3");
    EXPECT_EQ(window->text("Combt"), "9600");
}

TEST_F(PortPanel, UnsupportedRateLeavesThePortClosedLogsWhyAndStillSaves)
{
    load();
    // Both rates are rejected before sio_open, with no message box and only a monitor line, yet
    // the choice is still saved.
    for (const char* rate : {"43000", "56000"}) {
        SCOPED_TRACE(rate);
        window->txtMonitor().clearToSpace();
        serial.clearCalls();
        list("ComboPort")->setCurrentIndex(0);
        // On a non-editable list, setCurrentText selects the entry whose text matches.
        list("Combt")->setCurrentText(QString::fromUtf8(rate));
        button("cmdOpenPort")->click();
        expectPortOpen(false);
        EXPECT_TRUE(serial.callsNamed("sio_open").empty());
        EXPECT_TRUE(messages.shown.empty());
        // The leading space is the one clearToSpace leaves; the line follows the shape of
        // openFailureLine.
        EXPECT_EQ(monitorText(), QString::fromUtf8(" 打开串口失败: COM1 (/dev/ttyFAKE1): 不支持波特率 ") + rate + "\n");
        EXPECT_EQ(saved("ComPort"), "0");
        EXPECT_EQ(saved("Baudrate"), QString::number(list("Combt")->currentIndex()));
        EXPECT_FALSE(button("Command1")->isEnabled());
    }
}

// The fake's failing set makes sio_ioctl fail with no system text, so the line ends with the
// unknown-reason text.
TEST_F(PortPanel, RefusedPortLogsTheSystemsReason)
{
    load();
    serial.failing.insert("sio_ioctl");
    list("ComboPort")->setCurrentIndex(1);
    button("cmdOpenPort")->click();
    expectPortOpen(false);
    EXPECT_TRUE(monitorText().endsWith(QStringLiteral("打开串口失败: COM3 (/dev/ttyFAKE3): 原因不明\n")));
}

TEST_F(PortPanel, DeniedPermissionNamesTheDialoutGroupAndAHeldPortItsHolder)
{
    RefusingSerialLibrary refusing;
    refusing.openablePorts = {1, 3};
    // The window uses the local library instead of the fixture's fake; both ports were listed at
    // load, because the refusals are set only afterwards.
    load(refusing);
    refusing.denied = {3};
    refusing.held = {{1, 777}};
    list("ComboPort")->setCurrentIndex(1);
    button("cmdOpenPort")->click();
    expectPortOpen(false);
    list("ComboPort")->setCurrentIndex(0);
    button("cmdOpenPort")->click();
    expectPortOpen(false);
    const QString text = monitorText();
    EXPECT_TRUE(text.contains(QStringLiteral("打开串口失败: COM3 (/dev/ttyFAKE3): Permission denied")));
#ifdef Q_OS_LINUX
    EXPECT_TRUE(text.contains(QStringLiteral("dialout")));
#endif
    // The held port's line comes last and names holder 777.
    EXPECT_TRUE(text.endsWith(QStringLiteral("打开串口失败: COM1 (/dev/ttyFAKE1): 串口被其他程序占用 (进程号 777)\n")));
    window.reset(); // before the library it uses
}

TEST_F(PortPanel, DevicesRefusedForPermissionAreNamedOnceAtLoad)
{
    RefusingSerialLibrary refusing;
    refusing.openablePorts = {1, 3};
    // Ports 2 and 4 are refused for permission and port 5 is in use with holder 0; none of them is
    // listed, and only the denied ones are named, in a single monitor line.
    refusing.denied = {2, 4};
    refusing.held = {{5, 0}}; // in use: not a permission matter
    load(refusing);
    EXPECT_EQ(entries("ComboPort"), (QStringList{"COM1", "COM3"}));
#ifdef Q_OS_LINUX
    const QString hint = QStringLiteral("请把当前用户加入 dialout 组（sudo usermod -aG dialout $USER）后重新登录");
    EXPECT_TRUE(monitorText().endsWith(QStringLiteral("\n没有读写权限、未列出的串口: /dev/ttyFAKE2, /dev/ttyFAKE4\n") + hint + "\n"))
        << monitorText().toStdString();
    EXPECT_EQ(monitorText().count(QStringLiteral("没有读写权限")), 1);
    // The way in is read whole in the box, which does not wrap its lines.
    auto* monitor = &window->txtMonitor();
    // The room is the widget width minus the frame on both sides, the vertical scroll bar's width
    // and the document margin on both sides; the hint, with the leading space, must fit it whole.
    const int room = monitor->width() - 2 * monitor->frameWidth() - monitor->verticalScrollBar()->sizeHint().width()
                     - 2 * static_cast<int>(monitor->document()->documentMargin());
    EXPECT_LE(QFontMetrics(monitor->font()).horizontalAdvance(QLatin1Char(' ') + hint), room);
#endif
    EXPECT_TRUE(messages.shown.empty());

    // Nothing openable at all: the warning says which devices were passed
    // over and the way in.
    refusing.openablePorts.clear();
    // With nothing openable, the reload shows a box that carries the skipped devices too, and the
    // monitor names them again.
    load(refusing);
    ASSERT_EQ(messages.shown.size(), 1u);
#ifdef Q_OS_LINUX
    EXPECT_EQ(QString::fromStdString(messages.shown[0].text),
              QStringLiteral("未发现串口!\n\n没有读写权限、未列出的串口: /dev/ttyFAKE2, /dev/ttyFAKE4\n") + hint);
#else
    EXPECT_TRUE(messages.shown[0].text.starts_with("未发现串口!\n"));
#endif
    EXPECT_TRUE(monitorText().contains(QStringLiteral("/dev/ttyFAKE2, /dev/ttyFAKE4")));
    // The window is released before the local library it refers to goes out of scope.
    window.reset();
}

// Opening without a selected port, or without a rate, makes no library call, saves nothing and
// leaves the Command1 button enabled.
TEST_F(PortPanel, OpenWithoutAPortOrARateDoesNothing)
{
    load();
    serial.clearCalls();
    list("ComboPort")->setCurrentIndex(-1);
    button("cmdOpenPort")->click();
    list("ComboPort")->setCurrentIndex(0);
    list("Combt")->setCurrentIndex(-1);
    button("cmdOpenPort")->click();
    EXPECT_TRUE(serial.calls.empty());
    EXPECT_FALSE(settings.contains("Config/ComPort"));
    EXPECT_TRUE(button("Command1")->isEnabled());
    expectPortOpen(false);
}

TEST_F(PortPanel, RequestsAndRepliesFlowThroughTheWindowsPortAndMonitor)
{
    load();
    list("ComboPort")->setCurrentIndex(0);
    list("Combt")->setCurrentIndex(5);
    button("cmdOpenPort")->click();
    window->txtMonitor().clearToSpace();

    // A pending request is set before sending; the monitor then shows the sent frame with two more
    // bytes appended after the six given.
    window->pipeline().PendingRequest = 3;
    EXPECT_EQ(window->pipeline().SendCommand("01 03 00 2A 00 01"), windowrequests::RequestPipeline::SendResult::Sent);
    // The reply is queued for port 1, the port opened from entry 0.
    serial.queueRead(1, {0x01, 0x03, 0x02, 0x00, 0x1E, 0x38, 0x4C});
    clock.advance(50 + 150 + 300);
    EXPECT_EQ(monitorText(), QStringLiteral(" 发送: \n01 03 00 2A 00 01 A5 C2\n接收: \n01 03 02 00 1E 38 4C\n"));
}

// After the fake drops port 3, one lost line appears and the panel shows the port closed; a later
// read button press shows the not-open box, writes nothing and adds no second lost line.
TEST_F(PortPanel, VanishedPortIsLoggedOnceAndShownClosed)
{
    load();
    list("ComboPort")->setCurrentIndex(1);
    button("cmdOpenPort")->click();
    ASSERT_TRUE(window->oComm().PortOpen());
    window->txtMonitor().clearToSpace();

    serial.lostPorts.insert(3);
    // Advancing the virtual clock lets the window's timers run and find the lost port.
    clock.advance(1000);
    EXPECT_EQ(monitorText(), QStringLiteral(" 串口已断开: COM3 (/dev/ttyFAKE3)\n"));
    expectPortOpen(false);
    EXPECT_TRUE(button("Command1")->isEnabled());

    serial.clearCalls();
    button("Command9")->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "串口未打开!");
    EXPECT_TRUE(serial.callsNamed("sio_write").empty());
    EXPECT_EQ(monitorText(), QStringLiteral(" 串口已断开: COM3 (/dev/ttyFAKE3)\n"));
}

TEST_F(PortPanel, ClosingTheWindowClosesThePortAndStopsItsTimers)
{
    load();
    list("ComboPort")->setCurrentIndex(1);
    button("cmdOpenPort")->click();
    ASSERT_TRUE(window->oComm().PortOpen());
    // The reference stays valid after close, because the timer lives until window.reset() below.
    Timer& poll = window->timerPCComm();
    window->close();
    // Closing the window unloads it, releases the port and stops both timers.
    EXPECT_FALSE(window->loaded());
    EXPECT_TRUE(serial.openPorts.empty());
    EXPECT_FALSE(poll.enabled());
    EXPECT_FALSE(window->Timer1().enabled());
    clock.advance(1000); // no tick reaches a released port object
    window.reset();
}

// Destroys the window while its port is open and a byte is queued; afterwards no port is left
// open, and advancing the clock runs without reaching the destroyed window.
TEST_F(PortPanel, DestroyingAnOpenWindowReleasesInOrder)
{
    load();
    list("ComboPort")->setCurrentIndex(0);
    button("cmdOpenPort")->click();
    serial.queueRead(1, {0x01});
    clock.advance(60);
    window.reset();
    EXPECT_TRUE(serial.openPorts.empty());
    clock.advance(1000);
}

} // namespace velt::test
