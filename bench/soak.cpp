// Soak: many read requests through the main window (offscreen) against the
// simulated module with a mix of faults, checking each reply against what
// the module says it sent (its --verbose frame log):
//   a good reply is logged once, whole, and fills its field;
//   a bad one (wrong CRC, noise in front) is taken and dropped: not logged,
//     field blank;
//   an exception reply is logged with its exception line, field blank;
//   no reply: nothing happens within 700 ms.
// Several windows, each with its own module, run side by side so that the
// tool's own timing (quiet gap, 300 ms settle) is kept and the wall time
// stays reasonable. Prints the counts and the resident memory as it goes,
// with the lines the monitors hold: the log is kept by design (up to its
// bound), so a run may press CLR every N requests of a window to show the
// rest flat.
// Run: build with -DVELT_BENCH=ON, then
//   build/bench/bench_soak [requests=10000] [windows=16] [clear-every=0]

#include "BenchStart.h"
#include "protocol/FrameCodec.h"
#include "support/SimWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace velt;
using namespace velt::test;

namespace {

constexpr int kNoReplyWaitMs = 700;
constexpr int kReplyLimitMs = 3000;

struct Read {
    const char* button;
    const char* field;
};

const Read kReads[] = {
    {"Command20", "fhGPRSaddr"}, {"Command29", "random_ID"},    {"Command37", "device_Temp"},
    {"Command9", "Conversion_data"}, {"Command19", "baocuntime"}, {"Command36", "listnum"},
    {"Command33", "readtime"},
};

QStringList faultOptions(int seed)
{
    return {QStringLiteral("--baud"),  QStringLiteral("115200"),
            QStringLiteral("--seed"),  QString::number(seed),
            QStringLiteral("--verbose"),
            QStringLiteral("--fault"), QStringLiteral("crc,p=0.04"),
            QStringLiteral("--fault"), QStringLiteral("split:200,every=10"),
            QStringLiteral("--fault"), QStringLiteral("silent,p=0.02"),
            QStringLiteral("--fault"), QStringLiteral("noise:3,p=0.04"),
            QStringLiteral("--fault"), QStringLiteral("exception:2,every=25"),
            QStringLiteral("--fault"), QStringLiteral("exception:6,p=0.01")};
}

long rssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// What the module did with one request, from its frame log.
struct LogEntry {
    bool complete = false; // the request and what came of it are there
    bool replied = false;
    int bursts = 0;
    protocol::Bytes reply;
};

// "RX <hex>", then "   no reply (fault)", "   ignored" or one "TX [+Nms ]<hex>" a burst.
LogEntry parseEntry(const QString& log)
{
    LogEntry e;
    bool sawRequest = false;
    // Only whole lines: the last piece may still be on its way.
    const QStringList lines = log.left(log.lastIndexOf(QLatin1Char('\n')) + 1).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QStringLiteral("RX "))) {
            sawRequest = true;
        } else if (sawRequest && (line == QStringLiteral("no reply (fault)") || line == QStringLiteral("ignored"))) {
            e.complete = true;
        } else if (sawRequest && line.startsWith(QStringLiteral("TX "))) {
            QString hex = line.mid(3);
            if (hex.startsWith(QLatin1Char('+'))) hex = hex.section(QLatin1Char(' '), 1);
            const auto bytes = protocol::HexToBytes(hex.toStdString(), " ");
            if (bytes) e.reply.insert(e.reply.end(), bytes->begin(), bytes->end());
            e.replied = e.complete = true;
            ++e.bursts;
        }
    }
    return e;
}

enum class Expected { Good, Bad, Exception, None };

Expected classify(const LogEntry& e)
{
    if (!e.replied) return Expected::None;
    if (e.reply.size() < 2 || !protocol::CheckFrame(e.reply, static_cast<int>(e.reply.size()))) return Expected::Bad;
    return (e.reply[1] & 0x80) ? Expected::Exception : Expected::Good;
}

struct Counts {
    long sent = 0, decoded = 0, dropped = 0, exceptions = 0, noReply = 0;
    long splitDecoded = 0, mismatches = 0;
};

class Lane {
public:
    Lane(int index, int clearEvery) : sim_(faultOptions(4630 + index)), clearEvery_(clearEvery) {}
    bool start()
    {
        if (!sim_.ready() || !sim_.openPort(QStringLiteral("115200"))) return false;
        sim_.window().show();
        return true;
    }
    bool busy() const { return busy_; }
    int monitorLines() const { return sim_.monitorLineCount(); }

    void press()
    {
        if (clearEvery_ > 0 && next_ > 0 && next_ % static_cast<std::size_t>(clearEvery_) == 0)
            sim_.window().button("Command23")->click();
        read_ = &kReads[next_++ % std::size(kReads)];
        log_.clear();
        from_ = sim_.monitorLineCount();
        sim_.window().pipeline().RxFrame.clear();
        since_.start();
        sim_.window().button(read_->button)->click();
        busy_ = true;
    }

