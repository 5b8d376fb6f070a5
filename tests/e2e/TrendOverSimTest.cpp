// The trend window beside the main window, on its open port, against the
// simulated module: a channel with a broken sensor, replies that go missing
// now and then (the engine's retries cover them), the port closed under the
// trend and opened again. The chart is the real module, loaded as the
// program loads it.

#include "WindowOverSim.h"
#include "app/ToolWindows.h"
#include "tools/trend/TrendChartSource.h"
#include "tools/trend/TrendWindow.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPointer>

namespace velt::test {
namespace {

class TrendOverSim : public WindowOverSim {
protected:
    void SetUp() override
    {
        start({QStringLiteral("--sensor"), QStringLiteral("3:open"), QStringLiteral("--fault"),
               QStringLiteral("silent,every=5")});
        sim->enter("Slaveaddr", QStringLiteral("1"));
        const auto make = trend::loadTrendChartModule(QStringLiteral(VELT_TRENDCHART_MODULE));
        ASSERT_TRUE(make) << make.error().toStdString();
        trend::linkTrendChart(*make);
        trend = app::ToolWindows::attach(sim->window())->openTrend();
        trend->findChild<QDoubleSpinBox*>("TrendInterval")->setValue(0.2);
        trend->findChild<QCheckBox*>("TrendLogFrames")->setChecked(true);
    }
    void TearDown() override { delete trend.data(); }

    std::size_t samples() const { return trend->store().samples().size(); }
    QString status() const { return trend->findChild<QLabel*>("TrendStatus")->text(); }

    QPointer<trend::TrendWindow> trend;
};

TEST_F(TrendOverSim, ChartsTheModuleThroughMissingRepliesAndALostPort)
{
    trend->findChild<QPushButton*>("cmdTrendStart")->click();
    ASSERT_TRUE(runEventsUntil([&] { return samples() >= 8; }, 15000));

    for (const readings::TrendSample& s : trend->store().samples()) {
        ASSERT_TRUE(s.ok()) << engine::describe(*s.failure);
        EXPECT_TRUE(s.errorMark(2));
        EXPECT_TRUE(s.hasValue(0));
    }
    EXPECT_EQ(status(), QStringLiteral("正常"));
    EXPECT_EQ(trend->findChild<QCheckBox*>("TrendShowCH1")->text(), QStringLiteral("CH1 (°C)"));
    // One block read of the eight values per sample, each logged when asked.
    const int from = sim->monitorLineCount();
    ASSERT_TRUE(runEventsUntil([&] { return sentSince(from).contains(QStringLiteral("01 03 00 28 00 08 C4 04")); }, 5000));

    // The port closed under the trend: shown and logged; opened again: on.
    sim->window().button("cmdClosePort")->click();
    ASSERT_TRUE(runEventsUntil([&] { return status() == QStringLiteral("串口已断开"); }, 5000));
    EXPECT_TRUE(sim->monitorLines(0).contains(QStringLiteral("实时曲线: 串口已断开")));
    ASSERT_TRUE(sim->openPort());
    ASSERT_TRUE(runEventsUntil([&] { return status() == QStringLiteral("正常"); }, 10000));
    EXPECT_TRUE(sim->monitorLines(0).contains(QStringLiteral("实时曲线: 模块恢复应答")));
    EXPECT_TRUE(trend->store().samples().back().ok());

    // Stopping gives the port back: the window's own buttons work again.
    trend->findChild<QPushButton*>("cmdTrendStart")->click();
    sim->blank("Conversion_data");
    ASSERT_TRUE(runEventsUntil([&] { return samples() > 0 && !trend->sampler().busy(); }, 5000));
    // (A second press when the first reply was one the module dropped.)
    ASSERT_TRUE(sim->press("Command9") || sim->press("Command9"));
    bool number = false;
    sim->shown("Conversion_data").toDouble(&number);
    EXPECT_TRUE(number) << sim->shown("Conversion_data").toStdString();
}

} // namespace
} // namespace velt::test
