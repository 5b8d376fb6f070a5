// 模块总览 through the real windows on virtual time, against simulated
// modules behind the recording fake: reading everything, editing with the
// window's lists and messages, writing changes and reading them back, line
// settings last and only when confirmed, a module that stops answering, and
// the port taken back by the main window.

#include "tools/ToolFixture.h"

#include "pipeline/NoReplyWatch.h"
#include "serial/LineTables.h"
#include "tools/trend/TrendWindow.h"

#include <QAction>

namespace velt::test {

using overview::CellState;

class OverviewFlow : public ToolTest {
protected:
    void openAndRead()
    {
        loadWithTools();
        openPort();
        overview().readAll();
        runUntilIdle();
        ASSERT_FALSE(overview().busy());
    }
    // Frames written to COM1 since the last call, as hex lines.
    std::vector<std::string> writtenFrames()
    {
        std::vector<std::string> out;
        const Bytes& all = bus.written[1];
        std::size_t at = seen_;
        while (at + 8 <= all.size()) {
            const std::size_t len = all[at + 1] == 0x10 ? 9 + all[at + 6] : 8;
            out.push_back(BytesToHex(std::span(all.data() + at, len)));
            at += len;
        }
        seen_ = at;
        return out;
    }
    std::size_t seen_ = 0;
};

TEST_F(OverviewFlow, ReadAllFillsEveryCellAndLogsEveryFrame)
{
    openAndRead();
    const std::pair<const char*, const char*> shown[] = {
        {"input-type", "K"}, {"upper-limit", "100"}, {"lower-limit", "0"}, {"offset", "0"},
        {"error-output", "-204.8"}, {"rate", "128"}, {"display", "物理量"}, {"record-mode", "记录物理量"},
        {"address", "1"}, {"baud", "9600"}, {"stop-bits", "1.0"}, {"parity", "NONE"},
        {"record-interval", "10"}, {"recording", "记录关"},
    };
    for (const auto& [key, text] : shown) {
        SCOPED_TRACE(key);
        EXPECT_EQ(item(key, 0)->text(), QString::fromUtf8(text));
        EXPECT_EQ(state(key, 0), CellState::Same);
    }
    // The simulated module's channels have types of their own.
    EXPECT_EQ(item("input-type", 1)->text(), QStringLiteral("J"));
    EXPECT_EQ(item("input-type", 7)->text(), QStringLiteral("4~20mA"));
    EXPECT_FALSE(item("physical-value", 2)->text().isEmpty());
    EXPECT_FALSE(item("id")->text().isEmpty());
    EXPECT_FALSE(item("temperature")->text().isEmpty());
    EXPECT_TRUE(item("clock")->text().contains(QStringLiteral("年")));

    // Every request and reply in the monitor, as the window logs its own.
    const int requests = bus.requests;
    EXPECT_GT(requests, 10);
    EXPECT_EQ(monitorCount(QStringLiteral("发送: ")), requests);
    EXPECT_EQ(monitorCount(QStringLiteral("接收: ")), requests);
    EXPECT_EQ(monitorCount(QString::fromUtf8(kNoReplyLine)), 0);
    auto* progress = overview().findChild<QProgressBar*>(QStringLiteral("progress"));
    EXPECT_EQ(progress->value(), progress->maximum());
    EXPECT_EQ(status(), QStringLiteral("读取完成"));
    EXPECT_FALSE(window->portUse().busy());
}

TEST_F(OverviewFlow, WhileReadingTheMainWindowWaitsItsTurn)
{
    loadWithTools();
    openPort();
    const int before = bus.requests;
    overview().readAll();
    EXPECT_TRUE(overview().busy());
    button("Command9")->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "串口正被模块总览使用，请稍候!");
    clock.advance(1); // the engine's first send goes out on its own
    runUntilIdle();
    // Only the overview's own requests went out: the button sent nothing.
    EXPECT_EQ(monitorCount(QStringLiteral("发送: ")), bus.requests - before);

    button("Command9")->click(); // and after it, the window works as before
    runUntilIdle();
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(window->text("Conversion_data"), " ");
}

TEST_F(OverviewFlow, EditsUseTheWindowsListsRangesAndMessages)
{
    openAndRead();
    item("upper-limit", 2)->setText(QStringLiteral("5000"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], (ShownMessage{"上限值应为-3276~3276之间的数字", MessageIcon::Warning, ""}));
    EXPECT_EQ(item("upper-limit", 2)->text(), QStringLiteral("100"));
    EXPECT_EQ(state("upper-limit", 2), CellState::Same);

    item("upper-limit", 2)->setText(QStringLiteral("25.6")); // rounded as the window rounds it
    EXPECT_EQ(item("upper-limit", 2)->text(), QStringLiteral("26"));
    EXPECT_EQ(state("upper-limit", 2), CellState::Changed);
    EXPECT_NE(item("upper-limit", 2)->background(), item("upper-limit", 3)->background());
    const QString held = item("input-type", 4)->text();
    item("input-type", 4)->setText(QStringLiteral("B"));
    EXPECT_EQ(state("input-type", 4), CellState::Changed);
    item("input-type", 4)->setText(held); // back to what the module holds
    EXPECT_EQ(state("input-type", 4), CellState::Same);
    EXPECT_EQ(overview().model().changes().size(), 1u);
}

