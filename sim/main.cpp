// velt4630-sim: a simulated VELT4630 on a pseudo-terminal or behind a
// simulated Ethernet gateway (see --help).

#include "base/QtClock.h"
#include "sim/BenchControl.h"
#include "sim/CalibratorServer.h"
#include "sim/LineEndpoint.h"
#include "sim/ModuleModel.h"
#include "sim/NetworkServer.h"
#include "sim/SimCalibrator.h"
#include "sim/SimOptions.h"
#include "sim/SimSession.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <optional>
#include <cstdio>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

using namespace velt;
using namespace velt::sim;

namespace {

// Self-pipe for shutdown: onSignal writes one byte to signalPipe[1], and stopNotifier watches
// signalPipe[0], so the quit itself runs inside the Qt event loop and not inside the signal
// handler.
int signalPipe[2] = {-1, -1};

// Does nothing but write to the pipe. write() may be called from a signal handler and Qt calls may
// not. The byte's value is never read; only its arrival matters.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

void endWithParent()
{
#ifdef __linux__
    // A child of the tool should not outlive it, even when the tool crashes.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died between getppid() and prctl(), the death signal would never come. A
    // changed parent id shows that, so the process signals itself at once.
    if (::getppid() != parent) ::raise(SIGTERM);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    endWithParent();
    std::vector<std::string> args(argv + 1, argv + argc);
    // --version counts only when it is the sole argument; with anything else it goes to
    // ParseSimOptions like any other word.
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("velt4630-sim %s\n", VELT_VERSION);
        return 0;
    }
    const ParsedOptions parsed = ParseSimOptions(args);
    if (!parsed.options) {
        std::fprintf(stderr, "velt4630-sim: %s\n(see --help)\n", parsed.error.c_str());
        // Exit code 2 means bad options; the later failures (listen, open, link, pipe) exit with
        // 1.
        return 2;
    }
    const SimOptions& o = *parsed.options;
    if (o.help) {
        std::fputs(SimUsage().c_str(), stdout);
        return 0;
    }

