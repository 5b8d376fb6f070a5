// One-register reads per second over socat pairs: our transaction engine,
// on a port opened as velt4630 opens it (its settings too), against a
// libmodbus master loop and mbpoll, same slave, same run; once against the
// simulated module and once against a libmodbus slave. A raw
// loop (write the request, read the seven reply bytes, no checks) gives
// each slave's own ceiling. The loops take turns in six rounds of a sixth
// of the reads each, every other round in reverse order, so that a change
// in the machine's load, or a loop's place in the round, falls on all of
// them alike. Then the same reads paced at 9600 8N1 through a relay that
// lets each byte through one character time (10 bits) after the one
// before, against the line-time limit of a one-register read.
//
//   bench_engine_throughput [reads]     (default 2000)

#include "ReadLoops.h"
#include "SlaveProcess.h"
#include "support/SocatPair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryFile>

#include <modbus.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>

using namespace velt;
using namespace velt::engine;

namespace {

const std::uint8_t kRequest[] = {0x01, 0x03, 0x00, 0x1E, 0x00, 0x01, 0xE4, 0x0C};


int openRaw(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return fd;
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// The slave's ceiling: nothing a master does costs less than this loop.
Figure rawLoop(const std::string& device, int reads)
{
    Figure f{"raw loop (floor)"};
    const int fd = openRaw(device);
    if (fd < 0) return f;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < reads; ++i) {
        if (::write(fd, kRequest, sizeof kRequest) != static_cast<ssize_t>(sizeof kRequest)) break;
        std::uint8_t buf[64];
        int got = 0;
        while (got < 7) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) break;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) got += static_cast<int>(n);
        }
        if (got == 7) ++f.done;
        else ++f.failed;
    }
    f.seconds = t.nsecsElapsed() / 1e9;
    ::close(fd);
    return f;
}


Figure libmodbusLoop(const std::string& device, int reads, int baud)
{
    modbus_t* ctx = modbus_new_rtu(device.c_str(), baud, 'N', 8, 1);
    if (ctx) modbus_set_response_timeout(ctx, 1, 0);
    return libmodbusLoop(ctx, reads, "libmodbus master");
}

// mbpoll reads each station of its address list once per poll; a list of
// the one station repeated gives back-to-back reads with no poll delay.
Figure mbpollRun(const std::string& device, int reads, int baud)
{
    Figure f{"mbpoll"};
    QString addresses = QStringLiteral("1");
    for (int i = 1; i < reads; ++i) addresses += QStringLiteral(",1");
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("mbpoll"), {"-m", "rtu", "-b", QString::number(baud), "-P", "none", "-0", "-r",
                                       QString::number(kRegister), "-c", "1", "-t", "4", "-o", "1", "-1", "-a",
                                       addresses, QString::fromStdString(device)});
    if (!p.waitForFinished(600000)) return f;
    f.seconds = t.nsecsElapsed() / 1e9;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // One "[30]: 	value" line per good read.
    f.done = static_cast<int>(out.count(QStringLiteral("[30]:")));
    f.failed = reads - f.done;
    return f;
}


