// What the tool costs while it waits: the main window built as the program
// builds it, its port opened against the simulated module with a click on
// cmdOpenPort, then no traffic. Measures this process's CPU time (utime +
// stime from /proc/self/stat) over the given seconds, and the module's.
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
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace velt;

namespace {

// utime + stime of a process in clock ticks; -1 when it cannot be read.
long long cpuTicks(const std::string& pid)
{
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return -1;
    // Fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) stime = std::stoll(field);
    }
    return utime + stime;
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
    QtSerialLibrary library{PortMap{}};
    library.portMap().setOverride(1, sim.path().toStdString());
    QtMessageSink messages;
    frmMain window(clock, library, messages, settings,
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
    runFor(2000); // let start-up settle

    const std::string self = std::to_string(getpid());
    const std::string simPid = std::to_string(sim.pid());
    const long long selfStart = cpuTicks(self), simStart = cpuTicks(simPid);
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    const double wallS = static_cast<double>(wall.elapsed()) / 1000;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    const double selfS = static_cast<double>(cpuTicks(self) - selfStart) / tick;
    const double simS = static_cast<double>(cpuTicks(simPid) - simStart) / tick;

    if (!window.oComm().PortOpen()) {
        std::fprintf(stderr, "COM1 closed during the measurement\n");
        return 1;
    }
    std::printf("idle with COM1 open (%s), %.1f s:\n", qPrintable(QGuiApplication::platformName()), wallS);
    std::printf("  tool   %.2f s CPU = %.3f %% of one core\n", selfS, 100 * selfS / wallS);
    std::printf("  module %.2f s CPU = %.3f %% of one core\n", simS, 100 * simS / wallS);
    std::printf("  (CPU time counts in steps of %.0f ms)\n", 1000 / tick);
    return 0;
}
