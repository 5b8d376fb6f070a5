// From a click on a read button to its field showing the module's value,
// over a pseudo-terminal against the simulated module at 9600 bit/s with
// paced replies. Most of it is the schedule the tool keeps on purpose: the
// port object waits for a quiet gap of more than 100 ms (seen at its 50 ms
// poll, so 100-150 ms), then Timer1 lets the reply settle 300 ms. The
// first bytes are seen at the next poll after they arrive, up to 50 ms on.
// Run: build with -DVELT_BENCH=ON, then build/bench/bench_read_latency [samples]

#include "BenchStart.h"
#include "support/SimWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace velt;
using namespace velt::test;

namespace {

struct Read {
    const char* button;
    const char* field;
};

// Short replies (one register) and the longest one (the clock, seven).
const Read kReads[] = {
    {"Command20", "fhGPRSaddr"}, {"Command29", "random_ID"}, {"Command37", "device_Temp"},
    {"Command9", "Conversion_data"}, {"Command33", "readtime"},
};

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[i];
}

} // namespace

int main(int argc, char** argv)
{
    bench::preferOffscreen();
    QApplication app(argc, argv);
    const auto samples = static_cast<int>(bench::countArg(argc, argv, 1, 50, 1));

    SimWindow sim({QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--pace")});
    if (!sim.ready() || !sim.openPort(QStringLiteral("9600"))) {
        std::fprintf(stderr, "the simulated module or its port did not start\n");
        return 1;
    }
    sim.window().show();
    sim.enter("CHx", QStringLiteral("#0"));

    std::vector<double> all;
    std::map<std::string, std::vector<double>> byButton;
    for (int i = 0; i < samples; ++i) {
        const Read& r = kReads[static_cast<std::size_t>(i) % std::size(kReads)];
        auto* field = sim.window().findChild<QLineEdit*>(QString::fromUtf8(r.field));
        // An operator's click lands anywhere in the port's 50 ms poll
        // cycle; a click straight after the last reply would always land
        // at the same place in it.
        runEventsUntil([] { return false; }, QRandomGenerator::global()->bounded(50, 150));
        QElapsedTimer t;
        double filledMs = -1;
        // The button blanks the field first; the reply is the next text.
        const auto watch = QObject::connect(field, &QLineEdit::textChanged, [&](const QString& text) {
            if (filledMs < 0 && text != QStringLiteral(" ")) filledMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        });
        t.start();
        const bool handled = sim.press(r.button);
        QObject::disconnect(watch);
        if (!handled || filledMs < 0) {
            std::fprintf(stderr, "%s: no value\n", r.button);
            return 1;
        }
        all.push_back(filledMs);
        byButton[r.button].push_back(filledMs);
    }

    // 8 request bytes and a 7-byte reply at 11 bits a character.
    const double wireMs = (8 + 7) * 11 * 1000.0 / 9600;
    const double median = percentile(all, 0.5);
    std::printf("click to filled field, %d reads at 9600 bit/s (paced)\n", samples);
    std::printf("  min %.1f ms  median %.1f ms  p90 %.1f ms  max %.1f ms\n", percentile(all, 0), median,
                percentile(all, 0.9), percentile(all, 1));
    for (const auto& [button, v] : byButton)
        std::printf("  %-10s median %.1f ms (%zu reads)\n", button.c_str(), percentile(v, 0.5), v.size());
    std::printf("schedule: quiet gap 100-150 ms + settle 300 ms = 400-450 ms; on the wire ~%.0f ms for a one-register read\n",
                wireMs);
    std::printf("median above the schedule: %+.1f ms over its upper end (450), %+.1f ms over its lower end (400)\n",
                median - 450, median - 400);
    return 0;
}
