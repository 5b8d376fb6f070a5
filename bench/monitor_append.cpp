// Cost of one monitor line against how many lines the box already holds.
// Run: build with -DVELT_BENCH=ON, then
//   QT_QPA_PLATFORM=offscreen build/bench/bench/bench_monitor

#include "ui/MonitorBox.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

const QString kLine = QStringLiteral("接收: \r\n01 03 02 00 1E 38 4C");

void AppendMonitorLine(benchmark::State& state)
{
    velt::ui::MonitorBox box;
    box.resize(680, 110);
    box.show();
    for (int i = 0; i < state.range(0); ++i) box.AppendMonitor(kLine);
    for (auto _ : state) box.AppendMonitor(kLine);
    state.counters["lines"] = static_cast<double>(box.document()->blockCount());
}
// Each AppendMonitor adds two lines (label and hex); 100,000 lines is the
// last column, a full box (the cap) the one after it.
BENCHMARK(AppendMonitorLine)->Arg(0)->Arg(25000)->Arg(50000)->Arg(99000)->Arg(150000)->Unit(benchmark::kMicrosecond);

// 100,000 lines in one go: microseconds per line over the first and the
// last thousand.
void HundredThousandLines(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        velt::ui::MonitorBox box;
        box.resize(680, 110);
        box.show();
        const QString line = QStringLiteral("开始检测: COM-3, 波特率 = 9600");
        double first = 0, last = 0;
        for (int i = 0; i < 100000; ++i) {
            const auto t0 = Clock::now();
            box.AppendMonitor(line);
            const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            if (i < 1000) first += us;
            if (i >= 99000) last += us;
        }
        state.counters["us_per_line_first_1000"] = first / 1000;
        state.counters["us_per_line_last_1000"] = last / 1000;
    }
}
BENCHMARK(HundredThousandLines)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
