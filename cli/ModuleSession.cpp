/*
 * Holds the serial library, port, line relay and transaction engine for one module, and turns
 * engine outcomes into command failures with exit codes. open checks the port name, makes sure a
 * Qt event loop exists, maps and opens the port. The engine talks through the relay, so moveTo can
 * reopen the port at other line settings under the same engine while a profile write goes on.
 * heardFrom_ records whether the module ever answered, which decides how a timeout is worded. read
 * walks a SettingsReader block by block, and writeProfile runs a ProfileWriteJob in a local event
 * loop; both stop early when an InterruptionGuard has noted a signal.
 */
#include "cli/ModuleSession.h"

#include "cli/Interruption.h"
#include "cli/LineFollow.h"
#include "cli/Output.h"
#include "cli/PortOpening.h"
#include "cli/SettingChoice.h"
#include "commission/BatchStation.h"
#include "engine/QtEventLoopRun.h"
#include "protocol/ModbusException.h"
#include "protocol/NetworkLine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTimer>

#include <algorithm>

namespace velt::cli {
namespace {

// "exception 0B (target device failed to respond)": said as the gateway's word.
std::string gatewayWord(std::uint8_t code)
{
    std::string name = protocol::exceptionEnglishName(code);
    // Only a leading "gateway " is removed, so the name reads as what the gateway saw.
    if (name.starts_with("gateway ")) name.erase(0, std::string_view("gateway ").size());
    return "exception " + protocol::Hex2(code) + " (" + name + ")";
}

// The module's own exception; a gateway's "no module behind me" is no answer.
bool moduleRefused(const engine::Failure& failure)
{
    // Gateway "no one behind me" codes are left out so that they count as no reply and not as a
    // refusal.
    return failure.kind == engine::ErrorKind::Exception && !protocol::gatewayFoundNoOne(failure.exceptionCode);
}

CommandFailure interruptedReading(int signal)
{
    return {interruptedExitCode(signal), std::string("interrupted by ") + signalName(signal) + " while reading"};
}

// Silence from the first request on: no module at these settings, rather
// than one that stopped answering. A Modbus TCP gateway's own silence is
// not the bus's.
bool silentLine(const engine::Failure& failure, bool heardFrom, const std::string& device)
{
    // This applies only to a timeout with no dropped replies, before any answer was ever heard.
    if (heardFrom || failure.kind != engine::ErrorKind::Timeout || failure.dropped.total() != 0) return false;
    const auto line = protocol::net::parseNetworkLine(device);
    // A device that parses as no network line, or RTU over TCP, is a bus that was silent; other
    // network framings are not.
    return !line || line->framing == protocol::net::Framing::RtuOverTcp;
}

// "no module answered at 9600 8N1 station 9 on COM3 (timeout, 3 tries of 1000 ms); ..."
std::string nobodyAnswered(const LineOptions& at, const engine::Settings& settings)
{
    const int parity = at.parity == "odd" ? 1 : at.parity == "even" ? 2 : 0;
    const std::string line = commission::lineText({at.baud, parity, at.stopBits, at.address});
    // One try plus the retries: retries 2 and 1000 ms give "3 tries of 1000 ms".
    const int tries = settings.retries + 1;
    return "no module answered at " + line + " station " + std::to_string(at.address) + " on " + at.port + " (timeout, "
        + std::to_string(tries) + (tries == 1 ? " try" : " tries") + " of " + std::to_string(settings.timeoutMs)
        + " ms); `velt4630 scan --port " + at.port + " --bauds all` finds modules at other settings";
}

} // namespace

void ensureEventLoop()
{
    if (QCoreApplication::instance()) return;
    // The statics outlive the call, since the application keeps referring to argc and argv; a
    // second call returns at once because an instance exists.
    static int argc = 1;
    static char name[] = "velt4630";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

CommandFailure openFailure(const serial::QtSerialLibrary& library, const std::string& port, int number, int code, int baud)
{
    // Collects the library's last error for that port number and leaves the message and exit code
    // to describeOpenFailure.
    serial::OpenFailure f;
    f.port = number;
    f.device = library.portMap().devicePath(number);
    f.openCode = code;
    f.baud = baud;
    f.reason = library.lastError(number);
    f.permissionDenied = library.lastErrorIsPermission(number);
    f.holder = library.lastErrorHolder(number);
    return describeOpenFailure(port, f);
}

engine::Settings engineSettingsFor(const LineOptions& line, std::uint32_t silenceMicros)
{
    engine::Settings s;
    // A timeout of 0 or less falls back to 1000 ms, and negative retries fall back to 2; 0 retries
    // is kept.
    s.timeoutMs = line.timeoutMs > 0 ? line.timeoutMs : 1000;
    s.retries = line.retries >= 0 ? line.retries : 2;
    s.silenceMicros = silenceMicros;
    return s;
}

engine::Parity parityOf(const std::string& parity)
{
    // Any other word gives no parity.
    return parity == "odd" ? engine::Parity::Odd : parity == "even" ? engine::Parity::Even : engine::Parity::None;
}

ModuleSession::ModuleSession(const LineOptions& connection, serial::PortMap map)
    : library_(std::move(map)), port_(library_, clock_), address_(static_cast<std::uint8_t>(connection.address)),
      portName_(connection.port), connection_(connection)
{
}

ModuleSession::~ModuleSession()
{
    // The engine goes first, since it was built on clock_ and relay_; the relay drops its arrival
    // subscription before the port closes.
    engine_.reset();
    relay_.detach();
    port_.close();
}

Result<std::unique_ptr<ModuleSession>, CommandFailure> ModuleSession::open(const LineOptions& c)
{
    // Both the port name and a network address are checked before the event loop or the settings
    // are touched.
    if (c.port.empty()) return Unexpected(noPortGiven());
    if (auto line = checkNetworkLine(c.port); !line) return Unexpected(line.error());
    ensureEventLoop();
    QSettings settings(QString::fromLatin1(kWindowSettingsName));
    serial::PortMap map = serial::PortMap::forPorts({c.port}, settings);
    const auto number = portNumberFor(c.port, map);
    std::unique_ptr<ModuleSession> session(new ModuleSession(c, map));
    // The port number is set before openPort, which opens by that number.
    session->portNumber_ = *number;
    if (auto opened = session->openPort(c); !opened) return Unexpected(opened.error());
    return session;
}

Result<void, CommandFailure> ModuleSession::openPort(const LineOptions& c)
{
    const int code = port_.open(portNumber_, c.baud, parityOf(c.parity), c.stopBits);
    if (code != 0) return Unexpected(openFailure(library_, c.port, portNumber_, code, c.baud));
    relay_.attach(port_.line());
    // On a reopen the existing engine is kept, so work in flight carries on, and only its silence
    // time changes for the new rate.
    if (engine_) engine_->settings().silenceMicros = port_.silenceMicros();
    else engine_ = std::make_unique<engine::TransactionEngine>(clock_, relay_, engineSettingsFor(c, port_.silenceMicros()));
    return {};
}

Result<void, CommandFailure> ModuleSession::moveTo(const LineOptions& at)
{
    // Only rate, parity or stop bits need a reopen; a new station address alone changes address_.
    // If the reopen fails, connection_ and address_ keep their old values.
    const bool sameLine = at.baud == connection_.baud && at.parity == connection_.parity && at.stopBits == connection_.stopBits;
    if (!sameLine) {
        relay_.detach();
        port_.close();
        if (auto opened = openPort(at); !opened) return opened;
    }
    connection_ = at;
    address_ = static_cast<std::uint8_t>(at.address);
    return {};
}

engine::Outcome ModuleSession::transact(engine::Request request)
{
    engine::Outcome outcome = engine::runOnEventLoop(*engine_, std::move(request));
    noteAnswer(outcome);
    return outcome;
}

void ModuleSession::noteAnswer(const engine::Outcome& outcome)
{
    // Once true it stays true; a success or the module's own exception counts, a gateway's "no
    // one" does not.
    heardFrom_ = heardFrom_ || outcome.ok() || moduleRefused(*outcome.failure);
}

CommandFailure ModuleSession::failureOf(const engine::Outcome& outcome, const std::string& what) const
{
    const std::string station = "station " + std::to_string(address_) + " on " + portName_;
    // No failure gives Ok with an empty message. The checks then run in order: gateway "no one" is
    // NoReply, any other exception is Exception, and the rest is NoReply with the engine's
    // description.
    if (!outcome.failure) return {ExitCode::Ok, ""};
    const engine::Failure& failure = *outcome.failure;
    // A gateway that found no module behind it: no module there, as on a serial line.
    if (failure.kind == engine::ErrorKind::Exception && protocol::gatewayFoundNoOne(failure.exceptionCode))
        return {ExitCode::NoReply, what + ": no module answered at " + station + ": the gateway reports " + gatewayWord(failure.exceptionCode)};
    if (failure.kind == engine::ErrorKind::Exception)
        return {ExitCode::Exception, what + ": " + station + " answered " + engine::describe(failure)};
    std::string why = engine::describe(failure);
    // On a network line the connection may be why: the gateway refused it or it broke.
    const std::string device = library_.portMap().devicePath(portNumber_);
    // When a network device reports a connection error, that text is added and the silent-line
    // wording is skipped.
    if (const std::string line = library_.lastError(portNumber_); protocol::net::looksLikeNetworkLine(device) && !line.empty())
        why += "; " + line;
    else if (silentLine(failure, heardFrom_, device))
        return {ExitCode::NoReply, what + ": " + nobodyAnswered(connection_, engine_->settings())};
    return {ExitCode::NoReply, what + ": no valid reply from " + station + " (" + why + ")"};
}

ModuleSession::Read ModuleSession::readWhatAnswers(std::vector<protocol::schema::ReadItem> items,
                                                   const std::function<void()>& onRequest)
{
    // The reader uses blocks_, which lasts as long as the session.
    protocol::schema::SettingsReader reader(std::move(items), blocks_);
    Read result;
    // A signal noted by an InterruptionGuard ends the read at once: a read changes nothing.
    const auto signalled = [] { return interruptingSignal() != 0; };
    bool cut = false;
    while (const auto r = reader.next()) {
        const auto request = engine::readRegisters(address_, r->function, r->start, r->count);
        // Checked just before sending, so no new request goes out after a signal.
        if ((cut = signalled())) break;
        // Passing signalled lets the request in flight give up as soon as a signal is noted.
        const engine::Outcome outcome = engine::runOnEventLoop(*engine_, *request, signalled);
        noteAnswer(outcome);
        // A signal ends the read here only when this request failed; an answer that arrived is
        // still used, and the check before the next request then stops.
        if ((cut = signalled() && !outcome.ok())) break;
        if (onRequest) onRequest();
        result.retried = result.retried || outcome.retried();
        if (outcome.ok()) {
            const auto words = outcome.registers();
            reader.answered(words);
        } else if (moduleRefused(*outcome.failure)) {
            reader.refused(outcome.failure->exceptionCode);
        } else {
            lastReadFailure_ = outcome;
            result.failure = failureOf(outcome, "reading");
            break;
        }
    }
    // An interruption replaces the failure, while the values read so far are still returned.
    if (const int signal = interruptingSignal(); cut) result.failure = interruptedReading(signal);
    result.values = reader.values();
    result.unreadable = reader.unreadable();
    result.refusedWith = reader.refusedWith();
    return result;
}

Result<ModuleSession::Read, CommandFailure> ModuleSession::read(std::vector<protocol::schema::ReadItem> items,
                                                               const std::function<void()>& onRequest)
{
    Read result = readWhatAnswers(std::move(items), onRequest);
    // Any failure drops the partial values, which readWhatAnswers would have kept.
    if (result.failure) return Unexpected(*result.failure);
    return result;
}

CommandFailure ModuleSession::refusal(const Read& read) const
{
    if (read.unreadable.empty()) return {ExitCode::Ok, ""};
    // "input-type CH1-CH8, temperature": channels of one setting together.
    std::string names;
    // Entries of one key are joined only when they are adjacent, and channel runs are listed only
    // for channel-scoped settings.
    for (std::size_t i = 0; i < read.unreadable.size();) {
        const std::string& key = read.unreadable[i].key;
        const protocol::schema::Setting* s = protocol::schema::findSetting(key);
        std::vector<int> channels;
        for (; i < read.unreadable.size() && read.unreadable[i].key == key; ++i) channels.push_back(read.unreadable[i].channel);
        names += (names.empty() ? "" : ", ") + key;
        if (s && s->scope == protocol::schema::Scope::Channel) {
            for (const auto& run : channelRuns(channels)) names += " " + run;
        }
    }
    // Every refused name is reported under the single code in refusedWith.
    engine::Failure exception{engine::ErrorKind::Exception, read.refusedWith};
    return {ExitCode::Exception, "station " + std::to_string(address_) + " on " + portName_ + " refused " + names
                                     + " (" + engine::describe(exception) + ")"};
}

Result<void, CommandFailure> ModuleSession::write(const protocol::schema::SettingValue& value)
{
    const protocol::schema::Setting* s = protocol::schema::findSetting(value.key);
    // One register write, to the register the schema gives for the setting and channel.
    const engine::Outcome outcome = transact(engine::writeRegister(address_, protocol::schema::registerOf(*s, value.channel), value.word));
    if (outcome.ok()) return {};
    return Unexpected(failureOf(outcome, "writing " + value.key));
}

ModuleSession::ProfileWrite ModuleSession::writeProfile(const profile::ApplyPlan& plan, bool readBack,
                                                       jobs::ProfileWriteJob::Hooks hooks)
{
    using Job = jobs::ProfileWriteJob;
    ProfileWrite written;
    const auto signalled = [] { return interruptingSignal() != 0; };
    Job::Options options;
    // The job starts from where the session is connected now.
    options.at = lineOf(connection_);
    options.readBack = readBack ? Job::ReadBack::AtEnd : Job::ReadBack::None;
    // When a write moves the module, the session reopens there; a failure is kept in
    // written.failure and passed on to the job as its message.
    options.follow = [this, &written](const protocol::LineSettings& there, Job::Followed done) {
        if (auto moved = moveTo(reachedAt(connection_, there)); !moved) {
            written.failure = moved.error();
            return done(Unexpected(moved.error().message));
        }
        done({});
    };
    options.halt = signalled;
    options.refused = moduleRefused;
    // Every answer updates heardFrom_; this replaces any answered hook the caller set.
    hooks.answered = [this](const engine::Outcome& outcome) { noteAnswer(outcome); };
    Job job(*engine_, blocks_, plan, std::move(options));

    QEventLoop loop;
    QTimer watch;
    // A read changes nothing: the one in flight gives up at once. A write
    // in flight ends as the module answers it.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Cancelling only happens during read-back; writes in flight are left to finish.
        if (signalled() && job.stage() == Job::Stage::ReadingBack) engine_->cancelAll();
    });
    // The signal flag is polled every 50 ms while the job runs.
    watch.start(50);
    bool ended = false;
    job.start(std::move(hooks), [&](const Job::Result& result) {
        // The completion may run inside start itself; a quit before exec would be lost, so exec is
        // skipped when the job has already ended.
        ended = true;
        written.result = result;
        const bool reading = result.stage == Job::Stage::ReadingBack;
        // A halt during writing sets no failure here; the caller reads written.result for how far
        // the job got.
        if (result.end == Job::End::WriteFailed) written.failure = failureOf(*result.failure, "writing " + result.cut->key);
        if (result.end == Job::End::Halted && reading) written.failure = interruptedReading(interruptingSignal());
        if (result.end == Job::End::ReadBackFailed)
            written.failure = signalled() ? interruptedReading(interruptingSignal()) : failureOf(*result.failure, "reading");
        loop.quit();
    });
    if (!ended) loop.exec();
    return written;
}

} // namespace velt::cli