TEST_F(OverviewFlow, WriteSendsOnlyTheChangesThenReadsThemBackAndMarksMismatches)
{
    openAndRead();
    writtenFrames();
    item("upper-limit", 2)->setText(QStringLiteral("200"));
    item("input-type", 4)->setText(QStringLiteral("J"));
    // The module keeps 150 whatever it is sent for CH3's upper limit.
    bus.afterServe = [this](const std::vector<std::uint8_t>& request) {
        if (request[1] == 0x06 && request[3] == 0x3E) {
            const std::uint16_t kept = 1500;
            bus.modules[0].write(0x003E, std::span(&kept, 1), clock.now());
        }
    };
    overview().writeChanges();
    runUntilIdle();

    const auto frames = writtenFrames();
    ASSERT_GE(frames.size(), 3u);
    // The writes first (table order: channel settings by row, then channel), then the read-back.
    EXPECT_EQ(frames[0].substr(0, 17), "01 06 00 E0 00 11"); // CH5 input type J
    EXPECT_EQ(frames[1].substr(0, 17), "01 06 00 3E 07 D0"); // CH3 upper limit 200.0
    for (std::size_t i = 2; i < frames.size(); ++i) EXPECT_EQ(frames[i].substr(3, 2), "03") << frames[i];
    EXPECT_EQ(state("input-type", 4), CellState::Same);
    EXPECT_EQ(item("input-type", 4)->text(), QStringLiteral("J"));
    EXPECT_EQ(state("upper-limit", 2), CellState::Mismatch);
    EXPECT_EQ(item("upper-limit", 2)->text(), QStringLiteral("150"));
    EXPECT_EQ(item("upper-limit", 2)->toolTip(), QStringLiteral("写入 200，读回 150"));
    EXPECT_EQ(status(), QStringLiteral("写入完成，1 项读回不符"));
    EXPECT_FALSE(window->portUse().busy());
}

TEST_F(OverviewFlow, LineSettingsOnlyWhenConfirmedAndLast)
{
    openAndRead();
    writtenFrames();
    item("baud", 0)->setText(QStringLiteral("19200"));
    item("offset", 0)->setText(QStringLiteral("1.5"));

    answers = {false};
    overview().writeChanges();
    runUntilIdle();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("波特率 = 19200"), std::string::npos);
    auto frames = writtenFrames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].substr(0, 17), "01 06 02 F8 00 0F");
    for (const auto& f : frames) EXPECT_NE(f.substr(0, 11), "01 06 00 1F") << f;
    EXPECT_EQ(state("baud"), CellState::Changed);
    EXPECT_EQ(state("offset", 0), CellState::Same);

    answers = {true};
    overview().writeChanges();
    runUntilIdle();
    frames = writtenFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].substr(0, 17), "01 06 00 1F 00 06");
    EXPECT_EQ(state("baud"), CellState::Same);
    EXPECT_TRUE(status().contains(QStringLiteral("请按新设置重新打开串口")));
}

TEST_F(OverviewFlow, AModuleThatStopsAnsweringMidwayIsReportedWriteByWrite)
{
    openAndRead();
    for (int ch = 0; ch < 4; ++ch) item("lower-limit", ch)->setText(QStringLiteral("-10"));
    bus.answerLimit = bus.requests + 2; // two writes answered, then silence
    overview().writeChanges();
    runUntilIdle();

    EXPECT_EQ(state("lower-limit", 0), CellState::Same);
    EXPECT_EQ(state("lower-limit", 1), CellState::Same);
    EXPECT_EQ(state("lower-limit", 2), CellState::Changed);
    EXPECT_EQ(state("lower-limit", 3), CellState::Changed);
    EXPECT_EQ(status(), QStringLiteral("写入中断。已写入: CH1 下限 = -10、CH2 下限 = -10；写入中断: CH3 下限 = -10"
                                       "（无应答 (1000 ms)，是否生效未知）；未写入: CH4 下限 = -10"));
    EXPECT_EQ(monitorCount(QStringLiteral("无应答 (1000 ms)")), 1);
    EXPECT_FALSE(window->portUse().busy());
}

TEST_F(OverviewFlow, ClosingThePortMidWriteStopsAndReportsWhatIsHalfWritten)
{
    openAndRead();
    for (int ch = 0; ch < 3; ++ch) item("offset", ch)->setText(QStringLiteral("0.5"));
    bus.replyDelayMs = 200;
    overview().writeChanges();
    clock.advance(250); // the first write answered, the second on its way
    button("cmdClosePort")->click();

    EXPECT_FALSE(window->oComm().PortOpen());
    EXPECT_FALSE(overview().busy());
    EXPECT_FALSE(window->portUse().busy());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "模块总览");
    EXPECT_EQ(messages.shown[0].text, "写入未完成，串口已关闭。\n已写入: CH1 满量程偏移值 = 0.5；写入中断: CH2 满量程偏移值 = 0.5"
                                      "（串口已关闭，是否生效未知）；未写入: CH3 满量程偏移值 = 0.5");
    runUntilIdle(); // nothing more happens
    EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(OverviewFlow, ToolsNeedAnOpenPort)
{
    loadWithTools();
    overview().readAll();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "串口未打开!");
    EXPECT_FALSE(overview().busy());
}

} // namespace velt::test

namespace velt::test {

TEST_F(OverviewFlow, TheToolsMenuOpensEachWindowBesideTheMainWindow)
{
    loadWithTools();
    window->menuAction(MenuCommand::ModuleOverview)->trigger();
    window->menuAction(MenuCommand::BusScan)->trigger();
    window->menuAction(MenuCommand::Trend)->trigger();
    EXPECT_TRUE(overview().isVisible());
    EXPECT_TRUE(tools->busScan().isVisible());
    auto* trend = window->findChild<TrendWindow*>();
    ASSERT_NE(trend, nullptr);
    EXPECT_TRUE(trend->isVisible());
    EXPECT_TRUE(trend->isWindow());
    // They go when the main window does.
    window->close();
    EXPECT_FALSE(overview().isVisible());
    EXPECT_FALSE(tools->busScan().isVisible());
}

} // namespace velt::test
