#include "cli/ModuleSession.h"

#include "cli/Output.h"
#include "cli/PortOpening.h"
#include "engine/QtEventLoopRun.h"

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>

namespace velt::cli {

void ensureEventLoop()
{
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "velt4630";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

ModuleSession::ModuleSession(const Connection& connection, PortMap map)
    : library_(std::move(map)), port_(library_, clock_), address_(static_cast<std::uint8_t>(connection.address)),
      portName_(connection.port), connection_(connection)
{
}

ModuleSession::~ModuleSession()
{
    engine_.reset();
    port_.close();
}

std::variant<std::unique_ptr<ModuleSession>, Failure> ModuleSession::open(const Connection& c)
{
    if (c.port.empty()) return Failure{ExitCode::Usage, "no port given: use --port COMn or a device path (or set VELT4630_PORT)"};
    ensureEventLoop();
    QSettings settings(QString::fromLatin1(kWindowSettingsName));
    PortMap map = PortMap::fromSystem(settings);
    const auto number = portNumberFor(c.port, map);
    std::unique_ptr<ModuleSession> session(new ModuleSession(c, map));
    session->portNumber_ = *number;
    if (auto failure = session->openPort(c)) return *failure;
    return session;
}

std::optional<Failure> ModuleSession::openPort(const Connection& c)
{
    const auto parity = c.parity == "odd" ? engine::Parity::Odd : c.parity == "even" ? engine::Parity::Even : engine::Parity::None;
    const int code = port_.open(portNumber_, c.baud, parity, c.stopBits);
    if (code != 0) {
        OpenFailure f;
        f.port = c.port;
        f.device = library_.portMap().devicePath(portNumber_);
        f.code = code;
        f.systemText = library_.lastError(portNumber_);
        f.permission = library_.lastErrorIsPermission(portNumber_);
        const auto holder = library_.lastErrorHolder(portNumber_);
        f.inUse = holder.has_value();
        f.holderPid = holder.value_or(0);
        f.baud = c.baud;
        return describeOpenFailure(f);
    }
    engine::Settings s;
    s.timeoutMs = c.timeoutMs > 0 ? c.timeoutMs : 1000;
    s.retries = c.retries >= 0 ? c.retries : 2;
    s.silenceMicros = port_.silenceMicros();
    engine_ = std::make_unique<engine::TransactionEngine>(clock_, port_.line(), s);
    return std::nullopt;
}

std::optional<Failure> ModuleSession::moveTo(const Connection& at)
{
    const bool sameLine = at.baud == connection_.baud && at.parity == connection_.parity && at.stopBits == connection_.stopBits;
    if (!sameLine) {
        const engine::Settings kept = engine_->settings();
        engine_.reset();
        port_.close();
        if (auto failure = openPort(at)) return failure;
        const std::uint32_t silence = engine_->settings().silenceMicros;
        engine_->settings() = kept;
        engine_->settings().silenceMicros = silence;
    }
    connection_ = at;
    address_ = static_cast<std::uint8_t>(at.address);
    return std::nullopt;
}

engine::Outcome ModuleSession::transact(engine::Request request)
{
    return engine::runOnEventLoop(*engine_, std::move(request));
}

Failure ModuleSession::failureOf(const engine::Outcome& outcome, const std::string& what) const
{
    const std::string station = "station " + std::to_string(address_) + " on " + portName_;
    if (!outcome.failure) return {ExitCode::Ok, ""};
    if (outcome.failure->kind == engine::ErrorKind::Exception)
        return {ExitCode::Exception, what + ": " + station + " answered " + engine::describe(*outcome.failure)};
    return {ExitCode::NoReply, what + ": no valid reply from " + station + " (" + engine::describe(*outcome.failure) + ")"};
}

std::variant<ModuleSession::Read, Failure> ModuleSession::read(std::vector<profile::ReadItem> items,
                                                               const std::function<void()>& onRequest)
{
    profile::SettingsReader reader(std::move(items), blocks_);
    while (const auto r = reader.next()) {
        const auto request = engine::readRegisters(address_, r->function, r->start, r->count);
        const engine::Outcome outcome = transact(*request);
        if (onRequest) onRequest();
        if (outcome.ok()) {
            const auto words = outcome.registers();
            reader.answered(words);
        } else if (outcome.failure->kind == engine::ErrorKind::Exception) {
            reader.refused();
        } else {
            lastReadFailure_ = outcome;
            return failureOf(outcome, "reading");
        }
    }
    return Read{reader.values(), reader.unreadable()};
}

std::optional<Failure> ModuleSession::write(const schema::SettingValue& value)
{
    const schema::Setting* s = schema::findSetting(value.key);
    const engine::Outcome outcome = transact(engine::writeRegister(address_, schema::registerOf(*s, value.channel), value.word));
    if (outcome.ok()) return std::nullopt;
    return failureOf(outcome, "writing " + value.key);
}

} // namespace velt::cli