    // True once this request is settled and counted.
    bool poll(Counts& c)
    {
        log_ += sim_.sim().errors();
        const LogEntry entry = parseEntry(log_);
        const bool handled = !sim_.window().pipeline().RxFrame.empty();
        const qint64 ms = since_.elapsed();
        if (!entry.complete) {
            if (ms < kReplyLimitMs) return false;
            return finish(c, entry, "the module did not log the request");
        }
        if (!entry.replied) return ms >= kNoReplyWaitMs || handled ? finish(c, entry, nullptr) : false;
        return handled || ms >= kReplyLimitMs ? finish(c, entry, nullptr) : false;
    }

private:
    bool finish(Counts& c, const LogEntry& entry, const char* problem)
    {
        busy_ = false;
        ++c.sent;
        const protocol::Bytes& rx = sim_.window().pipeline().RxFrame;
        const bool handled = !rx.empty();
        const QString field = sim_.shown(read_->field);
        const QStringList received = sim_.receivedSince(from_);
        const QStringList lines = sim_.monitorLines(from_);
        const bool exceptionLine = !lines.isEmpty() && lines.last().startsWith(QStringLiteral("异常响应"));
        const QString replyHex = QString::fromStdString(protocol::BytesToHex(entry.reply));
        const bool blank = field == QStringLiteral(" ");

        bool ok = problem == nullptr;
        switch (classify(entry)) {
        case Expected::Good:
            ok = ok && handled && rx == entry.reply && received == QStringList{replyHex} && !exceptionLine && !blank;
            if (ok) ++c.decoded;
            if (ok && entry.bursts > 1) ++c.splitDecoded;
            break;
        case Expected::Bad:
            ok = ok && handled && rx == entry.reply && received.isEmpty() && blank;
            if (ok) ++c.dropped;
            break;
        case Expected::Exception:
            ok = ok && handled && received == QStringList{replyHex} && exceptionLine && blank;
            if (ok) ++c.exceptions;
            break;
        case Expected::None:
            ok = ok && !handled && received.isEmpty() && blank;
            if (ok) ++c.noReply;
            break;
        }
        if (!ok && ++c.mismatches <= 10) {
            std::fprintf(stderr, "mismatch on %s: %s module sent [%s], pipeline took [%s], field \"%s\", monitor:\n  %s\n",
                         read_->button, problem ? problem : "", replyHex.toUtf8().constData(),
                         protocol::BytesToHex(rx).c_str(), field.toUtf8().constData(),
                         lines.join(QStringLiteral("\n  ")).toUtf8().constData());
        }
        return true;
    }

    SimWindow sim_;
    int clearEvery_;
    const Read* read_ = nullptr;
    std::size_t next_ = 0;
    QString log_;
    QElapsedTimer since_;
    int from_ = 0;
    bool busy_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    bench::preferOffscreen();
    QApplication app(argc, argv);
    const long total = bench::countArg(argc, argv, 1, 10000, 1);
    const auto windows = static_cast<int>(bench::countArg(argc, argv, 2, 16, 1));
    const auto clearEvery = static_cast<int>(bench::countArg(argc, argv, 3, 0, 0));

    std::vector<std::unique_ptr<Lane>> lanes;
    for (int i = 0; i < windows; ++i) {
        lanes.push_back(std::make_unique<Lane>(i, clearEvery));
        if (!lanes.back()->start()) {
            std::fprintf(stderr, "window %d: the simulated module or its port did not start\n", i);
            return 1;
        }
    }
    std::printf("soak: %ld requests through %d windows, each with its own simulated module\n", total, windows);
    std::printf("faults: crc p=0.04, split:200 every 10th, silent p=0.02, noise:3 p=0.04, exception:2 every 25th, "
                "exception:6 p=0.01\n");
    if (clearEvery > 0) std::printf("CLR pressed every %d requests of a window\n", clearEvery);
    std::printf("RSS at start: %ld kB\n", rssKb());

    // Every window's 50 ms poll wakes the loop; this only guards an idle one.
    QTimer heartbeat;
    heartbeat.start(20);
    QElapsedTimer wall;
    wall.start();
    Counts c;
    long pressed = 0;
    long nextReport = std::min(1000L, total);
    while (c.sent < total) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        for (auto& lane : lanes) {
            if (lane->busy() && lane->poll(c) && c.sent >= nextReport) {
                long lines = 0;
                for (const auto& l : lanes) lines += l->monitorLines();
                std::printf("after %5ld requests: RSS %ld kB, monitors hold %ld lines, %.0f s\n", c.sent, rssKb(),
                            lines, static_cast<double>(wall.elapsed()) / 1000);
                std::fflush(stdout);
                nextReport = std::min(nextReport + 1000, total);
            }
            if (!lane->busy() && pressed < total) {
                lane->press();
                ++pressed;
            }
        }
    }

    std::printf("requests sent        %ld\n", c.sent);
    std::printf("replies decoded      %ld (of them split in two bursts: %ld)\n", c.decoded, c.splitDecoded);
    std::printf("replies dropped      %ld (bad CRC or noise in front)\n", c.dropped);
    std::printf("exceptions logged    %ld\n", c.exceptions);
    std::printf("no reply             %ld\n", c.noReply);
    std::printf("not as the rules say %ld\n", c.mismatches);
    std::printf("wall time            %.0f s\n", static_cast<double>(wall.elapsed()) / 1000);
    return c.mismatches == 0 ? 0 : 2;
}
