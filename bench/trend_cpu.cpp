// CPU use of the trend window charting at 1 s, on the real clock, with
// the window drawn (off screen unless a display is given), against the
// same window left idle over the same time: per cent of one core each.
// The module stands behind a read function that answers 20 ms after each
// request, so the figure is the window's own cost (sampling, store,
// thinning, chart), not the line's.
// Run: build/bench/bench_trend_cpu [seconds=30] [span=24 小时]

#include "base/QtClock.h"
#include "support/Recorders.h"
#include "tools/trend/TrendWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <sys/resource.h>

using namespace velt;

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Per cent of one core this process used while the event loop ran.
double percentOfCore(int seconds)
{
    const double before = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return (cpuSeconds() - before) / seconds * 100.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const QString span = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("24 小时");

    QtClock clock;
    test::RecordingMessageSink messages;
    test::RecordingMonitor monitor;
    long long reads = 0;
    auto read = [&](std::uint16_t, std::uint16_t count, ReplyHandler done) {
        QTimer::singleShot(20, [&reads, count, done] {
            RegisterReply reply;
            for (int i = 0; i < count; ++i) {
                reply.words.push_back(
                    count == 8 && reads > 0 ? static_cast<std::uint16_t>(250 + std::lround(50 * std::sin(reads / 30.0 + i)))
                                            : 0x10);
            }
            ++reads;
            done(reply);
        });
    };
    TrendWindow window{TrendWindow::Seams{clock, read, [] { return QDateTime::currentMSecsSinceEpoch(); }, messages,
                                          monitor, [] { return QString(); }}};
    window.findChild<QComboBox*>("TrendSpan")->setCurrentText(span);
    window.resize(1200, 700);
    window.show();

    const double idle = percentOfCore(seconds);
    window.findChild<QPushButton*>("cmdTrendStart")->click();
    const double charting = percentOfCore(seconds);

    std::printf("trend window, %d s each, span %s\n", seconds, span.toUtf8().constData());
    std::printf("  idle:                %.2f %% of a core\n", idle);
    std::printf("  charting at 1 s:     %.2f %% of a core (%zu samples)\n", charting, window.store().samples().size());
    std::printf("  charting minus idle: %.2f %% of a core\n", charting - idle);
    return 0;
}