    // The application object is built only after --version and --help have returned, so those two
    // never touch Qt.
    QCoreApplication app(argc, argv);
    // The pipe has to exist before the handlers are installed, because onSignal writes to
    // signalPipe[1] unchecked.
    if (::pipe(signalPipe) != 0) return 1;
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    QSocketNotifier stopNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [&] { app.quit(); });

    QtClock clock;
    std::vector<ModuleModel> modules; // the session keeps a view: no growth after this
    // Reserving keeps the emplace_back calls below from reallocating, which would leave the
    // session's view of the modules dangling.
    modules.reserve(o.addresses.size());
    for (const auto& config : StationConfigs(o)) modules.emplace_back(config, clock.localNow());
    for (auto& module : modules) {
        // Every station gets the same sensor states and channel errors from the options.
        for (const auto& [ch, state] : o.sensors) module.setSensor(ch, state);
        for (const auto& [ch, error] : o.channelErrors) module.setChannelError(ch, error);
    }
    SimSession::Log log;
    // An empty log function means no frame logging; without --verbose it stays empty.
    if (o.verbose) log = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };

    // Its every command is logged, so that a test can tell what it was left doing.
    SimCalibrator calibrator(modules, [](const std::string& text) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    });
    std::optional<CalibratorServer> calibratorServer;
    std::optional<CalibratorPty> calibratorPty;
    // The TCP server and the pseudo-terminal both drive the one shared SimCalibrator. A failure to
    // listen or open exits before any ready line is printed.
    if (o.calibrator) {
        calibratorServer.emplace(calibrator);
        if (const auto listening = calibratorServer->listen(*o.calibrator); !listening) {
            std::fprintf(stderr, "velt4630-sim: %s\n", listening.error().c_str());
            return 1;
        }
    }
    if (o.calibratorPty) {
        calibratorPty.emplace(calibrator);
        if (const auto opened = calibratorPty->open(); !opened) {
            std::fprintf(stderr, "velt4630-sim: %s\n", opened.error().c_str());
            return 1;
        }
    }
    // Said after the line's own ready line.
    const auto sayCalibratorReady = [&] {
        if (calibratorServer) std::printf("%s\n", calibratorServer->readyLine().c_str());
        if (calibratorPty) std::printf("%s\n", calibratorPty->readyLine().c_str());
        std::fflush(stdout);
    };

    // Network mode never opens a line and never returns past here: no SimSession, BenchControl or
    // --control handling is set up in this mode.
    if (o.network) {
        NetworkServer server(modules, clock, o.session, log);
        if (const auto listening = server.listen(*o.network); !listening) {
            std::fprintf(stderr, "velt4630-sim: %s\n", listening.error().c_str());
            return 1;
        }
        std::printf("%s\n", server.readyLine().c_str());
        sayCalibratorReady();
        return app.exec();
    }

    // With no device given, a pseudo-terminal is opened; otherwise the named device at the
    // session's baud rate.
    auto opened = o.device.empty() ? LineEndpoint::openPty() : LineEndpoint::openDevice(o.device, o.session.baud);
    if (opened && !o.link.empty()) {
        // A failed link replaces the opened line with its error, so the single check below reports
        // either failure.
        if (auto linked = (*opened)->link(o.link); !linked) opened = Unexpected(linked.error());
    }
    if (!opened) {
        std::fprintf(stderr, "velt4630-sim: %s\n", opened.error().c_str());
        return 1;
    }
    // The lambdas below capture this pointer by reference, so it must live until app.exec()
    // returns.
    const std::unique_ptr<LineEndpoint> line = std::move(*opened);

    SimSession session(modules, clock, o.session, [&](std::span<const std::uint8_t> bytes) { line->write(bytes); });
    BenchControl bench(modules, StationConfigs(o));
    if (o.strictLine || o.control) {
        session.setLineCheck([&](const ModuleModel& module) -> std::optional<std::string> {
            // A module the bench reports absent fails the check whether or not --strict-line is
            // set. The master's serial settings are compared only under --strict-line.
            if (auto away = BenchControl::absence(bench.present())) return away;
            if (!o.strictLine) return std::nullopt;
            const auto master = line->masterSettings();
            if (!master) return "the line's settings cannot be read";
            return lineMismatch(*master, module);
        });
    }
    session.setLog(log);

    // --control: a command a line on stdin, its acknowledgement on stdout
    // (and in the frame log, so that the log tells which module answered).
    std::optional<QSocketNotifier> controlNotifier;
    // Holds bytes from stdin that do not yet end in a newline; a command can arrive split across
    // several reads.
    std::string controlText;
    if (o.control) {
        controlNotifier.emplace(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&*controlNotifier, &QSocketNotifier::activated, &app, [&] {
            char buf[256];
            const auto n = ::read(STDIN_FILENO, buf, sizeof buf);
            // On end of input or a read error the notifier is turned off so it stops firing; the
            // simulator keeps serving the line.
            if (n <= 0) return controlNotifier->setEnabled(false);
            controlText.append(buf, static_cast<std::size_t>(n));
            // Each complete line is handled and erased; any partial tail stays for the next read.
            for (auto eol = controlText.find('\n'); eol != std::string::npos; eol = controlText.find('\n')) {
                const std::string ack = bench.command(controlText.substr(0, eol), clock.localNow(), session.nowMs());
                controlText.erase(0, eol + 1);
                if (log) log("-- " + ack);
                std::printf("%s\n", ack.c_str());
                std::fflush(stdout);
            }
        });
    }

    QSocketNotifier lineNotifier(line->fd(), QSocketNotifier::Read);
    std::vector<std::uint8_t> received;
    QObject::connect(&lineNotifier, &QSocketNotifier::activated, &app, [&] {
        // Cleared first, so only this read's bytes go to the session.
        received.clear();
        const bool alive = line->readAvailable(received);
        if (!received.empty()) session.receive(received);
        // Bytes read before the close are still passed on; then the process ends with exit code 1.
        if (!alive) {
            lineNotifier.setEnabled(false);
            std::fprintf(stderr, "velt4630-sim: the line %s closed\n", line->path().c_str());
            app.exit(1);
        }
    });

    // The ready line is printed last, once the line is open and being watched, so whoever waits
    // for it can start talking at once.
    std::printf("PTY %s\n", line->path().c_str());
    sayCalibratorReady();
    return app.exec();
}
