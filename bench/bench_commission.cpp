// The commissioning batch per module at 9600 bit/s against the simulated
// module pacing its replies (velt4630-sim --control --pace): the time from
// the module's first answer to its row committed in an SQLite record,
// against the line time of the frames of that module's exchange (requests
// and replies, 11 bits a byte, and a 3.5-character silence before each).
// A pseudo-terminal carries the requests at once; only the replies are
// paced. So what the tool adds is the time less the replies' line time, and
// on a real line a module takes about the whole line time plus that.
//   bench_commission [modules]   (5 by default)

#include "BenchStart.h"
#include "commission/BatchStation.h"
#include "record/SqlRecord.h"
#include "support/EngineEnd.h"
#include "support/SimProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace velt;

namespace {

constexpr double kBaud = 9600;
constexpr double kBitsPerByte = 11; // start, 8 data, parity or second stop, stop: the worst case

// Line seconds of a frame: its bytes and the silence that must come before it.
double lineSeconds(std::size_t bytes) { return (double(bytes) + 3.5) * kBitsPerByte / kBaud; }

// Every setting a commissioning profile would hold, changed on all channels.
const char* kProfile = R"({"format": "velt4630-profile", "version": 1,
  "module": {"record-interval": 10},
  "channels": {
    "CH1": {"input-type": "K", "upper-limit": 500, "lower-limit": -10, "offset": 1, "error-output": -100, "rate": "16"},
    "CH2": {"input-type": "K", "upper-limit": 510, "lower-limit": -11, "offset": 1, "error-output": -100, "rate": "16"},
    "CH3": {"input-type": "K", "upper-limit": 520, "lower-limit": -12, "offset": 1, "error-output": -100, "rate": "16"},
    "CH4": {"input-type": "K", "upper-limit": 530, "lower-limit": -13, "offset": 1, "error-output": -100, "rate": "16"},
    "CH5": {"input-type": "K", "upper-limit": 540, "lower-limit": -14, "offset": 1, "error-output": -100, "rate": "16"},
    "CH6": {"input-type": "K", "upper-limit": 550, "lower-limit": -15, "offset": 1, "error-output": -100, "rate": "16"},
    "CH7": {"input-type": "K", "upper-limit": 560, "lower-limit": -16, "offset": 1, "error-output": -100, "rate": "16"},
    "CH8": {"input-type": "K", "upper-limit": 570, "lower-limit": -17, "offset": 1, "error-output": -100, "rate": "16"}}})";

// The line stays where it is: this profile moves nothing.
struct FixedLine : commission::LineControl {
    void moveTo(const protocol::LineSettings&, Done done) override { done(Unexpected(std::string("the benchmark's line does not move"))); }
};

struct ModuleFigure {
    int written = 0;
    int frames = 0;
    double lineSeconds = 0;  // requests and replies
    double replySeconds = 0; // the paced part
    double wallSeconds = 0;
    double noticedSeconds = 0; // from its arrival to the poll that found it answered
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long modules = bench::countArg(argc, argv, 1, 5, 1);

    test::SimProcess sim({"--control", "--pace", "--baud", "9600"});
    if (!sim.ready()) {
        std::fprintf(stderr, "bench_commission: the simulator did not start\n");
        return 1;
    }
    test::EngineEnd end(sim.path().toStdString());
    if (end.openCode != 0) {
        std::fprintf(stderr, "bench_commission: the port did not open (%d)\n", end.openCode);
        return 1;
    }
    QTemporaryDir dir;
    auto target = record::parseRecordTarget(dir.filePath(QStringLiteral("record.sqlite")).toStdString());
    auto store = record::SqlRecord::open(*target);
    if (!store) {
        std::fprintf(stderr, "bench_commission: %s\n", store.error().c_str());
        return 1;
    }

    commission::BatchOptions options;
    const auto parsed = profile::parseProfile(kProfile);
    options.profile = *parsed;
    options.profileName = "bench.json";
    options.profileText = kProfile;
    options.port = sim.path().toStdString();
    options.count = static_cast<int>(modules);
    options.pollMs = 100;
    FixedLine line;
    commission::BatchStation batch(*end.engine, end.clock, **store, line, options);

    std::vector<ModuleFigure> figures;
    bool inHand = false;
    QElapsedTimer sinceAnswer;
    QElapsedTimer sinceArrival;
    const auto frame = [&](const protocol::Bytes& bytes, bool reply) {
        if (!inHand) return;
        ++figures.back().frames;
        figures.back().lineSeconds += lineSeconds(bytes.size());
        if (reply) figures.back().replySeconds += lineSeconds(bytes.size());
    };
    const auto sent = end.engine->FrameSent.subscribe([&](const protocol::Bytes& b) { frame(b, false); });
    const auto received = end.engine->ReplyReceived.subscribe([&](const protocol::Bytes& b) { frame(b, true); });
    int next = 1;
    const auto status = batch.StatusChanged.subscribe([&](const commission::Status& s) {
        if (s.phase == commission::Phase::WaitingForModule && next <= modules && !sinceArrival.isValid()) {
            // The next module is put on a while after the batch began to wait, at
            // a different moment of its polls each time.
            QTimer::singleShot(250 + 37 * next, [&] {
                sim.control(QStringLiteral("arrive %1").arg(1000 + next));
                sinceArrival.start();
            });
            return;
        }
        if (s.phase != commission::Phase::Reading) return;
        // The poll that found it has just been answered.
        sinceAnswer.start();
        figures.emplace_back();
        figures.back().noticedSeconds = double(sinceArrival.nsecsElapsed()) / 1e9;
        sinceArrival.invalidate();
        inHand = true;
    });
    const auto rows = batch.RowFinished.subscribe([&](const record::ModuleRow& row) {
        // Called once the row is committed.
        figures.back().wallSeconds = double(sinceAnswer.nsecsElapsed()) / 1e9;
        figures.back().written = row.written;
        inHand = false;
        if (row.result != record::ModuleResult::Verified)
            std::fprintf(stderr, "bench_commission: module %d: %s\n", next, row.detail.c_str());
        sim.control(QStringLiteral("leave"));
        ++next;
    });
    QEventLoop loop;
    const auto ended = batch.Ended.subscribe([&](const commission::Summary&) { loop.quit(); });
    sim.control(QStringLiteral("leave")); // the bench starts empty
    batch.start();
    QTimer::singleShot(10 * 60 * 1000, &loop, &QEventLoop::quit); // against a hang only
    loop.exec();

    std::printf("Per module at 9600 bit/s (simulated module pacing its replies), %zu modules\n", figures.size());
    std::printf("%-7s %8s %7s %10s %10s %13s %12s %11s\n", "module", "written", "frames", "line s", "replies s",
                "answer-row s", "tool adds s", "noticed s");
    double worst = -1;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const ModuleFigure& f = figures[i];
        const double adds = f.wallSeconds - f.replySeconds;
        worst = std::max(worst, adds);
        std::printf("%-7zu %8d %7d %10.3f %10.3f %13.3f %12.3f %11.3f\n", i + 1, f.written, f.frames, f.lineSeconds,
                    f.replySeconds, f.wallSeconds, adds, f.noticedSeconds);
    }
    std::printf("line s: requests and replies at 9600 bit/s with their silences (a real line); replies s: the part\n"
                "paced here. Most the tool added: %.3f s (target: at most 0.5 s)\n"
                "noticed s: from the module put on to the poll that found it answered; one poll's line time is %.3f s\n",
                worst, lineSeconds(8) + lineSeconds(7));
    return batch.summary().done == static_cast<int>(modules) ? 0 : 1;
}
