// 总线扫描 through its window on virtual time: a bus of simulated modules
// on COM3 at 9600, ports and rates that find nothing, progress, cancel,
// and a find chosen into the main window.

#include "tools/ToolFixture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>

namespace velt::test {

class BusScanFlow : public ToolTest {
protected:
    BusScanFlow() : ToolTest({1, 5, 17}, 3) {}
    void SetUp() override
    {
        bus.openablePorts = {1, 3, 4};
        loadWithTools();
        scan = &tools->busScan();
        // Every listed port ticked at load; 9600 and 19200 of the rates.
        auto* bauds = scan->findChild<QListWidget*>(QStringLiteral("scanBauds"));
        bauds->findItems(QStringLiteral("19200"), Qt::MatchExactly)[0]->setCheckState(Qt::Checked);
        scan->findChild<QLineEdit*>(QStringLiteral("scanAddresses"))->setText(QStringLiteral("1-20"));
    }
    QProgressBar* progress() { return scan->findChild<QProgressBar*>(QStringLiteral("scanProgress")); }
    QString scanStatus() { return scan->findChild<QLabel*>(QStringLiteral("scanStatus"))->text(); }

    scanwindow::ScanWindow* scan = nullptr;
};

// COM3 is a network line here: a rate means nothing on it.
class BusScanOfANetworkPort : public BusScanFlow {
protected:
    void SetUp() override
    {
        deviceOf = [](int port) { return port == 3 ? std::string("tcp://127.0.0.1:1502") : "/dev/ttyFAKE" + std::to_string(port); };
        BusScanFlow::SetUp();
    }
};

TEST_F(BusScanOfANetworkPort, IsScannedOnceWhateverRatesAreTicked)
{
    scan->start();
    runUntilIdle();
    // COM1 and COM4 at both rates, COM3 once.
    EXPECT_EQ(progress()->maximum(), (2 + 1 + 2) * 20);
    EXPECT_EQ(scan->hits().size(), 3u);
}

TEST_F(BusScanFlow, FindsEveryStationOfTheBusWithItsIdAndInputTypes)
{
    bus.modules[1].write(0x00DC + 2, std::vector<std::uint16_t>{0x42}, 0); // station 5: CH3 4~20mA
    scan->start();
    EXPECT_TRUE(scan->running());
    EXPECT_TRUE(window->portUse().busy());
    runUntilIdle();
    ASSERT_FALSE(scan->running());

    ASSERT_EQ(scan->hits().size(), 3u);
    std::vector<int> addresses;
    for (const auto& hit : scan->hits()) {
        addresses.push_back(hit.address);
        EXPECT_EQ(hit.port, 3);
        EXPECT_EQ(hit.baud, 9600);
        EXPECT_TRUE(hit.id.has_value());
        ASSERT_EQ(hit.inputTypes.size(), 8u);
    }
    EXPECT_EQ(addresses, (std::vector<int>{1, 5, 17}));
    EXPECT_EQ(scan->hits()[1].inputTypes[2], "4~20mA");
    EXPECT_EQ(scan->hits()[0].inputTypes[2], scan->hits()[2].inputTypes[2]);
    EXPECT_NE(scan->hits()[0].inputTypes[2], "4~20mA");
    // One request per address and none again for a silent one; one block
    // of input types per find.
    EXPECT_EQ(bus.requests, 20 + 3);
    // Three ports at two rates, twenty addresses each.
    EXPECT_EQ(progress()->maximum(), 3 * 2 * 20);
    EXPECT_EQ(progress()->value(), progress()->maximum());
    EXPECT_EQ(scanStatus(), QStringLiteral("扫描完成，找到 3 个模块"));
    auto* results = scan->findChild<QTableWidget*>(QStringLiteral("scanResults"));
    ASSERT_EQ(results->rowCount(), 3);
    EXPECT_EQ(results->item(1, 0)->text(), QStringLiteral("COM3"));
    EXPECT_EQ(results->item(1, 2)->text(), QStringLiteral("5"));
    QStringList types;
    for (const auto& t : scan->hits()[1].inputTypes) types << QString::fromStdString(t);
    EXPECT_EQ(results->item(1, 4)->text(), types.join(QLatin1Char(' ')));
    EXPECT_EQ(monitorCount(QStringLiteral("总线扫描: COM3, 波特率 = 9600")), 3);
    EXPECT_FALSE(window->portUse().busy());
    EXPECT_TRUE(bus.openPorts.empty());

    scan->choose(2);
    EXPECT_EQ(list("ComboPort")->currentText(), QStringLiteral("COM3"));
    EXPECT_EQ(list("Combt")->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(window->text("Slaveaddr"), "17");
}

TEST_F(BusScanFlow, CancelEndsAtOnceAndGivesThePortsBack)
{
    scan->start();
    clock.advance(2'000);
    ASSERT_TRUE(scan->running());
    // Meanwhile the window neither opens a port nor runs Auto-find.
    button("cmdOpenPort")->click();
    EXPECT_FALSE(window->oComm().PortOpen());
    EXPECT_EQ(messages.shown.back().text, "串口正被总线扫描使用，请稍候!");

    scan->findChild<QPushButton*>(QStringLiteral("cancelScan"))->click();
    EXPECT_FALSE(scan->running());
    EXPECT_FALSE(window->portUse().busy());
    EXPECT_TRUE(bus.openPorts.empty());
    EXPECT_TRUE(scanStatus().startsWith(QStringLiteral("扫描已取消")));
    const int requests = bus.requests;
    runUntilIdle();
    EXPECT_EQ(bus.requests, requests);
}

TEST_F(BusScanFlow, APortLostMidwayEndsItsLineAndKeepsWhatWasFound)
{
    bus.afterServe = [this](const std::vector<std::uint8_t>&) {
        if (bus.requests == 8) bus.lostPorts.insert(3); // while station 6 is asked
    };
    scan->start();
    runUntilIdle();
    ASSERT_FALSE(scan->running());
    std::vector<int> addresses;
    for (const auto& hit : scan->hits()) addresses.push_back(hit.address);
    EXPECT_EQ(addresses, (std::vector<int>{1, 5}));
    EXPECT_EQ(bus.requests, 8) << "nothing more is sent on a lost port";
    // The device stays gone for the next rate too; the other ports are scanned.
    EXPECT_EQ(scanStatus(), QStringLiteral("扫描完成，找到 2 个模块；COM3 9600 串口已断开；COM3 19200 串口已断开"));
    EXPECT_EQ(progress()->value(), progress()->maximum());
}

TEST_F(BusScanFlow, RefusedWhileThePortIsOpenOrAutoFindRunsOrTheRangeIsBad)
{
    openPort();
    scan->start();
    EXPECT_FALSE(scan->running());
    EXPECT_EQ(messages.shown.back().text, "请先关闭串口");
    EXPECT_EQ(messages.owners.back(), scan); // its box sits on the scan window, not on the main window
    button("cmdClosePort")->click();

    ASSERT_TRUE(window->runAutoFind());
    scan->start();
    EXPECT_FALSE(scan->running());
    EXPECT_EQ(messages.shown.back().text, "自动查找正在进行，请稍候!");
    runUntilIdle();
    ASSERT_FALSE(window->autoFindRunning());

    scan->findChild<QLineEdit*>(QStringLiteral("scanAddresses"))->setText(QStringLiteral("0-300"));
    scan->start();
    EXPECT_FALSE(scan->running());
    EXPECT_EQ(messages.shown.back().text, "站地址范围应为1~247，如 1-247");
    EXPECT_FALSE(window->portUse().busy());
}

// Eight input types in a narrow window: the row grows, the types wrap.
TEST_F(BusScanFlow, TheInputTypesWrapInsideTheirRow)
{
    scan->resize(420, 560);
    scan->show();
    scan->start();
    runUntilIdle();
    auto* results = scan->findChild<QTableWidget*>(QStringLiteral("scanResults"));
    ASSERT_GE(results->rowCount(), 1);
    QApplication::processEvents();
    const int column = 4;
    const QString types = results->item(0, column)->text();
    const QFontMetrics metrics(results->font());
    ASSERT_GT(metrics.horizontalAdvance(types), results->columnWidth(column)) << "the fixture must be narrow";
    EXPECT_GE(results->rowHeight(0), 2 * metrics.lineSpacing());
    EXPECT_EQ(results->textElideMode(), Qt::ElideNone);
}

TEST(ScanAddressRange, Parses)
{
    EXPECT_EQ(scan::parseAddressRange("1-247"), (std::pair{1, 247}));
    EXPECT_EQ(scan::parseAddressRange(" 5 "), (std::pair{5, 5}));
    for (const char* bad : {"", "0-5", "5-1", "1-248", "a-b", "1-", "1-2-3"}) {
        EXPECT_FALSE(scan::parseAddressRange(bad)) << bad;
    }
}

} // namespace velt::test
