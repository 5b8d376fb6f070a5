// Modules behind Ethernet gateways, in figures measured side by side:
// 1. One-register reads per second over loopback TCP (Modbus TCP): the
//    transaction engine on a tcp:// port opened as velt4630 opens it (its
//    default --baud 9600 too) against a libmodbus TCP master loop, same
//    server, same run; once against the simulated gateway and
//    once against a libmodbus TCP server. The two loops take turns in six
//    rounds, every other round in reverse order.
// 2. A bus scan of addresses 1-247 through RTU over TCP to the simulated
//    module pacing its replies at 9600 bit/s (three stations), with the
//    command as a user runs it.
//
//   bench_tcp_throughput [reads]     (default 2000)

#include "ReadLoops.h"
#include "SlaveProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <modbus.h>

#include <cstdio>
#include <functional>
#include <string>

using namespace velt;
using namespace velt::engine;

namespace {

// Where a child server listens, from its first line ("TCP HOST:PORT").
QString listenOf(const SlaveProcess& server) { return server.firstLine.section(QLatin1Char(' '), 1); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    struct Kind {
        const char* name;
        QString program;
        QStringList args;
    } kinds[] = {
        {"simulated gateway", QStringLiteral(VELT_SIM_EXE), {"--tcp", "0", "--baud", "115200"}},
        {"libmodbus TCP server", QStringLiteral(VELT_TCP_SLAVE_EXE), {}},
    };
    std::printf("Unpaced: %d one-register reads over loopback Modbus TCP\n", reads);
    for (const auto& k : kinds) {
        SlaveProcess server(k.program, k.args);
        const QString listen = listenOf(server);
        if (listen.isEmpty()) {
            std::printf("%s: could not start\n", k.name);
            continue;
        }
        const std::string host = listen.section(QLatin1Char(':'), 0, 0).toStdString();
        const int port = listen.section(QLatin1Char(':'), 1).toInt();
        Figure engine{"engine as velt4630 opens it"};
        Figure peer{"libmodbus TCP master"};
        constexpr int kRounds = 6;
        for (int round = 0; round < kRounds; ++round) {
            const int part = reads / kRounds + (round < reads % kRounds ? 1 : 0);
            for (int i = 0; i < 2; ++i) {
                const bool engineTurn = (i == 0) == (round % 2 == 0);
                (engineTurn ? engine : peer) += engineTurn ? engineLoop(commandLine("tcp://" + listen.toStdString(), 9600), part, engine.master)
                                                           : libmodbusLoop(modbus_new_tcp(host.c_str(), port), part, peer.master);
            }
        }
        std::printf("against the %s\n", k.name);
        for (const Figure* f : {&peer, &engine})
            std::printf("  %-28s %6d ok %4d failed %8.3f s %9.1f /s  %5.2fx libmodbus\n", f->master.c_str(), f->done,
                        f->failed, f->seconds, f->perSecond(), peer.perSecond() > 0 ? f->perSecond() / peer.perSecond() : 0);
    }

    std::printf("Scan 1-247 through RTU over TCP, the simulated module pacing at 9600 (stations 1, 5, 17)\n");
    SlaveProcess paced(QStringLiteral(VELT_SIM_EXE), {"--rtu-tcp", "0", "--pace", "--address", "1,5,17"});
    if (listenOf(paced).isEmpty()) return 1;
    QProcess scan;
    QElapsedTimer t;
    t.start();
    scan.start(QStringLiteral(VELT_CLI_EXE), {"scan", "--port", "rtu+tcp://" + listenOf(paced), "--addresses", "1-247"});
    scan.waitForFinished(120000);
    const double seconds = t.nsecsElapsed() / 1e9;
    const QString out = QString::fromUtf8(scan.readAllStandardOutput());
    std::printf("  velt4630 scan: %.2f s, %d stations found, exit %d (goal: within the serial figure, 8 s)\n", seconds,
                static_cast<int>(out.count(QLatin1Char('\n'))) - 1, scan.exitCode());
    return 0;
}
