/*
 * Drives the trend window on virtual time over fake channels that answer from a register map, and
 * checks what it draws, logs, records and shows. Wall-clock time is kEpoch plus the virtual clock,
 * so a sample taken after n ms is stamped kEpoch + n. The helpers find a channel's series by the
 * text of its show checkbox and merge their points, because a channel broken by an error is drawn
 * as several series. LabelledTrend adds a second window with a line description and user tags for
 * one module ID, to check names, units, module changes and CSV sections.
 */
#include "tools/trend/TrendChartSource.h"
#include "tools/trend/TrendWindow.h"
#include "tools/trend/chart/TrendChart.h"

#include "support/Recorders.h"
#include "readings/FakeChannels.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCategoryAxis>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLegendMarker>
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
#include <map>
#include <sstream>
#include <sys/resource.h>

namespace velt {
namespace {

// The wall-clock base in milliseconds that the time seam adds to the virtual clock, so expected
// stamps are kEpoch plus the elapsed virtual milliseconds.
constexpr std::int64_t kEpoch = 1'800'000'000'000;

trend::TrendChart& chartOf(trend::TrendWindow& window)
{
    // The chart is reached as the concrete TrendChart. A dynamic_cast on a reference throws
    // std::bad_cast if the window holds another kind.
    return dynamic_cast<trend::TrendChart&>(window.chart());
}

std::string contents(const std::string& path)
{
    // Reads the whole file in binary so line ends are compared exactly as written.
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
    // The CSV path comes through a function, so a test can change csvPath before pressing record.
    trend::TrendWindow window{trend::TrendWindow::Seams{clock, module.reader(),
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
    std::int64_t axisMax() { return static_cast<std::int64_t>(chartOf(window).timeAxis()->max()); }
    std::int64_t axisMin() { return static_cast<std::int64_t>(chartOf(window).timeAxis()->min()); }
    QString status() { return child<QLabel>("TrendStatus")->text(); }
    // The line series of one channel, legend entry first.
    std::vector<QLineSeries*> lines(int ch)
    {
        std::vector<QLineSeries*> out;
        // Series are matched by the text of the channel's show checkbox, which carries the tag and
        // unit as well as the channel.
        const QString title = child<QCheckBox>(QString("TrendShowCH%1").arg(ch + 1).toUtf8())->text();
        for (auto* s : chartOf(window).chart()->series()) {
            // The type check keeps only plain line series. Subclasses of QLineSeries, such as
            // spline series, would pass the cast alone.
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
        // Sorting by time and then dropping equal neighbours removes a point shared by the end of
        // one series and the start of the next.
        std::sort(out.begin(), out.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
    // Whether one line runs through the points at both times.
    bool joined(int ch, double t1, double t2)
    {
        // True only when a single series holds both times, so points split across series count as
        // a gap.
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
    // Nothing is read from the module until start is pressed.
    EXPECT_TRUE(module.requests.empty());
}

TEST_F(TrendWindowTest, DrawsOneSamplePerIntervalWithThePhysicalUnits)
{
    // Registers from 0x00DC hold one input type per channel. CH3 and CH6 get types other than the
    // default, which is why their labels below carry no °C.
    module.registers[0x00DC + 2] = 0x22;
    module.registers[0x00DC + 5] = 0x42;
    child<QDoubleSpinBox>("TrendInterval")->setValue(0.5);
    start();
    // At 0.5 s, the 2100 ms hold samples at 0, 500, 1000, 1500 and 2000 ms, which is five.
    clock.advance(2100);

    EXPECT_EQ(window.sampler().intervalMs(), 500);
    EXPECT_EQ(window.store().samples().size(), 5u);
    EXPECT_EQ(status(), QStringLiteral("正常"));
    EXPECT_EQ(child<QCheckBox>("TrendShowCH1")->text(), QStringLiteral("CH1 (°C)"));
    // Analog values are scaled between the limits: no unit but the user's.
    EXPECT_EQ(child<QCheckBox>("TrendShowCH3")->text(), QStringLiteral("CH3"));
    EXPECT_EQ(child<QCheckBox>("TrendShowCH6")->text(), QStringLiteral("CH6"));
    ASSERT_FALSE(lines(0).empty());
    ASSERT_EQ(drawn(0).size(), 5u);
    // The fake module answers 10 for CH1, as the CSV rows below show, and the newest sample is at
    // 2000 ms.
    EXPECT_EQ(drawn(0).back(), QPointF(kEpoch + 2000, 10.0));
    // The time axis ends just after the newest sample (it moves on in steps
    // of about a hundredth of the span) and spans the chosen 5 minutes.
    const auto max = axisMax();
    EXPECT_GT(max, kEpoch + 2000);
    // The slack is two steps of 300'000 / 100 = 3000 ms, so the axis ends within 6000 ms after the
    // newest sample.
    EXPECT_LE(max, kEpoch + 2000 + 300'000 / 100 * 2);
    EXPECT_EQ(axisMin(), max - 300'000);
}

TEST_F(TrendWindowTest, TheErrorMarkIsAGapWithAMarkerNotAValue)
{
    start();
    // Samples fall at 0 and 1000 ms with good values, at 2000 ms with the error, and at 3000 ms
    // with 55.
    clock.advance(1100);
    module.setValue(1, protocol::schema::kPhysicalValueError);
    clock.advance(1000);
    module.setValue(1, 55);
    clock.advance(1000);

    EXPECT_EQ(drawn(1).size(), 3u);
    // CH2's points at 1000 and 3000 lie in different series, so the error at 2000 leaves a break.
    // CH1 stays one line across it.
    EXPECT_FALSE(joined(1, kEpoch + 1000, kEpoch + 3000));
    EXPECT_TRUE(joined(0, kEpoch + 1000, kEpoch + 2000));
    EXPECT_TRUE(joined(0, kEpoch + 2000, kEpoch + 3000));
    QScatterSeries* marks = scatter(QStringLiteral("CH2 错误"));
    ASSERT_NE(marks, nullptr);
    ASSERT_EQ(marks->count(), 1);
    // The marker takes CH2's last good value, 20, rather than anything from the error reading.
    EXPECT_EQ(marks->at(0), QPointF(kEpoch + 2000, 20.0));  // on the line where it broke
    for (auto* l : lines(1)) {
        for (const QPointF& p : l->points()) EXPECT_NE(p.y(), -204.8);
    }
}

// A channel drawn in several series (a break, then the newest points) keeps
// one legend entry however often it is hidden and shown.
TEST_F(TrendWindowTest, TheLegendHoldsOneEntryPerChannelThroughHideAndShow)
{
    start();
    clock.advance(1100);
    module.setValue(1, protocol::schema::kPhysicalValueError);
    clock.advance(1000);
    module.setValue(1, 55);
    clock.advance(2000);
    ASSERT_GE(lines(1).size(), 2u);
    // Eight toggles end on i = 7, which is checked, so the channel is shown again after being
    // hidden four times.
    for (int i = 0; i < 8; ++i) child<QCheckBox>("TrendShowCH2")->setChecked(i % 2 == 1);
    window.show();
    std::map<QString, int> entries;
    for (auto* series : chartOf(window).chart()->series()) {
        // Visible markers are summed per label, so a channel whose two series both showed an entry
        // would count 2.
        for (auto* marker : chartOf(window).chart()->legend()->markers(series)) entries[marker->label()] += marker->isVisible();
    }
    // Labels whose markers are all hidden are dropped before the entries are counted.
    std::erase_if(entries, [](const auto& e) { return e.second == 0; });
    EXPECT_EQ(entries.size(), 9u); // eight channels and 无应答
    for (const auto& [label, count] : entries) EXPECT_EQ(count, 1) << label.toStdString();
}

// The read-out, the module, the recording and the notes share lines with
// fixed controls: however long they get, the window keeps its width.
TEST_F(TrendWindowTest, LongTextsNeverWidenTheWindow)
{
    window.show();
    QApplication::processEvents();
    const int width = window.width();
    const QString longText = QStringLiteral("正在记录: /home/技术员/") + QStringLiteral("很长的文件夹名/").repeated(30) + QStringLiteral("趋势.csv");
    for (const char* name : {"TrendCursor", "TrendModule", "TrendRecordState", "TrendStatus", "TrendRangeNote"}) {
        child<QLabel>(name)->setVisible(true);
        child<QLabel>(name)->setText(longText);
    }
    QApplication::processEvents();
    EXPECT_EQ(window.width(), width);
    // However long the texts, the window asks for at most 1366 pixels of width.
    EXPECT_LE(window.minimumSizeHint().width(), 1366);
    // After the label is grabbed, its tooltip holds the full text.
    child<QLabel>("TrendRecordState")->grab();
    EXPECT_EQ(child<QLabel>("TrendRecordState")->toolTip(), longText);
}

TEST_F(TrendWindowTest, ASilentModuleOrALostPortIsShownLoggedOnceAndTheTrendResumes)
{
    const struct {
        engine::ErrorKind kind;
        QString status;
        std::string line;
    } cases[] = {
        {engine::ErrorKind::Timeout, QStringLiteral("模块无应答"), "实时曲线: 无应答"},
        {engine::ErrorKind::PortLost, QStringLiteral("串口已断开"), "实时曲线: 串口已断开"},
        {engine::ErrorKind::Exception, QStringLiteral("模块返回异常"), "实时曲线: 异常应答 02 "},
    };
    for (const auto& c : cases) {
        // Each case builds its own clock, fake module, monitor and window, so the failure state of
        // one case cannot carry into the next.
        VirtualClock vclock;
        test::FakeChannels fake{vclock};
        test::RecordingMonitor lines;
        trend::TrendWindow w{trend::TrendWindow::Seams{vclock, fake.reader(), [&] { return kEpoch + std::int64_t(vclock.now()); },
                                         messages, lines, [] { return QString(); }}};
        w.findChild<QPushButton*>("cmdTrendStart")->click();
        // The sample at 0 ms is good. The forced failure then hits the samples at 1000, 2000 and
        // 3000 ms, giving three no-reply marks but only one logged line.
        vclock.advance(500);
        fake.forced = readings::RegisterReply::failed(c.kind, 2);
        vclock.advance(3000);

        EXPECT_EQ(w.findChild<QLabel*>("TrendStatus")->text(), c.status);
        EXPECT_EQ(chartOf(w).chart()->title(), c.status);
        ASSERT_EQ(lines.appended.size(), 1u);
        // Only the start of the line is compared, because it may continue past the expected text.
        EXPECT_EQ(lines.appended[0].substr(0, c.line.size()), c.line);
        QScatterSeries* failed = nullptr;
        for (auto* s : chartOf(w).chart()->series()) {
            if (s->name() == QStringLiteral("无应答")) failed = qobject_cast<QScatterSeries*>(s);
        }
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->count(), 3);

        fake.forced.reset();
        // The first good reply after the failures brings back 正常, clears the chart title and logs
        // one recovery line.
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
    // At 200 ms the sample taken at 0 ms has already read the types, so the header carries units.
    clock.advance(200);  // the types are known before recording starts
    child<QPushButton>("cmdTrendRecord")->click();
    ASSERT_TRUE(window.recording());
    EXPECT_EQ(child<QPushButton>("cmdTrendRecord")->text(), QStringLiteral("停止记录"));
    const std::string path = csvPath.toStdString();
    const std::string header = "time,CH1 (°C),CH2 (°C),CH3 (°C),CH4 (°C),CH5 (°C),CH6 (°C),CH7 (°C),CH8 (°C),status\n";
    // Starting to record writes the header at once, not with the first row.
    EXPECT_EQ(contents(path), header);

    // An error on CH4 shows as "error" in its column, while the row still counts as ok.
    module.setValue(3, protocol::schema::kPhysicalValueError);
    clock.advance(1000);
    const std::string row1 = csv::isoLocalTime(kEpoch + 1000) + ",10,20,30,error,50,60,70,80,ok\n";
    EXPECT_EQ(contents(path), header + row1);

    module.forced = readings::RegisterReply::failed(engine::ErrorKind::Timeout);
    clock.advance(1000);
    // A failed read writes a row with every value empty and the status no reply.
    const std::string row2 = csv::isoLocalTime(kEpoch + 2000) + ",,,,,,,,,no reply\n";
    EXPECT_EQ(contents(path), header + row1 + row2);

    child<QPushButton>("cmdTrendRecord")->click();
    EXPECT_FALSE(window.recording());
    clock.advance(1000);
    // Once recording stops, later samples are no longer appended.
    EXPECT_EQ(contents(path), header + row1 + row2);
}

TEST_F(TrendWindowTest, AFileThatCannotBeWrittenStopsRecordingButNotTheChart)
{
    // A folder as the path makes opening the file for writing fail.
    csvPath = dir.path();  // a folder
    start();
    child<QPushButton>("cmdTrendRecord")->click();
    EXPECT_FALSE(window.recording());
    ASSERT_EQ(messages.shown.size(), 1u);
    // rfind with a start position of 0 returns 0 only when the text begins with that prefix.
    EXPECT_EQ(messages.shown[0].text.rfind("无法写入记录文件 " + dir.path().toStdString(), 0), 0u);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(messages.owners[0], &window); // the box sits on the trend, not on the main window

    // A file that stops taking rows midway (its size limit is reached).
    csvPath = dir.filePath("full.csv");
    child<QPushButton>("cmdTrendRecord")->click();
    ASSERT_TRUE(window.recording());
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tight = old;
    // The limit is set to the file's present size, the header alone, so the next row cannot be
    // written.
    tight.rlim_cur = static_cast<rlim_t>(QFileInfo(csvPath).size());
    setrlimit(RLIMIT_FSIZE, &tight);
    clock.advance(1000);
    // The old limit and handler are restored before any assertion can end the test early.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(window.recording());
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_NE(messages.shown[1].text.find("记录已停止，曲线继续。"), std::string::npos);
    const auto before = window.store().samples().size();
    clock.advance(2000);
    // The chart goes on sampling: two more seconds give two more samples.
    EXPECT_EQ(window.store().samples().size(), before + 2);
}

TEST_F(TrendWindowTest, PauseFreezesTheViewWhileSamplingGoesOn)
{
    start();
    clock.advance(2100);
    child<QComboBox>("TrendSpan")->setCurrentText(QStringLiteral("1 分钟"));
    child<QPushButton>("cmdTrendPause")->click();
    const auto frozen = axisMax();
    const auto before = drawn(0);
    clock.advance(3000);
    EXPECT_EQ(axisMax(), frozen);
    EXPECT_EQ(drawn(0), before);
    // Three samples came before the pause (0, 1000 and 2000 ms) and three during it (3000, 4000
    // and 5000 ms), which makes six.
    EXPECT_EQ(window.store().samples().size(), 6u);
    child<QPushButton>("cmdTrendPause")->click();
    // On resume the axis moves to the newest sample at 5000 ms. With a one-minute span its steps
    // are about 600 ms, so it ends below 6000.
    EXPECT_GE(axisMax(), kEpoch + 5000);
    EXPECT_LT(axisMax(), kEpoch + 5000 + 1000);
}

TEST_F(TrendWindowTest, SpanHiddenChannelsAndManualRange)
{
    module.setValue(7, 1500);
    start();
    clock.advance(1100);
    const auto axisSpan = [&] { return axisMax() - axisMin(); };
    child<QComboBox>("TrendSpan")->setCurrentText(QStringLiteral("1 分钟"));
    // The span sets the axis width exactly, whatever samples there are.
    EXPECT_EQ(axisSpan(), 60'000);
    child<QComboBox>("TrendSpan")->setCurrentText(QStringLiteral("24 小时"));
    EXPECT_EQ(axisSpan(), 86'400'000);

    // Auto range: round numbers around the visible channels only
    // (10 to 70, and CH8 at 150).
    EXPECT_EQ(chartOf(window).valueAxis()->min(), 0);
    EXPECT_EQ(chartOf(window).valueAxis()->max(), 150);
    child<QCheckBox>("TrendShowCH8")->setChecked(false);
    EXPECT_FALSE(lines(7).front()->isVisible());
    // Without CH8 the visible values run from 10 to 70, and the axis rounds that out to 0 to 80.
    EXPECT_EQ(chartOf(window).valueAxis()->max(), 80);
    // All shown channels share °C, so the axis is titled with it.
    EXPECT_EQ(chartOf(window).valueAxis()->titleText(), QStringLiteral("°C"));

    child<QCheckBox>("TrendAutoRange")->setChecked(false);
    child<QDoubleSpinBox>("TrendRangeMin")->setValue(-50);
    child<QDoubleSpinBox>("TrendRangeMax")->setValue(250);
    EXPECT_EQ(chartOf(window).valueAxis()->min(), -50);
    EXPECT_EQ(chartOf(window).valueAxis()->max(), 250);
}

TEST_F(TrendWindowTest, TheCursorReadsOutTimeAndValuesOfTheNearestSample)
{
    // CH2 is in error from the first sample, so the read-out names it as an error instead of
    // giving a number.
    module.setValue(1, protocol::schema::kPhysicalValueError);
    start();
    clock.advance(2100);
    child<QComboBox>("TrendSpan")->setCurrentText(QStringLiteral("1 分钟"));
    window.resize(1000, 600);
    window.show();
    QApplication::processEvents();
    // The chart is redrawn after the window is laid out, so positions map to values at its real
    // size.
    window.redraw();

    QChart* c = chartOf(window).chart();
    // The point lies 100 ms after the sample at 1000 ms, so the nearest sample is the one at 1000,
    // not those at 0 or 2000.
    const QPointF scenePos = c->mapToPosition(QPointF(kEpoch + 1100, 10), lines(0).front());
    const QPoint viewPos = chartOf(window).mapFromScene(c->mapToScene(scenePos));
    QMouseEvent move(QEvent::MouseMove, viewPos, chartOf(window).viewport()->mapToGlobal(viewPos), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chartOf(window).viewport(), &move);

    const QString text = child<QLabel>("TrendCursor")->text();
    EXPECT_TRUE(text.startsWith(QDateTime::fromMSecsSinceEpoch(kEpoch + 1000).toString("yyyy-MM-dd HH:mm:ss.zzz")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("CH1 10\u2009°C"))) << text.toStdString(); // a thin space
    EXPECT_TRUE(text.contains(QStringLiteral("CH2 错误"))) << text.toStdString();
}

// A window whose reads go to `line` and whose user named module 48879's
// channels; the fixture's own window stays idle.
class LabelledTrend : public TrendWindowTest {
protected:
    std::string line = "COM1 站 1";
    QString csv = dir.filePath("labelled.csv");
    // The seams are built inside a lambda, so line and labelsOf can be set on them before the
    // window is constructed.
    std::unique_ptr<trend::TrendWindow> w = [this] {
        trend::TrendWindow::Seams seams{clock, module.reader(), [this] { return kEpoch + static_cast<std::int64_t>(clock.now()); },
                                 messages, monitor, [this] { return csv; }};
        seams.line = [this] { return line; };
        // Only ID 48879 gets tags. CH1's tag has an empty unit, so it keeps its type's °C, while
        // CH6 gets bar.
        seams.labelsOf = [](std::uint16_t id) {
            protocol::ChannelLabels labels;
            if (id == 48879) {
                labels[0] = {"炉温", ""};
                labels[5] = {"进口压力", "bar"};
            }
            return labels;
        };
        return std::make_unique<trend::TrendWindow>(seams);
    }();

    template <typename T>
    T* part(const char* name)
    {
        T* found = w->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void setAllTypes(std::uint16_t type)
    {
        // Writes the same input type into all eight type registers.
        for (int ch = 0; ch < 8; ++ch) module.registers[static_cast<std::uint16_t>(0x00DC + ch)] = type;
    }
};

// 4~20mA on CH6: its physical value is in the user's bar, never in mA;
// CH1's thermocouple keeps °C under the user's tag.
TEST_F(LabelledTrend, TheUsersTagsAndUnitsNameTheChannelsEverywhere)
{
    module.registers[0x00DC + 5] = 0x42;
    module.registers[0x00DC + 6] = 0x42;
    part<QPushButton>("cmdTrendStart")->click();
    clock.advance(1100);

    EXPECT_EQ(part<QCheckBox>("TrendShowCH1")->text(), QStringLiteral("CH1 炉温 (°C)"));
    EXPECT_EQ(part<QCheckBox>("TrendShowCH6")->text(), QStringLiteral("CH6 进口压力 (bar)"));
    EXPECT_EQ(part<QCheckBox>("TrendShowCH7")->text(), QStringLiteral("CH7"));
    QStringList legend;
    for (auto* series : chartOf(*w).chart()->series()) {
        for (auto* marker : chartOf(*w).chart()->legend()->markers(series)) legend << marker->label();
    }
    EXPECT_TRUE(legend.contains(QStringLiteral("CH6 进口压力 (bar)"))) << legend.join('|').toStdString();
    // The module label joins the line text with the ID read from the module.
    EXPECT_EQ(part<QLabel>("TrendModule")->text(), QStringLiteral("COM1 站 1 (ID 48879)"));

    // The axis carries the unit the shown channels share.
    for (int ch = 0; ch < 8; ++ch) part<QCheckBox>(QString("TrendShowCH%1").arg(ch + 1).toUtf8())->setChecked(ch == 5);
    EXPECT_EQ(chartOf(*w).valueAxis()->titleText(), QStringLiteral("bar"));
    part<QCheckBox>("TrendShowCH7")->setChecked(true);
    // CH7 has CH6's type but no user unit, so the shown channels share no unit and the axis title
    // is cleared.
    EXPECT_EQ(chartOf(*w).valueAxis()->titleText(), QString());

    w->resize(1000, 600);
    w->show();
    QApplication::processEvents();
    w->redraw();
    QChart* c = chartOf(*w).chart();
    // The sample at 1000 ms, where CH6 reads 60.
    const QPointF scenePos = c->mapToPosition(QPointF(kEpoch + 1000, 60), c->series().front());
    const QPoint viewPos = chartOf(*w).mapFromScene(c->mapToScene(scenePos));
    QMouseEvent move(QEvent::MouseMove, viewPos, chartOf(*w).viewport()->mapToGlobal(viewPos), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chartOf(*w).viewport(), &move);
    const QString readOut = part<QLabel>("TrendCursor")->text();
    EXPECT_TRUE(readOut.contains(QStringLiteral("CH6 进口压力 60\u2009bar"))) << readOut.toStdString();
    EXPECT_TRUE(readOut.contains(QStringLiteral("CH7 70"))) << readOut.toStdString();
    // The type's own mA never appears for a channel the user gave a unit.
    EXPECT_FALSE(readOut.contains(QStringLiteral("mA"))) << readOut.toStdString();
}

// Recording asked for before the module was read: one header, with the
// units and names, before the first row.
TEST_F(LabelledTrend, ACsvStartedBeforeSamplingGetsOneHeaderWithUnits)
{
    module.registers[0x00DC + 5] = 0x42;
    // Recording starts before any read, so the header waits until the types and ID are known.
    part<QPushButton>("cmdTrendRecord")->click();
    ASSERT_TRUE(w->recording());
    part<QPushButton>("cmdTrendStart")->click();
    clock.advance(1100);

    const std::string header =
        "time,CH1 炉温 (°C),CH2 (°C),CH3 (°C),CH4 (°C),CH5 (°C),CH6 进口压力 (bar),CH7 (°C),CH8 (°C),status\n";
    // The samples at 0 and 1000 ms appear as two rows under that single header.
    EXPECT_EQ(contents(csv.toStdString()), header + csv::isoLocalTime(kEpoch) + ",10,20,30,40,50,60,70,80,ok\n"
                                               + csv::isoLocalTime(kEpoch + 1000) + ",10,20,30,40,50,60,70,80,ok\n");
}

// Another station, or another module behind the same one after an outage:
// a new chart and a new section of the log, never one line through both.
TEST_F(LabelledTrend, ANewModuleStartsANewChartAndANewCsvSection)
{
    part<QPushButton>("cmdTrendRecord")->click();
    part<QPushButton>("cmdTrendStart")->click();
    clock.advance(2100);
    ASSERT_EQ(w->store().samples().size(), 3u);
    // A read-out left over from the first module, so the test can check that it gets cleared.
    part<QLabel>("TrendCursor")->setText(QStringLiteral("12:00:01  CH1 炉温 10\u2009°C"));

    line = "COM1 站 5";
    // Register 0x0021 holds the module ID shown in the label. Changing it together with the line
    // makes this a different module.
    module.registers[0x0021] = 7317;
    setAllTypes(0x42);
    clock.advance(2000);
    // The change is found at the 3000 ms sample and the store restarts, so the samples at 3000 and
    // 4000 ms leave two.
    ASSERT_EQ(w->store().samples().size(), 2u);
    EXPECT_EQ(w->store().samples().front().epochMs, kEpoch + 3000);
    EXPECT_EQ(part<QCheckBox>("TrendShowCH6")->text(), QStringLiteral("CH6"));  // module 7317 has no names
    EXPECT_EQ(part<QLabel>("TrendModule")->text(), QStringLiteral("COM1 站 5 (ID 7317)"));
    // The earlier module's reading is gone with its chart.
    EXPECT_EQ(part<QLabel>("TrendCursor")->text(), QStringLiteral("将鼠标移到曲线上查看时间和数值"));
    EXPECT_EQ(std::count(monitor.appended.begin(), monitor.appended.end(),
                         "实时曲线: 换了模块 COM1 站 5 (ID 7317)，曲线重新开始"),
              1);

    // The same place, but another module answers after the line was silent.
    module.forced = readings::RegisterReply::failed(engine::ErrorKind::Timeout);
    // The sample at 5000 ms gets no reply and is recorded as such in the second section.
    clock.advance(1000);
    module.forced.reset();
    module.registers[0x0021] = 48879;
    setAllTypes(0x10);
    clock.advance(1200); // ID, types and values: 150 ms
    // Only the sample at 6000 ms remains. A different ID answering after silence restarts the
    // chart even though the line text has not changed.
    ASSERT_EQ(w->store().samples().size(), 1u);
    EXPECT_EQ(w->store().samples().front().epochMs, kEpoch + 6000);

    const std::string text = contents(csv.toStdString());
    const std::string first =
        "time,CH1 炉温 (°C),CH2 (°C),CH3 (°C),CH4 (°C),CH5 (°C),CH6 进口压力 (°C),CH7 (°C),CH8 (°C),status\n";
    const std::string second = "time,CH1,CH2,CH3,CH4,CH5,CH6,CH7,CH8,status\n";
    std::vector<std::size_t> headers;
    // Each section opens with a header starting "time,", so counting those finds the sections.
    for (std::size_t at = text.find("time,"); at != std::string::npos; at = text.find("time,", at + 1)) headers.push_back(at);
    ASSERT_EQ(headers.size(), 3u) << text;
    EXPECT_EQ(text.substr(headers[0], first.size()), first);
    EXPECT_EQ(text.substr(headers[1], second.size()), second);
    // The third section is module 48879 again with one type on every channel, so its header
    // matches the first: tags, and °C throughout.
    EXPECT_EQ(text.substr(headers[2], first.size()), first);
    // Module 48879's second section starts under its own header, after the no-reply row.
    EXPECT_NE(text.find(csv::isoLocalTime(kEpoch + 5000) + ",,,,,,,,,no reply\n" + first), std::string::npos) << text;
}

TEST_F(TrendWindowTest, ARangeTypedUpsideDownIsDrawnTheRightWayRoundAndSaysWhy)
{
    start();
    clock.advance(1100);
    child<QCheckBox>("TrendAutoRange")->setChecked(false);
    EXPECT_FALSE(child<QLabel>("TrendRangeNote")->isVisibleTo(&window));
    child<QDoubleSpinBox>("TrendRangeMin")->setValue(50);
    child<QDoubleSpinBox>("TrendRangeMax")->setValue(10);
    // Limits typed the wrong way round are drawn swapped, and the note says so.
    EXPECT_EQ(chartOf(window).valueAxis()->min(), 10);
    EXPECT_EQ(chartOf(window).valueAxis()->max(), 50);
    EXPECT_TRUE(child<QLabel>("TrendRangeNote")->isVisibleTo(&window));
    EXPECT_EQ(child<QLabel>("TrendRangeNote")->text(), QStringLiteral("下限 50 高于上限 10，纵轴按 10 ~ 50 显示"));

    child<QDoubleSpinBox>("TrendRangeMax")->setValue(50);
    // Equal limits are widened around 50, so the axis still has a height.
    EXPECT_LT(chartOf(window).valueAxis()->min(), 50);
    EXPECT_GT(chartOf(window).valueAxis()->max(), 50);
    EXPECT_TRUE(child<QLabel>("TrendRangeNote")->text().startsWith(QStringLiteral("下限等于上限 (50)")));

    child<QDoubleSpinBox>("TrendRangeMax")->setValue(80);
    EXPECT_FALSE(child<QLabel>("TrendRangeNote")->isVisibleTo(&window));
    child<QDoubleSpinBox>("TrendRangeMax")->setValue(10);
    child<QCheckBox>("TrendAutoRange")->setChecked(true);
    // Turning auto range back on hides the note, even while the typed limits are upside down.
    EXPECT_FALSE(child<QLabel>("TrendRangeNote")->isVisibleTo(&window));
}

// The time labels sit on round minutes for five minutes, on round ten
// seconds for one, whatever second the trend started in.
TEST_F(TrendWindowTest, TimeLabelsFallOnRoundSteps)
{
    start();
    clock.advance(2100);
    // The local offset from UTC in seconds at kEpoch. Multiplied by 1000 it shifts times so that
    // round steps are checked in local time.
    const int offset = QDateTime::fromMSecsSinceEpoch(kEpoch).offsetFromUtc();
    const struct {
        const char* span;
        std::int64_t step;
    } cases[] = {{"5 分钟", 60'000}, {"1 分钟", 10'000}, {"1 小时", 600'000}};
    for (const auto& c : cases) {
        child<QComboBox>("TrendSpan")->setCurrentText(QString::fromUtf8(c.span));
        QCategoryAxis* axis = chartOf(window).timeAxis();
        const QStringList labels = axis->categoriesLabels();
        ASSERT_GE(labels.size(), 4) << c.span;
        for (const QString& label : labels) {
            // endValue gives the time at which each label is placed on the axis.
            const auto t = static_cast<std::int64_t>(axis->endValue(label));
            EXPECT_EQ((t + offset * 1000LL) % c.step, 0) << c.span << " " << label.toStdString();
            EXPECT_GE(t, axisMin());
            EXPECT_LE(t, axisMax());
            EXPECT_EQ(label, QDateTime::fromMSecsSinceEpoch(t).toString("HH:mm:ss"));
        }
    }
}

} // namespace
} // namespace velt
