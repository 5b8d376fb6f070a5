// What the tool costs while it waits: the main window built as the program
// builds it, its port opened against the simulated module with a click on
// cmdOpenPort, then no traffic. Measures, over the same seconds, the CPU
// time of this process, of the module, and of the floor: a Qt loop that
// only reads an open pseudo-terminal every 50 ms (bench_idle_floor). CPU
// time is the sum of every thread's run time from /proc/<pid>/task/*/schedstat
// (nanoseconds).
// Run: build with -DVELT_BENCH=ON, then
//   build/bench/bench_idle_cost [seconds=60]                 (offscreen)
//   xvfb-run -a build/bench/bench_idle_cost [seconds]        (a real X server)

#include "BenchStart.h"
#include "base/QtClock.h"
#include "serial/QtSerialLibrary.h"
#include "support/SimProcess.h"
#include "ui/QtMessageSink.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace velt;

namespace {

// Run time of all threads of a process in ns.
long long cpuNs(const std::string& pid)
{
    long long total = 0;
    const QDir tasks(QString::fromStdString("/proc/" + pid + "/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream in(tasks.filePath(task).toStdString() + "/schedstat");
        long long ns = 0;
        if (in >> ns) total += ns;
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    bench::preferOffscreen(true);
    QApplication app(argc, argv);
    const auto seconds = static_cast<int>(bench::countArg(argc, argv, 1, 60, 1));

    test::SimProcess sim({});
    if (!sim.ready()) {
        std::fprintf(stderr, "the simulated module did not start\n");
        return 1;
    }
    // As the program starts, but with settings of its own and COM1 on the module.
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("velt4630-tool.conf")), QSettings::IniFormat);
    QtClock clock;
    serial::QtSerialLibrary library{serial::PortMap{}};
    library.portMap().setOverride(1, sim.path().toStdString());
    ui::QtMessageSink messages;
    ui::frmMain window(clock, library, messages, settings,
                   [&library](int port) { return library.portMap().devicePath(port); });
    window.show();
    auto* port = window.findChild<QComboBox*>(QStringLiteral("ComboPort"));
    port->setCurrentIndex(port->findText(QStringLiteral("COM1")));
    auto* rate = window.findChild<QComboBox*>(QStringLiteral("Combt"));
    rate->setCurrentIndex(rate->findText(QStringLiteral("9600")));
    window.button("cmdOpenPort")->click();
    if (!window.oComm().PortOpen()) {
        std::fprintf(stderr, "COM1 did not open\n");
        return 1;
    }

    // A loop of its own: quitting the application would close the window.
    const auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    QProcess floor;
    floor.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_idle_floor"), QStringList());
    if (!floor.waitForStarted()) {
        std::fprintf(stderr, "bench_idle_floor did not start\n");
        return 1;
    }
    runFor(2000); // let start-up settle

    const std::string self = std::to_string(getpid());
    const std::string simPid = std::to_string(sim.pid());
    const std::string floorPid = std::to_string(floor.processId());
    const long long selfStart = cpuNs(self), simStart = cpuNs(simPid), floorStart = cpuNs(floorPid);
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    const double wallS = static_cast<double>(wall.elapsed()) / 1000;
    const double selfS = static_cast<double>(cpuNs(self) - selfStart) / 1e9;
    const double simS = static_cast<double>(cpuNs(simPid) - simStart) / 1e9;
    const double floorS = static_cast<double>(cpuNs(floorPid) - floorStart) / 1e9;
    floor.kill();
    floor.waitForFinished();

    if (!window.oComm().PortOpen()) {
        std::fprintf(stderr, "COM1 closed during the measurement\n");
        return 1;
    }
    std::printf("idle with COM1 open (%s), %.1f s:\n", qPrintable(QGuiApplication::platformName()), wallS);
    std::printf("  tool   %.3f s CPU = %.4f %% of one core\n", selfS, 100 * selfS / wallS);
    std::printf("  floor  %.3f s CPU = %.4f %% of one core (a Qt loop reading a pty every 50 ms)\n", floorS,
                100 * floorS / wallS);
    std::printf("  module %.3f s CPU = %.4f %% of one core\n", simS, 100 * simS / wallS);
    std::printf("  tool / floor = %.2fx\n", floorS > 0 ? selfS / floorS : 0.0);
    return 0;
}
