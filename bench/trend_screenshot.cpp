// Draws the trend window over half an hour of made-up readings on virtual
// time (a thermocouple that breaks for a while, a module that stops
// answering for a minute, two current loops the user named) and saves it
// as a picture for the README.
// Run: build/bench/bench_trend_screenshot docs/trend-window.png

#include "support/Recorders.h"
#include "tools/trend/TrendWindow.h"
#include "tools/trend/chart/TrendChart.h"
#include "readings/FakeChannels.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QMouseEvent>
#include <QPushButton>

#include <cmath>
#include <cstdio>

using namespace velt;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("trend-window.png");

    VirtualClock clock;
    test::FakeChannels module{clock};
    module.delayMs = 30;
    module.registers[0x00DC + 4] = 0x22;  // CH5 0~100mV
    module.registers[0x00DC + 5] = 0x42;  // CH6 4~20mA
    module.registers[0x00DC + 6] = 0x26;  // CH7 0~1V
    module.registers[0x00DC + 7] = 0x42;  // CH8 4~20mA
    test::RecordingMessageSink messages;
    test::RecordingMonitor monitor;
    const std::int64_t start = QDateTime(QDate(2026, 12, 13), QTime(9, 30)).toMSecsSinceEpoch();
    trend::TrendWindow::Seams seams{clock, module.reader(), [&] { return start + static_cast<std::int64_t>(clock.now()); },
                             messages, monitor, [] { return QString(); }};
    seams.line = [] { return std::string("COM1 站 1"); };
    // The user's names of two loops, kept for the module's ID.
    seams.labelsOf = [](std::uint16_t) {
        protocol::ChannelLabels labels;
        labels[5] = {"进口压力", "bar"};
        labels[7] = {"出口流量", "m³/h"};
        return labels;
    };
    trend::TrendWindow window{seams};
    window.resize(1200, 700);
    window.show();
    window.findChild<QComboBox*>("TrendSpan")->setCurrentText(QStringLiteral("30 分钟"));
    window.findChild<QPushButton*>("cmdTrendStart")->click();

    const double base[8] = {85, 120, 240, 60, 45, 6.5, 30, 42};
    for (int s = 0; s < 1800; ++s) {
        for (int ch = 0; ch < 8; ++ch) {
            const double settle = base[ch] * (1 - 0.35 * std::exp(-s / (150.0 + 40 * ch)));
            const double v = settle + 2.5 * std::sin(s / (45.0 + 9 * ch)) + 0.4 * std::sin(s * 0.7 + ch);
            module.setValue(ch, static_cast<std::int16_t>(std::lround(v * 10)));
        }
        if (s >= 700 && s < 820) module.setValue(2, protocol::schema::kPhysicalValueError);  // CH3 open circuit
        if (s == 1300) module.forced = readings::RegisterReply::failed(engine::ErrorKind::Timeout);
        if (s == 1360) module.forced.reset();
        clock.advance(1000);
    }
    QApplication::processEvents();
    window.redraw();
    QApplication::processEvents();
    // The read-out of a moment before the module went silent.
    auto& chart = dynamic_cast<trend::TrendChart&>(window.chart());
    QChart* c = chart.chart();
    const QPointF scene = c->mapToScene(c->mapToPosition(QPointF(start + 1250 * 1000.0, 100), c->series().front()));
    const QPoint at = chart.mapFromScene(scene);
    QMouseEvent move(QEvent::MouseMove, at, chart.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chart.viewport(), &move);
    QApplication::processEvents();
    const bool saved = window.grab().save(out);
    std::printf("%s %s\n", saved ? "saved" : "could not save", out.toLocal8Bit().constData());
    return saved ? 0 : 1;
}
