// The tool windows against the simulated module on a pseudo-terminal, on
// the real event loop: a whole module read, edited, written and verified;
// the module vanishing midway through a write; a scan of a bus of several
// stations. While they work the event loop keeps running: a timer ticks
// throughout, and the call that starts a job returns before it is done.

#include "e2e/WindowOverSim.h"

#include "app/ToolWindows.h"
#include "support/QtWait.h"
#include "tools/overview/OverviewWindow.h"
#include "tools/scan/ScanWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTableWidget>
#include <QTimer>

namespace velt::test {

using overview::CellState;

// Runs the real main window against the simulator on a pseudo-terminal, adds the tool windows, and
// keeps a timer whose ticks show that the event loop kept turning while a job ran.
class ToolWindowsOverPty : public WindowOverSim {
protected:
    void startWithTools(const QStringList& simArgs = {})
    {
        start(simArgs);
        // The station address is entered before the tools attach. Every question the tools ask is
        // answered yes, so writes go ahead without a dialog.
        sim->enter("Slaveaddr", QStringLiteral("1"));
        tools = app::ToolWindows::attach(sim->window(), [](const std::string&) { return true; });
        connect();
    }
    void connect()
    {
        // A job that held the event loop until it finished would let no 5 ms tick through, so a
        // count above a handful shows that the work ran between events.
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [this] { ++ticks; });
        ticker.start();
    }
    overview::OverviewWindow& overview() { return tools->overview(); }
    // Runs a job started by start(); the ticks counted while it ran.
    int ticksDuring(const std::function<void()>& start, const std::function<bool()>& running, int limitMs = 30'000)
    {
        // The count is taken before start(), so ticks from earlier jobs are left out. running()
        // must still be true right after start() returns, or the job did all its work inside the
        // call.
        const int before = ticks;
        start();
        EXPECT_TRUE(running()) << "the job finished inside the call that started it";
        EXPECT_TRUE(runEventsUntil([&] { return !running(); }, limitMs));
        return ticks - before;
    }
    CellState state(const char* key, int channel = 0) { return overview().model().cell(key, channel)->state(); }
    QString status() { return overview().findChild<QLabel*>(QStringLiteral("status"))->text(); }

    app::ToolWindows* tools = nullptr;
    QTimer ticker;
    int ticks = 0;
};

TEST_F(ToolWindowsOverPty, ReadEditWriteAndVerifyAWholeModule)
{
    startWithTools();
    // More than 5 ticks at 5 ms means the loop ran for more than 25 ms while the module was being
    // read.
    const int ticksReading = ticksDuring([&] { overview().readAll(); }, [&] { return overview().busy(); });
    EXPECT_GT(ticksReading, 5);
    EXPECT_EQ(status(), QStringLiteral("读取完成"));
    // Same on every channel means the model's value matches what the module holds.
    for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(state("input-type", ch), CellState::Same) << ch;
    EXPECT_GT(sim->window().txtMonitor().toPlainText().count(QStringLiteral("接收: ")), 10);

    auto* table = overview().findChild<QTableWidget*>(QStringLiteral("channelTable"));
    // Rows are settings and columns are channels, so column 2 is CH3. The three edits sit in
    // different rows and columns, which gives three separate changes.
    table->item(1, 2)->setText(QStringLiteral("250"));  // CH3 upper limit
    table->item(0, 5)->setText(QStringLiteral("E"));    // CH6 input type
    table->item(5, 7)->setText(QStringLiteral("860"));  // CH8 rate
    ASSERT_EQ(overview().model().changes().size(), 3u);
    // writeChanges writes and then reads back. This status appears only when the readback agreed,
    // and after that no change is left pending.
    EXPECT_GT(ticksDuring([&] { overview().writeChanges(); }, [&] { return overview().busy(); }), 1);
    EXPECT_EQ(status(), QStringLiteral("写入完成，读回一致"));
    EXPECT_TRUE(overview().model().changes().empty());

    // The main window has its port back and reads what was written.
    sim->enter("CHx", QStringLiteral("#2"));
    ASSERT_TRUE(sim->press("Command10"));
    EXPECT_EQ(sim->shown("Conversion_H"), QStringLiteral("250"));
    EXPECT_TRUE(sim->messages().empty());
}

TEST_F(ToolWindowsOverPty, TheOverviewReadsAndWritesThroughAModbusTcpGateway)
{
    // The same read and write as over the serial line, but every frame goes through the TCP
    // gateway the simulator was started with.
    startWithTools({QStringLiteral("--tcp"), QStringLiteral("0")});
    ticksDuring([&] { overview().readAll(); }, [&] { return overview().busy(); });
    EXPECT_EQ(status(), QStringLiteral("读取完成"));
    EXPECT_EQ(state("input-type", 7), CellState::Same);
    auto* table = overview().findChild<QTableWidget*>(QStringLiteral("channelTable"));
    table->item(1, 2)->setText(QStringLiteral("250.5")); // CH3 upper limit, in tenths
    ticksDuring([&] { overview().writeChanges(); }, [&] { return overview().busy(); });
    EXPECT_EQ(status(), QStringLiteral("写入完成，读回一致"));
    EXPECT_TRUE(overview().model().changes().empty());
}

TEST_F(ToolWindowsOverPty, TheModuleVanishingMidWriteIsReportedWriteByWrite)
{
    startWithTools();
    ticksDuring([&] { overview().readAll(); }, [&] { return overview().busy(); });
    auto* table = overview().findChild<QTableWidget*>(QStringLiteral("channelTable"));
    // Eight lower limits mean eight writes, so stopping the simulator after the second leaves some
    // written and some not.
    for (int ch = 0; ch < 8; ++ch) table->item(2, ch)->setText(QStringLiteral("-5")); // lower limits
    auto* progress = overview().findChild<QProgressBar*>(QStringLiteral("progress"));
    overview().writeChanges();
    // The progress bar counts writes done, so the module is stopped once at least two have gone
    // through.
    ASSERT_TRUE(runEventsUntil([&] { return progress->value() >= 2; }));
    sim->sim().stop();
    ASSERT_TRUE(runEventsUntil([&] { return !overview().busy(); }, 15'000));

    EXPECT_TRUE(status().startsWith(QStringLiteral("写入中断。已写入: CH1 下限 = -5、CH2 下限 = -5"))) << status().toStdString();
    EXPECT_TRUE(status().contains(QStringLiteral("未写入: "))) << status().toStdString();
    // CH1's write landed, so its cell counts as Same. CH8's write never went out, so it stays
    // Changed and can be written again. The main window gets its port back either way.
    EXPECT_EQ(state("lower-limit", 0), CellState::Same);
    EXPECT_EQ(state("lower-limit", 7), CellState::Changed);
    EXPECT_FALSE(sim->window().portUse().busy());
}

TEST_F(ToolWindowsOverPty, AScanFindsEveryStationOfABus)
{
    startWithTools({QStringLiteral("--address"), QStringLiteral("1,5,17")});
    // The main window gives up COM1 so the scan can open it.
    sim->window().button("cmdClosePort")->click();
    scanwindow::ScanWindow& scan = tools->busScan();
    auto* ports = scan.findChild<QListWidget*>(QStringLiteral("scanPorts"));
    // Only COM1 is scanned, whatever other ports the list offers.
    for (int i = 0; i < ports->count(); ++i)
        ports->item(i)->setCheckState(ports->item(i)->text() == QStringLiteral("COM1") ? Qt::Checked : Qt::Unchecked);
    scan.findChild<QLineEdit*>(QStringLiteral("scanAddresses"))->setText(QStringLiteral("1-20"));

    EXPECT_GT(ticksDuring([&] { scan.start(); }, [&] { return scan.running(); }), 5);
    std::vector<int> found;
    for (const auto& hit : scan.hits()) {
        found.push_back(hit.address);
        EXPECT_EQ(hit.port, 1);
        EXPECT_EQ(hit.baud, 9600);
        EXPECT_TRUE(hit.id);
        EXPECT_EQ(hit.inputTypes.size(), 8u);
    }
    // Of addresses 1 to 20, only the three simulated stations answer, and they are listed in
    // ascending order.
    EXPECT_EQ(found, (std::vector<int>{1, 5, 17}));

    // choose takes an index into hits(), so 1 is station 5. Its address is put into the main
    // window's address box.
    scan.choose(1);
    EXPECT_EQ(sim->shown("Slaveaddr"), QStringLiteral("5"));
    ASSERT_TRUE(sim->openPort());
    ASSERT_TRUE(sim->press("Command29")); // the ID of station 5, through the main window
    EXPECT_NE(sim->shown("random_ID"), QStringLiteral(" "));
}

} // namespace velt::test
