// The trend window's figures for a day of one-second samples of eight
// channels, side by side in one run:
//  - add one sample and redraw (painted), at a 1-minute span (the floor:
//    60 points per channel) and at a 24-hour span (86,400 points per
//    channel, thinned), against a chart fed the plain way (eight line
//    series of 86,400 points, one appended and one dropped per sample);
//  - memory growth of the window for that day, and of the plain chart.
// Samples come through the real sampler and window on virtual time.
// Run: build with -DVELT_BENCH=ON, then build/bench/bench_trend_chart

#include "support/Recorders.h"
#include "tools/trend/chart/TrendChart.h"
#include "tools/trend/TrendWindow.h"
#include "readings/FakeChannels.h"

#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

using namespace velt;

namespace {

constexpr int kDaySamples = 86'400;
constexpr std::int64_t kEpoch = 1'800'000'000'000;

double residentMB()
{
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            in >> kb;
            return kb / 1024.0;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

std::int16_t wave(int ch, long long i)
{
    return static_cast<std::int16_t>(250 * (ch + 1) + std::lround(100 * std::sin(i / (60.0 + ch * 7))));
}

struct TrendRig {
    VirtualClock clock;
    test::FakeChannels module{clock};
    test::RecordingMessageSink messages;
    test::RecordingMonitor monitor;
    trend::TrendWindow window{trend::TrendWindow::Seams{clock, module.reader(),
                                          [this] { return kEpoch + static_cast<std::int64_t>(clock.now()); },
                                          messages, monitor, [] { return QString(); }}};
    long long n = 0;

    explicit TrendRig(const QString& span)
    {
        module.delayMs = 1;
        window.resize(1200, 700);
        window.show();
        window.findChild<QComboBox*>("TrendSpan")->setCurrentText(span);
        window.findChild<QPushButton*>("cmdTrendStart")->click();
        auto* pause = window.findChild<QPushButton*>("cmdTrendPause");
        pause->click();  // no redraws while the day fills
        while (n < kDaySamples - 1) next();
        pause->click();
        QApplication::processEvents();
    }
    void next()
    {
        for (int ch = 0; ch < 8; ++ch) module.setValue(ch, wave(ch, n));
        ++n;
        clock.advance(1000);
    }
    void addAndPaint()
    {
        next();
        dynamic_cast<trend::TrendChart&>(window.chart()).viewport()->repaint();
    }
};

// The plain way: every sample in the series.
struct PlainChart {
    QChart* chart = new QChart;
    QChartView view{chart};
    std::vector<QLineSeries*> series;
    long long n = 0;

    PlainChart()
    {
        chart->setAnimationOptions(QChart::NoAnimation);
        auto* x = new QValueAxis;
        auto* y = new QValueAxis;
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        y->setRange(0, 2200);
        for (int ch = 0; ch < 8; ++ch) {
            auto* s = new QLineSeries;
            QList<QPointF> points;
            points.reserve(kDaySamples);
            for (int i = 0; i < kDaySamples; ++i) points.append(QPointF(i * 1000.0, wave(ch, i) / 10.0));
            s->replace(points);
            chart->addSeries(s);
            s->attachAxis(x);
            s->attachAxis(y);
            series.push_back(s);
        }
        n = kDaySamples;
        x->setRange(0, kDaySamples * 1000.0);
        view.resize(1200, 620);
        view.show();
        QApplication::processEvents();
    }
    void addAndPaint()
    {
        for (int ch = 0; ch < 8; ++ch) {
            series[static_cast<std::size_t>(ch)]->remove(0);
            series[static_cast<std::size_t>(ch)]->append(n * 1000.0, wave(ch, n) / 10.0);
        }
        ++n;
        auto* x = qobject_cast<QValueAxis*>(chart->axes(Qt::Horizontal).front());
        x->setRange((n - kDaySamples) * 1000.0, n * 1000.0);
        view.viewport()->repaint();
    }
};

void BM_TrendAddAndRedraw_1min(benchmark::State& state)
{
    TrendRig rig(QStringLiteral("1 分钟"));
    for (auto _ : state) rig.addAndPaint();
    state.counters["points_per_channel"] = 60;
}

void BM_TrendAddAndRedraw_24h(benchmark::State& state)
{
    TrendRig rig(QStringLiteral("24 小时"));
    for (auto _ : state) rig.addAndPaint();
    state.counters["points_per_channel"] = static_cast<double>(rig.window.store().samples().size());
}

void BM_PlainChartAddAndRedraw_24h(benchmark::State& state)
{
    PlainChart plain;
    for (auto _ : state) plain.addAndPaint();
    state.counters["points_per_channel"] = kDaySamples;
}

// The thinning alone, for a day into 550 buckets.
void BM_ThinADay(benchmark::State& state)
{
    std::deque<readings::TrendSample> samples;
    for (int i = 0; i < kDaySamples; ++i) {
        readings::TrendSample s;
        s.epochMs = kEpoch + i * 1000LL;
        for (int ch = 0; ch < 8; ++ch) s.tenths[static_cast<std::size_t>(ch)] = wave(ch, i);
        samples.push_back(s);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(readings::thinForPlot(samples, kEpoch, kEpoch + kDaySamples * 1000LL, 550, 0xFF));
    }
}

// One pass each: the resident memory a day of samples adds.
void BM_MemoryGrowthForADay(benchmark::State& state)
{
    for (auto _ : state) {
        const double before = residentMB();
        auto rig = std::make_unique<TrendRig>(QStringLiteral("24 小时"));
        rig->addAndPaint();
        const double trend = residentMB() - before;
        rig.reset();
        const double beforePlain = residentMB();
        auto plain = std::make_unique<PlainChart>();
        plain->addAndPaint();
        const double plainGrowth = residentMB() - beforePlain;
        state.counters["trend_window_MB"] = trend;
        state.counters["plain_chart_MB"] = plainGrowth;
    }
}

} // namespace

BENCHMARK(BM_TrendAddAndRedraw_1min)->Unit(benchmark::kMillisecond);
// A thousand samples: the average holds at least one step of the time axis.
BENCHMARK(BM_TrendAddAndRedraw_24h)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_PlainChartAddAndRedraw_24h)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ThinADay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryGrowthForADay)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
