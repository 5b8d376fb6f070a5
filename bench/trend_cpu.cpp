// CPU use of the tool while the trend charts at 1 s, on the real clock:
// the main window with its port open on the simulated module, the trend
// window beside it reading all eight channels through the engine, drawn
// (off screen unless a display is given). Against the same two windows
// with the trend stopped, over the same time: per cent of one core each.
// Run: build/bench/bench_trend_cpu [seconds=30] [span=24 小时]

#include "support/QtWait.h"
#include "support/SimWindow.h"
#include "app/ToolWindows.h"
#include "tools/trend/TrendWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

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

    test::SimWindow sim;
    if (!sim.ready() || !sim.openPort()) {
        std::fprintf(stderr, "the simulated module did not start\n");
        return 1;
    }
    sim.enter("Slaveaddr", QStringLiteral("1"));
    ui::frmMain& main = sim.window();
    main.show();
    trend::TrendWindow* trend = app::ToolWindows::attach(main)->openTrend();
    trend->findChild<QComboBox*>("TrendSpan")->setCurrentText(span);
    trend->resize(1200, 700);
    trend->show();

    const double idle = percentOfCore(seconds);
    trend->findChild<QPushButton*>("cmdTrendStart")->click();
    const double charting = percentOfCore(seconds);
    std::size_t ok = 0;
    for (const readings::TrendSample& s : trend->store().samples()) ok += s.ok();

    std::printf("tool with the port open on the simulated module, %d s each, span %s\n", seconds,
                span.toUtf8().constData());
    std::printf("  trend stopped:       %.2f %% of a core\n", idle);
    std::printf("  charting at 1 s:     %.2f %% of a core (%zu samples, %zu read)\n", charting,
                trend->store().samples().size(), ok);
    std::printf("  charting minus idle: %.2f %% of a core\n", charting - idle);
    delete trend;
    return 0;
}
