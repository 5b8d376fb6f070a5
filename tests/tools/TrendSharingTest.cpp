// The trend as a user of the main window's port, through the real windows
// on virtual time: while it samples, the window's requests and the overview
// stand back (打开 and Auto-find ask the same arbiter); the trend itself is told when another tool has the
// port; closing the port or the window takes it back cleanly.

#include "tools/ToolFixture.h"

#include "tools/trend/TrendWindow.h"

#include <QCheckBox>

namespace velt::test {

class TrendSharing : public ToolTest {
protected:
    void SetUp() override
    {
        loadWithTools();
        openPort();
        trend = tools->openTrend();
    }
    QPushButton* trendStart() const { return trend->findChild<QPushButton*>("cmdTrendStart"); }
    QString trendStatus() const { return trend->findChild<QLabel*>("TrendStatus")->text(); }

    trend::TrendWindow* trend = nullptr;
};

TEST_F(TrendSharing, WhileTheTrendSamplesTheWindowAndTheOverviewStandBack)
{
    trendStart()->click();
    clock.advance(3'000);
    EXPECT_EQ(trendStatus(), QStringLiteral("正常"));
    EXPECT_EQ(window->portUse().user(), "实时曲线");
    EXPECT_FALSE(monitorText().contains(QStringLiteral("发送"))); // frames only when asked

    const std::string busy = "串口正被实时曲线使用，请稍候!";
    button("Command9")->click();
    overview().readAll();
    ASSERT_EQ(messages.shown.size(), 2u);
    for (const ShownMessage& m : messages.shown) EXPECT_EQ(m.text, busy);
    EXPECT_FALSE(overview().busy());

    trend->findChild<QCheckBox*>("TrendLogFrames")->setChecked(true);
    clock.advance(1'000);
    EXPECT_TRUE(monitorText().contains(QStringLiteral("发送: \n01 03 00 28 00 08 C4 04")));

    // Stopped, the port is free for the others.
    trendStart()->click();
    EXPECT_FALSE(window->portUse().busy());
    overview().readAll();
    EXPECT_TRUE(overview().busy());

    // And the trend is told while the overview has it.
    messages.shown.clear();
    trendStart()->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "串口正被模块总览使用，请稍候!");
    EXPECT_FALSE(trendStart()->isChecked());
    EXPECT_FALSE(trend->sampler().running());
    runUntilIdle();
    EXPECT_FALSE(overview().busy());
}

TEST_F(TrendSharing, ClosingThePortTakesItBackAndTheTrendResumesWhenItIsOpenAgain)
{
    trendStart()->click();
    clock.advance(1); // a read on its way
    ASSERT_TRUE(trend->sampler().busy());
    button("cmdClosePort")->click();
    EXPECT_FALSE(window->oComm().PortOpen());
    EXPECT_FALSE(window->portUse().busy());
    EXPECT_FALSE(trend->sampler().busy());
    EXPECT_EQ(trendStatus(), QStringLiteral("串口已断开"));
    EXPECT_TRUE(monitorText().contains(QStringLiteral("实时曲线: 串口已断开")));
    clock.advance(5'000);
    EXPECT_FALSE(window->portUse().busy());

    openPort();
    clock.advance(2'000);
    EXPECT_EQ(trendStatus(), QStringLiteral("正常"));
    EXPECT_EQ(window->portUse().user(), "实时曲线");

    // Closing the window closes the trend first, which stops and lets go.
    window->close();
    EXPECT_FALSE(trend->sampler().running());
    EXPECT_FALSE(window->portUse().busy());
    EXPECT_EQ(bus.openPorts.count(1), 0u);
}

} // namespace velt::test