// Between two socat pairs: each direction lets a byte through one character
// time after the one before it, as a line at that rate would.
class PacedRelay {
public:
    PacedRelay(const std::string& a, const std::string& b, int baud, int bitsPerChar)
        : fdA_(openRaw(a)), fdB_(openRaw(b)), charNs_(1'000'000'000LL * bitsPerChar / baud)
    {
        thread_ = std::thread([this] { run(); });
    }
    ~PacedRelay()
    {
        stop_ = true;
        thread_.join();
        ::close(fdA_);
        ::close(fdB_);
    }

private:
    struct Direction {
        int from;
        int to;
        std::deque<std::uint8_t> queue;
        long long nextNs = 0; // when the byte at the front has crossed the line
    };
    static long long nowNs()
    {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
    }
    void run()
    {
        Direction dirs[2] = {{fdA_, fdB_, {}, 0}, {fdB_, fdA_, {}, 0}};
        while (!stop_) {
            long long wait = 20'000'000;
            const long long now = nowNs();
            for (auto& d : dirs) {
                while (!d.queue.empty() && d.nextNs <= now) {
                    const std::uint8_t byte = d.queue.front();
                    d.queue.pop_front();
                    [[maybe_unused]] const auto n = ::write(d.to, &byte, 1);
                    d.nextNs += charNs_;
                }
                if (!d.queue.empty()) wait = std::min(wait, d.nextNs - now);
            }
            pollfd fds[2] = {{fdA_, POLLIN, 0}, {fdB_, POLLIN, 0}};
            const timespec ts{wait / 1'000'000'000LL, wait % 1'000'000'000LL};
            if (::ppoll(fds, 2, &ts, nullptr) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                std::uint8_t buf[256];
                const ssize_t n = ::read(dirs[i].from, buf, sizeof buf);
                if (n <= 0) continue;
                if (dirs[i].queue.empty()) dirs[i].nextNs = std::max(dirs[i].nextNs, nowNs()) + charNs_;
                dirs[i].queue.insert(dirs[i].queue.end(), buf, buf + n);
            }
        }
    }

    int fdA_;
    int fdB_;
    long long charNs_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void print(const std::vector<Figure>& figures, const Figure& yardstick)
{
    for (const auto& f : figures) {
        std::printf("  %-34s %6d ok %4d failed %5d sends %8.3f s %9.1f /s  %5.2fx %s\n", f.master.c_str(), f.done,
                    f.failed, f.sends ? f.sends : f.done + f.failed, f.seconds, f.perSecond(), yardstick.perSecond() > 0 ? f.perSecond() / yardstick.perSecond() : 0,
                    yardstick.master.c_str());
    }
}

struct SlaveKind {
    const char* name;
    QString program;
    QStringList unpaced; // arguments before the device
    QStringList paced;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const QString sim = QStringLiteral(VELT_SIM_EXE);
    const QString slave = QStringLiteral(VELT_SLAVE_EXE);
    const SlaveKind slaves[] = {
        // The simulated module ends a request when its length is in, or after
        // 3.5 characters of quiet at its rate. Paced, it is told 1200 bit/s so
        // that a relay held up by a busy machine (a gap of a few ms between
        // request bytes) is not taken for the end of a frame; it still
        // answers as soon as the request's 8 bytes are in.
        {"simulated module", sim, {"--baud", "115200", "--device"}, {"--baud", "1200", "--device"}},
        {"libmodbus slave", slave, {}, {}},
    };

    std::printf("Unpaced: %d one-register reads over a socat pair, 115200 8N1 set on both ends\n", reads);
    for (const auto& s : slaves) {
        velt::test::SocatPair pair;
        SlaveProcess proc(s.program, s.unpaced + QStringList{QString::fromStdString(pair.endB())});
        if (!pair.ok() || !proc.ready) {
            std::printf("%s: could not start\n", s.name);
            continue;
        }
        std::printf("against the %s\n", s.name);
        // The engine as the command opens the port (a 1,750 us silence at
        // this rate), and beside it with no silence, as the peers keep none.
        std::vector<Figure> figures{Figure{"raw loop (floor)"}, Figure{"libmodbus master"},
                                    Figure{"engine as velt4630 opens it"}, Figure{"engine, silence 0 (beside it)"}};
        const std::function<Figure(int)> loops[] = {
            [&](int n) { return rawLoop(pair.endA(), n); },
            [&](int n) { return libmodbusLoop(pair.endA(), n, 115200); },
            [&](int n) { return engineLoop(commandLine(pair.endA(), 115200), n, figures[2].master); },
            [&](int n) { return engineLoop(commandLine(pair.endA(), 115200), n, figures[3].master, 0); },
        };
        // Where a loop stands in a round moves its figure by several per
        // cent: every other round runs them in reverse.
        constexpr int kRounds = 6;
        for (int round = 0; round < kRounds; ++round) {
            const int part = reads / kRounds + (round < reads % kRounds ? 1 : 0);
            if (part == 0) continue;
            for (int i = 0; i < 4; ++i) {
                const int which = round % 2 == 0 ? i : 3 - i;
                figures[which] += loops[which](part);
            }
        }
        // One run: its start-up would count once per round.
        figures.insert(figures.begin() + 2, mbpollRun(pair.endA(), reads, 115200));
        print(figures, figures[1]);
    }

    const int pacedReads = std::max(1, reads / 10);
    // 8 + 7 bytes and two silences of 3.5 characters, 10 bits a character.
    const double limit = 9600.0 / ((8 + 7 + 2 * 3.5) * 10);
    std::printf("\nPaced at 9600 8N1 (each byte 1.042 ms on the line): %d reads; line-time limit %.1f /s\n",
                pacedReads, limit);
    for (const auto& s : slaves) {
        velt::test::SocatPair masterSide;
        velt::test::SocatPair slaveSide;
        SlaveProcess proc(s.program, s.paced + QStringList{QString::fromStdString(slaveSide.endB())});
        if (!masterSide.ok() || !slaveSide.ok() || !proc.ready) {
            std::printf("%s: could not start\n", s.name);
            continue;
        }
        PacedRelay relay(masterSide.endB(), slaveSide.endA(), 9600, 10);
        std::printf("against the %s\n", s.name);
        std::vector<Figure> figures;
        figures.push_back(engineLoop(commandLine(masterSide.endA(), 9600), pacedReads, "engine as velt4630 opens it"));
        figures.push_back(libmodbusLoop(masterSide.endA(), pacedReads, 9600));
        Figure line{"line-time limit"};
        line.done = pacedReads;
        line.seconds = pacedReads / limit;
        print(figures, line);
    }
    return 0;
}
