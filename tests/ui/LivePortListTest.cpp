// The port list follows the system: read again when it is opened, when the
// system announces a device (after a settling pause), and when Auto-find
// starts; chosen ports keep their number, the open port is left alone.

#include "MainWindowFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace velt::test {

class LivePortList : public MainWindowTest {
protected:
    LivePortList() { serial.openablePorts = {1, 3}; }

    ui::frmMain& loadLive()
    {
        ui::PortCatalog ports;
        ports.device = [](int port) { return "/dev/ttyFAKE" + std::to_string(port); };
        ports.tooltip = [](int port) { return "Adapter " + std::to_string(port) + "\n/dev/ttyFAKE" + std::to_string(port); };
        ports.reread = [this] { ++rereads; };
        window.reset();
        window = std::make_unique<ui::frmMain>(clock, serial, messages, settings, std::move(ports));
        return *window;
    }

    // What a click or a key does to the list before it opens.
    void press(QEvent&& event) { QApplication::sendEvent(list("ComboPort"), &event); }
    static QMouseEvent click()
    {
        return QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    }

    int rereads = 0;
};

TEST_F(LivePortList, AnnouncedDevicesAppearAfterTheSettlingPauseKeepingTheChoice)
{
    loadLive();
    EXPECT_EQ(list("ComboPort")->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Adapter 3\n/dev/ttyFAKE3"));
    list("ComboPort")->setCurrentIndex(1); // COM3

    serial.openablePorts = {1, 2, 3};
    window->systemPortsChanged();
    clock.advance(ui::frmMain::kPortSettleMs - 1);
    window->systemPortsChanged(); // a burst settles once, from its last announcement
    clock.advance(ui::frmMain::kPortSettleMs - 1);
    EXPECT_EQ(rereads, 0);
    clock.advance(1);
    EXPECT_EQ(rereads, 1);
    EXPECT_EQ(entries("ComboPort"), (QStringList{"COM1", "COM2", "COM3"}));
    EXPECT_EQ(window->text("ComboPort"), "COM3");
    EXPECT_EQ(list("ComboPort")->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Adapter 2\n/dev/ttyFAKE2"));

    // The chosen device goes: it leaves the list and nothing stays chosen.
    serial.openablePorts = {1, 2};
    window->systemPortsChanged();
    clock.advance(ui::frmMain::kPortSettleMs);
    EXPECT_EQ(entries("ComboPort"), (QStringList{"COM1", "COM2"}));
    EXPECT_EQ(list("ComboPort")->currentIndex(), -1);
    clock.advance(5000);
    EXPECT_EQ(rereads, 2); // one reading per announcement
    EXPECT_TRUE(serial.openPorts.empty());
}

TEST_F(LivePortList, OpeningTheListReadsThePortsAgain)
{
    loadLive();
    list("ComboPort")->setCurrentIndex(0);
    serial.openablePorts = {1, 4};
    press(click());
    list("ComboPort")->hidePopup();
    EXPECT_EQ(rereads, 1);
    EXPECT_EQ(entries("ComboPort"), (QStringList{"COM1", "COM4"}));
    EXPECT_EQ(window->text("ComboPort"), "COM1");

    serial.openablePorts = {1, 5};
    press(QKeyEvent(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier));
    list("ComboPort")->hidePopup();
    EXPECT_EQ(entries("ComboPort"), (QStringList{"COM1", "COM5"}));
}

TEST_F(LivePortList, TheOpenPortIsLeftAloneUntilItCloses)
{
    loadLive();
    openPort(1); // COM3
    serial.clearCalls();
    serial.openablePorts = {1, 2, 3};
    window->systemPortsChanged();
    clock.advance(ui::frmMain::kPortSettleMs);
    EXPECT_EQ(rereads, 0);
    EXPECT_TRUE(serial.callsNamed("sio_close").empty()); // no listing went over the open port
    EXPECT_EQ(entries("ComboPort"), (QStringList{"COM1", "COM3"}));
    ASSERT_TRUE(window->oComm().PortOpen());

    button("cmdClosePort")->click();
    EXPECT_EQ(rereads, 1);
    EXPECT_EQ(entries("ComboPort"), (QStringList{"COM1", "COM2", "COM3"}));
    EXPECT_EQ(window->text("ComboPort"), "COM3");
}

TEST_F(LivePortList, ALostPortLeavesTheListOnceClosed)
{
    loadLive();
    openPort(1); // COM3
    serial.lostPorts.insert(3);
    serial.openablePorts = {1};
    clock.advance(1000);
    ASSERT_FALSE(window->oComm().PortOpen());
    EXPECT_EQ(rereads, 1);
    EXPECT_EQ(entries("ComboPort"), (QStringList{"COM1"}));
    EXPECT_TRUE(monitorText().contains(QStringLiteral("串口已断开: COM3 (/dev/ttyFAKE3)")));
}

TEST_F(LivePortList, AutoFindScansThePortsPresentWhenItStarts)
{
    loadLive();
    serial.openablePorts = {1, 2, 3};
    ASSERT_TRUE(window->runAutoFind());
    EXPECT_EQ(rereads, 1);
    EXPECT_EQ(entries("ComboPort"), (QStringList{"COM1", "COM2", "COM3"}));
    window->systemPortsChanged(); // not during the scan
    clock.advance(ui::frmMain::kPortSettleMs);
    EXPECT_EQ(rereads, 1);
}

} // namespace velt::test
