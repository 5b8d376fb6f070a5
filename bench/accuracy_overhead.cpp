// A full accuracy test against the simulated module pacing its replies at
// 9600 bit/s (velt4630-sim --pace --calibrator): 8 channels, 5 points rising
// and falling, 2 s settle, 10 samples, the calibrator over its raw socket as
// velt4630 accuracy drives it. The wall time against the sum of the test's
// settle and sampling times (the time from a point's settle to its last
// sample read, each sample a physical and an AD read on the line): what is
// left is the tool's own overhead (the calibrator set and confirmed, standby
// and the route per channel, the settings read at the start).
//   bench_accuracy_overhead [settle-seconds] [samples]   (2 and 10 by default)

#include "BenchStart.h"
#include "accuracy/AccuracyRun.h"
#include "calibrator/QtTextLinks.h"
#include "calibrator/ScpiCalibrator.h"
#include "support/EngineEnd.h"
#include "support/SimProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace velt;

namespace {

// The fresh module's inputs: K, J, T, N, 0~100mV, +-1V, 0~20mA, 4~20mA, limits 0 to 100.
std::string planText(double settleSeconds, long samples)
{
    std::string channels;
    const char* types[] = {"K", "J", "T", "N", "0-100mV", "+-1V", "0-20mA", "4-20mA"};
    for (int ch = 0; ch < 8; ++ch) {
        const bool thermocouple = ch < 4;
        channels += std::string(ch ? ", " : "") + "\"CH" + std::to_string(ch + 1) + "\": {\"input-type\": \""
            + types[ch] + "\", \"lower-limit\": 0, \"upper-limit\": " + (thermocouple ? "400" : "100") + "}";
    }
    return R"({"format": "velt4630-accuracy-plan", "version": 1, "direction": "rising-falling",
              "points": [0, 25, 50, 75, 100],
               "settle-seconds": )"
        + std::to_string(settleSeconds) + R"(, "samples": )" + std::to_string(samples)
        + R"(, "tolerance": {"percent-of-span": 0.1}, "channels": {)" + channels + "}}";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double settle = argc > 1 ? std::atof(argv[1]) : 2.0;
    const long samples = bench::countArg(argc, argv, 2, 10, 1);

    test::SimProcess sim({"--pace", "--baud", "9600", "--calibrator", "0"});
    const QString ready = sim.ready() ? sim.nextLine() : QString();
    if (!ready.startsWith(QStringLiteral("CALIBRATOR "))) {
        std::fprintf(stderr, "bench_accuracy_overhead: the simulator did not start\n");
        return 1;
    }
    const QString where = ready.mid(11);
    test::EngineEnd end(sim.path().toStdString());
    if (end.openCode != 0) {
        std::fprintf(stderr, "bench_accuracy_overhead: the port did not open (%d)\n", end.openCode);
        return 1;
    }
    std::unique_ptr<calibrator::TextLink> link;
    {
        QEventLoop loop;
        calibrator::openTcpLink(where.section(QLatin1Char(':'), 0, 0).toStdString(),
                                static_cast<std::uint16_t>(where.section(QLatin1Char(':'), 1).toUInt()), 3000,
                                [&](Result<std::unique_ptr<calibrator::TextLink>, std::string> opened) {
                                    if (opened) link = std::move(*opened);
                                    else std::fprintf(stderr, "bench_accuracy_overhead: %s\n", opened.error().c_str());
                                    loop.quit();
                                });
        loop.exec();
    }
    if (!link) return 1;

    calibrator::Operator person;
    calibrator::ScpiCalibrator cal(*calibrator::parseDescription(calibrator::simulatedDescriptionText()), *link,
                                   end.clock, person);
    const auto plan = accuracy::parsePlan(planText(settle, samples));
    if (!plan) {
        std::fprintf(stderr, "bench_accuracy_overhead: %s\n", plan.error().front().text().c_str());
        return 1;
    }
    accuracy::AccuracyRun run(*end.engine, end.clock, cal, *plan, 1);

    // Time spent in each phase, by the status changes.
    QElapsedTimer wall;
    double settling = 0, sampling = 0;
    qint64 since = 0;
    accuracy::Phase phase = accuracy::Phase::Idle;
    const auto take = [&](accuracy::Phase next) {
        const qint64 now = wall.nsecsElapsed();
        const double seconds = static_cast<double>(now - since) / 1e9;
        if (phase == accuracy::Phase::Settling) settling += seconds;
        if (phase == accuracy::Phase::Sampling) sampling += seconds;
        since = now;
        phase = next;
    };
    const auto status = run.StatusChanged.subscribe([&](const accuracy::Status& s) { take(s.phase); });
    // A point's last read ends its sampling; what follows is the next point's setting.
    const auto finished
        = run.PointFinished.subscribe([&](const accuracy::PointResult&) { take(accuracy::Phase::Setting); });
    QEventLoop loop;
    const auto ended = run.Ended.subscribe([&](const accuracy::Summary&) { loop.quit(); });
    wall.start();
    run.start();
    loop.exec();
    const double total = static_cast<double>(wall.nsecsElapsed()) / 1e9;

    const accuracy::Summary& s = run.summary();
    const double budget = settling + sampling;
    std::printf(
        "accuracy test: 8 channels, 5 points rising and falling (%d), settle %.1f s, %ld samples, 9600 bit/s paced\n",
        s.points, settle, samples);
    std::printf("  ended %s: %d passed, %d failed, %d for the calibrator; standby %s\n",
                s.reason == accuracy::EndReason::Done ? "done" : "early", s.passed, s.failed, s.calibratorFailed,
                s.standby == accuracy::StandbyState::Confirmed ? "confirmed" : "NOT confirmed");
    std::printf("  wall time            %8.2f s\n", total);
    std::printf("  settling             %8.2f s\n", settling);
    std::printf("  sampling             %8.2f s (%.1f ms a sample: a physical and an AD read)\n", sampling,
                sampling * 1000 / static_cast<double>(s.points * samples));
    std::printf("  the tool's overhead  %8.2f s = %.2f %% of settle + sampling (%.1f ms a point)\n", total - budget,
                (total - budget) / budget * 100, (total - budget) * 1000 / s.points);
    return s.reason == accuracy::EndReason::Done && s.failed == 0 ? 0 : 2;
}
