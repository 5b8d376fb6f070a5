#include "tools/trend/TrendChartSource.h"
#include "tools/trend/TrendWindow.h"
#include "tools/trend/chart/TrendChart.h"

#include "support/Recorders.h"
#include "trend/FakeChannels.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

namespace velt {
namespace {

constexpr std::int64_t kEpoch = 1'800'000'000'000;

TrendChart& chartOf(TrendWindow& window)
{
    return dynamic_cast<TrendChart&>(window.chart());
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TrendWindowTest : public ::testing::Test {
protected:
    VirtualClock clock;
    test::FakeChannels module{clock};
    test::RecordingMessageSink messages;
    test::RecordingMonitor monitor;
    QTemporaryDir dir;
    QString csvPath = dir.filePath("trend.csv");
    TrendWindow window{TrendWindow::Seams{clock, module.reader(),
                                          [this] { return kEpoch + static_cast<std::int64_t>(clock.now()); },
                                          messages, monitor, [this] { return csvPath; }}};

    template <typename T>
    T* child(const char* name)
    {
        T* w = window.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void start() { child<QPushButton>("cmdTrendStart")->click(); }
    QString status() { return child<QLabel>("TrendStatus")->text(); }
    // The line series of one channel, legend entry first.
    std::vector<QLineSeries*> lines(int ch)
    {
        std::vector<QLineSeries*> out;
        const QString title = child<QCheckBox>(QString("TrendShowCH%1").arg(ch + 1).toUtf8())->text();
        for (auto* s : chartOf(window).chart()->series()) {
            if (auto* l = qobject_cast<QLineSeries*>(s); l && s->type() == QAbstractSeries::SeriesTypeLine && s->name() == title) out.push_back(l);
        }
        return out;
    }
    QScatterSeries* scatter(const QString& name)
    {
        for (auto* s : chartOf(window).chart()->series()) {
            if (s->name() == name) return qobject_cast<QScatterSeries*>(s);
        }
        return nullptr;
    }
    // Every point drawn for a channel, in time order, each once.
    std::vector<QPointF> drawn(int ch)
    {
        std::vector<QPointF> out;
        for (auto* l : lines(ch)) {
            for (const QPointF& p : l->points()) out.push_back(p);
        }
        std::sort(out.begin(), out.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
    // Whether one line runs through the points at both times.
    bool joined(int ch, double t1, double t2)
    {
        for (auto* l : lines(ch)) {
            const auto pts = l->points();
            const auto at = [&](double t) {
                return std::any_of(pts.begin(), pts.end(), [t](const QPointF& p) { return p.x() == t; });
            };
            if (at(t1) && at(t2)) return true;
        }
        return false;
    }
};

TEST_F(TrendWindowTest, OpensIdleWithFrameLoggingOff)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("实时曲线"));
    EXPECT_EQ(status(), QStringLiteral("已停止"));
    EXPECT_FALSE(window.logFrames());
    EXPECT_FALSE(child<QCheckBox>("TrendLogFrames")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("TrendAutoRange")->isChecked());
    EXPECT_TRUE(module.requests.empty());
}

TEST_F(TrendWindowTest, DrawsOneSamplePerIntervalWithUnitsFromTheInputTypes)
{
    module.registers[0x00DC + 2] = 0x22;
    module.registers[0x00DC + 5] = 0x42;
    child<QDoubleSpinBox>("TrendInterval")->setValue(0.5);
    start();
    clock.advance(2100);

    EXPECT_EQ(window.sampler().intervalMs(), 500);
    EXPECT_EQ(window.store().samples().size(), 5u);
    EXPECT_EQ(status(), QStringLiteral("正常"));
    EXPECT_EQ(child<QCheckBox>("TrendShowCH1")->text(), QStringLiteral("CH1 (°C)"));
    EXPECT_EQ(child<QCheckBox>("TrendShowCH3")->text(), QStringLiteral("CH3 (mV)"));
    EXPECT_EQ(child<QCheckBox>("TrendShowCH6")->text(), QStringLiteral("CH6 (mA)"));
    ASSERT_FALSE(lines(0).empty());
    ASSERT_EQ(drawn(0).size(), 5u);
    EXPECT_EQ(drawn(0).back(), QPointF(kEpoch + 2000, 10.0));
    // The time axis ends just after the newest sample (it moves on in steps
    // of about a hundredth of the span) and spans the chosen 5 minutes.
    const auto max = chartOf(window).timeAxis()->max().toMSecsSinceEpoch();
    EXPECT_GT(max, kEpoch + 2000);
    EXPECT_LE(max, kEpoch + 2000 + 300'000 / 100 * 2);
    EXPECT_EQ(chartOf(window).timeAxis()->min().toMSecsSinceEpoch(), max - 300'000);
}

TEST_F(TrendWindowTest, TheErrorMarkIsAGapWithAMarkerNotAValue)
{
    start();
    clock.advance(1100);
    module.setValue(1, schema::kPhysicalValueError);
    clock.advance(1000);
    module.setValue(1, 55);
    clock.advance(1000);

    EXPECT_EQ(drawn(1).size(), 3u);
    EXPECT_FALSE(joined(1, kEpoch + 1000, kEpoch + 3000));
    EXPECT_TRUE(joined(0, kEpoch + 1000, kEpoch + 2000));
    EXPECT_TRUE(joined(0, kEpoch + 2000, kEpoch + 3000));
    QScatterSeries* marks = scatter(QStringLiteral("CH2 错误"));
    ASSERT_NE(marks, nullptr);
    ASSERT_EQ(marks->count(), 1);
    EXPECT_EQ(marks->at(0), QPointF(kEpoch + 2000, 20.0));  // on the line where it broke
    for (auto* l : lines(1)) {
        for (const QPointF& p : l->points()) EXPECT_NE(p.y(), -204.8);
    }
}

TEST_F(TrendWindowTest, ASilentModuleOrALostPortIsShownLoggedOnceAndTheTrendResumes)
{
    const struct {
        ReadOutcome outcome;
        QString status;
        std::string line;
    } cases[] = {
        {ReadOutcome::NoReply, QStringLiteral("模块无应答"), "实时曲线: 无应答"},
        {ReadOutcome::PortLost, QStringLiteral("串口已断开"), "实时曲线: 串口已断开"},
        {ReadOutcome::Exception, QStringLiteral("模块返回异常"), "实时曲线: 异常应答 02 "},
    };
    for (const auto& c : cases) {
        VirtualClock vclock;
        test::FakeChannels fake{vclock};
        test::RecordingMonitor lines;
        TrendWindow w{TrendWindow::Seams{vclock, fake.reader(), [&] { return kEpoch + std::int64_t(vclock.now()); },
                                         messages, lines, [] { return QString(); }}};
        w.findChild<QPushButton*>("cmdTrendStart")->click();
        vclock.advance(500);
        fake.forced = RegisterReply{c.outcome, {}, 2};
        vclock.advance(3000);

        EXPECT_EQ(w.findChild<QLabel*>("TrendStatus")->text(), c.status);
        EXPECT_EQ(chartOf(w).chart()->title(), c.status);
        ASSERT_EQ(lines.appended.size(), 1u);
        EXPECT_EQ(lines.appended[0].substr(0, c.line.size()), c.line);
        QScatterSeries* failed = nullptr;
        for (auto* s : chartOf(w).chart()->series()) {
            if (s->name() == QStringLiteral("无应答")) failed = qobject_cast<QScatterSeries*>(s);
        }
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->count(), 3);

        fake.forced.reset();
        vclock.advance(1000);
        EXPECT_EQ(w.findChild<QLabel*>("TrendStatus")->text(), QStringLiteral("正常"));
        EXPECT_EQ(chartOf(w).chart()->title(), QString());
        ASSERT_EQ(lines.appended.size(), 2u);
        EXPECT_EQ(lines.appended[1], "实时曲线: 模块恢复应答");
    }
}

TEST_F(TrendWindowTest, RecordsExactRowsEachOnDiskAsItComes)
{
    start();
    clock.advance(100);  // the types are known before recording starts
    child<QPushButton>("cmdTrendRecord")->click();
    ASSERT_TRUE(window.recording());
    EXPECT_EQ(child<QPushButton>("cmdTrendRecord")->text(), QStringLiteral("停止记录"));
    const std::string path = csvPath.toStdString();
    const std::string header = "time,CH1 (°C),CH2 (°C),CH3 (°C),CH4 (°C),CH5 (°C),CH6 (°C),CH7 (°C),CH8 (°C),status\n";
    EXPECT_EQ(contents(path), header);

    module.setValue(3, schema::kPhysicalValueError);
    clock.advance(1000);
    const std::string row1 = csv::isoLocalTime(kEpoch + 1000) + ",10,20,30,error,50,60,70,80,ok\n";
    EXPECT_EQ(contents(path), header + row1);

    module.forced = RegisterReply{ReadOutcome::NoReply, {}, 0};
    clock.advance(1000);
    const std::string row2 = csv::isoLocalTime(kEpoch + 2000) + ",,,,,,,,,no reply\n";
    EXPECT_EQ(contents(path), header + row1 + row2);

    child<QPushButton>("cmdTrendRecord")->click();
    EXPECT_FALSE(window.recording());
    clock.advance(1000);
    EXPECT_EQ(contents(path), header + row1 + row2);
}

TEST_F(TrendWindowTest, AFileThatCannotBeWrittenStopsRecordingButNotTheChart)
{
    csvPath = dir.path();  // a folder
    start();
    child<QPushButton>("cmdTrendRecord")->click();
    EXPECT_FALSE(window.recording());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text.rfind("无法写入记录文件 " + dir.path().toStdString(), 0), 0u);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);

    // A file that stops taking rows midway (its size limit is reached).
    csvPath = dir.filePath("full.csv");
    child<QPushButton>("cmdTrendRecord")->click();
    ASSERT_TRUE(window.recording());
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(QFileInfo(csvPath).size());
    setrlimit(RLIMIT_FSIZE, &tight);
    clock.advance(1000);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(window.recording());
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_NE(messages.shown[1].text.find("记录已停止，曲线继续。"), std::string::npos);
    const auto before = window.store().samples().size();
    clock.advance(2000);
    EXPECT_EQ(window.store().samples().size(), before + 2);
}

TEST_F(TrendWindowTest, PauseFreezesTheViewWhileSamplingGoesOn)
{
    start();
    clock.advance(2100);
    child<QComboBox>("TrendSpan")->setCurrentText(QStringLiteral("1 分钟"));
    child<QPushButton>("cmdTrendPause")->click();
    const auto frozen = chartOf(window).timeAxis()->max().toMSecsSinceEpoch();
    const auto before = drawn(0);
    clock.advance(3000);
    EXPECT_EQ(chartOf(window).timeAxis()->max().toMSecsSinceEpoch(), frozen);
    EXPECT_EQ(drawn(0), before);
    EXPECT_EQ(window.store().samples().size(), 6u);
    child<QPushButton>("cmdTrendPause")->click();
    EXPECT_GE(chartOf(window).timeAxis()->max().toMSecsSinceEpoch(), kEpoch + 5000);
    EXPECT_LT(chartOf(window).timeAxis()->max().toMSecsSinceEpoch(), kEpoch + 5000 + 1000);
}

TEST_F(TrendWindowTest, SpanHiddenChannelsAndManualRange)
{
    module.setValue(7, 1500);
    start();
    clock.advance(1100);
    const auto axisSpan = [&] {
        return chartOf(window).timeAxis()->max().toMSecsSinceEpoch() - chartOf(window).timeAxis()->min().toMSecsSinceEpoch();
    };
    child<QComboBox>("TrendSpan")->setCurrentText(QStringLiteral("1 分钟"));
    EXPECT_EQ(axisSpan(), 60'000);
    child<QComboBox>("TrendSpan")->setCurrentText(QStringLiteral("24 小时"));
    EXPECT_EQ(axisSpan(), 86'400'000);

    // Auto range: round numbers around the visible channels only
    // (10 to 70, and CH8 at 150).
    EXPECT_EQ(chartOf(window).valueAxis()->min(), 0);
    EXPECT_EQ(chartOf(window).valueAxis()->max(), 150);
    child<QCheckBox>("TrendShowCH8")->setChecked(false);
    EXPECT_FALSE(lines(7).front()->isVisible());
    EXPECT_EQ(chartOf(window).valueAxis()->max(), 80);
    EXPECT_EQ(chartOf(window).valueAxis()->titleText(), QStringLiteral("°C"));

    child<QCheckBox>("TrendAutoRange")->setChecked(false);
    child<QDoubleSpinBox>("TrendRangeMin")->setValue(-50);
    child<QDoubleSpinBox>("TrendRangeMax")->setValue(250);
    EXPECT_EQ(chartOf(window).valueAxis()->min(), -50);
    EXPECT_EQ(chartOf(window).valueAxis()->max(), 250);
}

TEST_F(TrendWindowTest, TheCursorReadsOutTimeAndValuesOfTheNearestSample)
{
    module.setValue(1, schema::kPhysicalValueError);
    start();
    clock.advance(2100);
    child<QComboBox>("TrendSpan")->setCurrentText(QStringLiteral("1 分钟"));
    window.resize(1000, 600);
    window.show();
    QApplication::processEvents();
    window.redraw();

    QChart* c = chartOf(window).chart();
    const QPointF scenePos = c->mapToPosition(QPointF(kEpoch + 1100, 10), lines(0).front());
    const QPoint viewPos = chartOf(window).mapFromScene(c->mapToScene(scenePos));
    QMouseEvent move(QEvent::MouseMove, viewPos, chartOf(window).viewport()->mapToGlobal(viewPos), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chartOf(window).viewport(), &move);

    const QString text = child<QLabel>("TrendCursor")->text();
    EXPECT_TRUE(text.startsWith(QDateTime::fromMSecsSinceEpoch(kEpoch + 1000).toString("yyyy-MM-dd HH:mm:ss.zzz")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("CH1 10°C"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("CH2 错误"))) << text.toStdString();
}

} // namespace
} // namespace velt
