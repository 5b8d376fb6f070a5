// commission: the batch at a bench on the command's own port, one line per
// module, each row in the record.
#include "cli/Commands.h"

#include "cli/Interruption.h"
#include "cli/LineFollow.h"
#include "cli/LinePlan.h"
#include "cli/LineRelay.h"
#include "cli/ModuleSession.h"
#include "cli/Output.h"
#include "cli/PortOpening.h"
#include "cli/ProfileFile.h"
#include "cli/SettingChoice.h"
#include "cli/Terminal.h"
#include "commission/BatchStation.h"
#include "protocol/AddressRange.h"
#include "record/RowText.h"
#include "record/SqlRecord.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <pwd.h>
#include <unistd.h>

#ifndef VELT_VERSION
#define VELT_VERSION "0"
#endif

namespace velt::cli {
namespace {

// Filled by the parser through a shared_ptr that the run lambda also holds.
struct CommissionArgs {
    std::string profile;
    std::string assign; // "17-40": hand each module the next free address of these
    std::string record; // a record file or postgresql://...; empty: the user's default record
    int count = 0;      // modules to take; 0: until interrupted
    bool includeLine = false; // the profile's station address and line settings too
};

// The command's own port, moved for the batch when the module moves.
class BenchPort : public commission::LineControl {
public:
    // clock_ and library_ are declared before port_, so both exist when port_ is built from them;
    // engine_ waits for open.
    explicit BenchPort(serial::PortMap map) : library_(std::move(map)), port_(library_, clock_) {}
    ~BenchPort() override
    {
        // The engine is released first, then the port is closed; the other members go afterwards
        // in reverse declaration order.
        engine_.reset();
        port_.close();
    }

    // Must run before engine() or moveTo. It records the port name and number, opens the line, and
    // only then builds the engine, whose silence time comes from the opened port.
    Result<void, CommandFailure> open(const LineOptions& c)
    {
        name_ = c.port;
        number_ = *portNumberFor(c.port, library_.portMap());
        if (auto opened = reopen(c.baud, parityOf(c.parity), c.stopBits); !opened) return opened;
        engine_ = std::make_unique<engine::TransactionEngine>(clock_, relay_, engineSettingsFor(c, port_.silenceMicros()));
        return {};
    }

    // Parity 1 maps to odd, 2 to even, anything else to none. A failed reopen hands done the error
    // message; otherwise the engine's silence time is refreshed for the new rate before done
    // succeeds.
    void moveTo(const protocol::LineSettings& line, Done done) override
    {
        const auto parity = line.parity == 1 ? engine::Parity::Odd : line.parity == 2 ? engine::Parity::Even
                                                                                     : engine::Parity::None;
        if (auto opened = reopen(static_cast<int>(line.baud), parity, line.stopBits); !opened) return done(Unexpected(opened.error().message));
        engine_->settings().silenceMicros = port_.silenceMicros();
        done({});
    }

    engine::TransactionEngine& engine() { return *engine_; }
    Clock& clock() { return clock_; }

private:
    // The relay is detached and the port closed before the reopen. The relay is attached to the
    // new line only when open returns 0, so after a failure it stays detached.
    Result<void, CommandFailure> reopen(int baud, engine::Parity parity, int stopBits)
    {
        relay_.detach();
        port_.close();
        const int code = port_.open(number_, baud, parity, stopBits);
        if (code != 0) return Unexpected(openFailure(library_, name_, number_, code, baud));
        relay_.attach(port_.line());
        return {};
    }

    QtClock clock_;
    serial::QtSerialLibrary library_;
    engine::OwnPort port_;
    LineRelay relay_;
    std::unique_ptr<engine::TransactionEngine> engine_;
    std::string name_;
    int number_ = 0;
};

// Exactly one span, and the text must contain a '-': 17 alone is refused, while 17-40 gives from
// 17 and to 40.
std::optional<commission::AddressRange> parseRange(const std::string& text)
{
    // A pool is written FROM-TO, one span.
    const auto spans = protocol::parseAddressSpans(text, kHighestAddress);
    if (!spans || spans->size() != 1 || text.find('-') == std::string::npos) return std::nullopt;
    return commission::AddressRange{spans->front().from, spans->front().to};
}

// Takes the name from the password database for the real user id, else $USER, else an empty
// string.
std::string userName()
{
    if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

// The word for the end reason in the JSON summary; None, and any value not listed, give none.
const char* endName(commission::EndReason reason)
{
    switch (reason) {
    case commission::EndReason::Count: return "count";
    case commission::EndReason::Stopped: return "interrupted";
    case commission::EndReason::PortLost: return "port-lost";
    case commission::EndReason::RecordFailed: return "record-failed";
    case commission::EndReason::RangeUsedUp: return "range-used-up";
    case commission::EndReason::LineFailed: return "line-failed";
    case commission::EndReason::None: break;
    }
    return "none";
}

// One decimal place: 3.24 becomes 3.2 s.
std::string seconds(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

// "#12 ID 6325 → station 17: 66 written, verified (3.2 s)"
std::string rowLine(int number, const record::ModuleRow& row)
{
    // A missing module ID prints as ?. The result picks the rest: verified, MISMATCH with the
    // mismatch text, or FAILED with the result name and detail.
    std::string out = "#" + std::to_string(number) + " ID " + (row.moduleId ? std::to_string(*row.moduleId) : "?")
                      + " → station " + std::to_string(row.stationAfter) + ": ";
    switch (row.result) {
    case record::ModuleResult::Verified: out += std::to_string(row.written) + " written, verified"; break;
    case record::ModuleResult::Mismatch:
        out += std::to_string(row.written) + " written, MISMATCH: " + record::mismatchText(row.mismatches);
        break;
    default: out += "FAILED (" + record::resultName(row.result) + "): " + row.detail; break;
    }
    out += " (" + seconds(row.seconds) + ")";
    // A nonempty unrecorded text is flagged in capitals after the time.
    if (!row.unrecorded.empty()) out += "; NOT RECORDED: " + row.unrecorded;
    return out;
}

std::string compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Built with the record's own rowsJson on a one-row list, keeping its first element, so the
// printed line has the record's field layout. unrecorded is added only when set.
QJsonObject rowObject(const record::ModuleRow& row)
{
    QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(record::rowsJson({row}))).array().at(0).toObject();
    if (!row.unrecorded.empty()) object.insert("unrecorded", QString::fromStdString(row.unrecorded));
    return object;
}

// On a terminal the operator answers; elsewhere nobody can, and the module is skipped.
bool askAgain(const commission::RepeatQuestion& q)
{
    const std::string what = "ID " + std::to_string(q.moduleId) + " was done at " + q.doneAt;
    // Both must be terminals: the question goes to stderr and the answer comes from stdin.
    if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO)) {
        std::fprintf(stderr, "velt4630: %s; skipped (no terminal to confirm it again)\n", what.c_str());
        return false;
    }
    // \r\033[K wipes the progress line so the question takes its place.
    std::fprintf(stderr, "\r\033[K%s. Do it again? [y/N] ", what.c_str());
    std::fflush(stderr);
    std::string answer;
    // End of input counts as no; only y, Y and yes confirm.
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}


// The progress line for each phase; nullopt where it stays as it was.
std::optional<std::string> statusLine(const commission::Status& s, const std::string& portName)
{
    const std::string station = "station " + std::to_string(s.station);
    // A missing module ID shows as 0.
    const std::string id = "ID " + std::to_string(s.moduleId.value_or(0));
    switch (s.phase) {
    case commission::Phase::WaitingForModule: return "waiting for a module on " + portName + " at " + station + "…";
    case commission::Phase::Reading: return id + ": reading its settings…";
    case commission::Phase::Writing: return id + ": writing " + std::to_string(s.step) + " of " + std::to_string(s.steps) + "…";
    case commission::Phase::MovingLine: return "following the module to " + station + "…";
    case commission::Phase::Verifying: return id + ": reading back…";
    case commission::Phase::WaitingForDeparture: return "done; take the module off the line…";
    // Every other phase leaves the current progress line as it is.
    default: return std::nullopt;
    }
}

// Copies the loaded profile but replaces its values with the filtered toWrite list. It keeps the
// profile text and bare file name, and adds the station, pool, line, host, user and version.
commission::BatchOptions batchOptions(const LineOptions& c, const CommissionArgs& args, const ProfileFile& loaded,
                                      const std::vector<protocol::schema::SettingValue>& toWrite,
                                      const std::optional<commission::AddressRange>& range)
{
    commission::BatchOptions options;
    options.profile = loaded.profile;
    options.profile.values = toWrite;
    options.profileText = loaded.text;
    options.profileName = QFileInfo(QString::fromStdString(args.profile)).fileName().toStdString();
    options.station = c.address;
    options.assign = range;
    options.count = args.count;
    options.port = c.port;
    options.line = lineOf(c);
    options.host = QSysInfo::machineHostName().toStdString();
    options.user = userName();
    options.version = VELT_VERSION;
    return options;
}

void printSummary(const Common& common, const commission::Summary& summary)
{
    if (common.json) {
        QJsonObject s{{"done", summary.done}, {"failed", summary.failed}, {"skipped", summary.skipped},
                      {"ended", endName(summary.reason)}};
        // why is left out for a stopped batch.
        if (!summary.why.empty() && summary.reason != commission::EndReason::Stopped)
            s.insert("why", QString::fromStdString(summary.why));
        std::printf("%s\n", compactJson(QJsonObject{{"summary", s}}).c_str());
    } else {
        std::printf("%d done, %d failed, %d skipped\n", summary.done, summary.failed, summary.skipped);
    }
    std::fflush(stdout);
}

// The exit code: the batch ended as asked, every module verified.
CommandResult batchResult(const commission::Summary& summary, const std::string& port)
{
    // Order of precedence: a caught signal, then a lost port as NoReply, then any end other than
    // the count, then failed modules. Only a batch that reached its count with no failures exits
    // Ok; skipped modules do not change the code. With --count left at 0, Ctrl-C gives the
    // interrupted code.
    if (const int signal = interruptingSignal())
        return Unexpected(CommandFailure{interruptedExitCode(signal), std::string("interrupted by ") + signalName(signal)});
    if (summary.reason == commission::EndReason::PortLost) return Unexpected(CommandFailure{ExitCode::NoReply, "the port " + port + " was lost"});
    if (summary.reason != commission::EndReason::Count) return Unexpected(CommandFailure{ExitCode::Failure, summary.why});
    if (summary.failed > 0)
        return Unexpected(CommandFailure{ExitCode::Failure, std::to_string(summary.failed) + " module(s) not verified (listed above)"});
    return ExitCode::Ok;
}

CommandResult runCommission(const Common& common, const CommissionArgs& args)
{
    // Everything that can be refused without the line comes first: the profile, its values, the
    // address pool, the port text and the record. The port opens only after the record store has.
    const auto loaded = loadProfile(args.profile);
    if (!loaded) return Unexpected(loaded.error());
    // includeLine decides whether the profile's station address and line settings are among the
    // values.
    const auto toWrite = profile::valuesToWrite(loaded->profile.values, args.includeLine);
    // As apply: a value the window would never send is refused before any module is touched.
    for (const auto& v : toWrite) {
        // The first value that fails unsendable ends the run with Usage, naming its path in the
        // profile.
        if (const auto why = unsendable(*protocol::schema::findSetting(v.key), v.word))
            return Unexpected(CommandFailure{ExitCode::Usage, args.profile + ": " + profile::pathOf(v) + ": " + *why + "; no module was touched"});
    }
    std::optional<commission::AddressRange> range;
    // An empty --assign-addresses means no pool; anything given must parse as one FROM-TO span.
    if (!args.assign.empty() && !(range = parseRange(args.assign)))
        return Unexpected(CommandFailure{ExitCode::Usage, "--assign-addresses: '" + args.assign + "' is not FROM-TO within 1-"
                                            + std::to_string(kHighestAddress) + " (e.g. 17-40)"});
    const LineOptions& c = common.connection;
    if (c.port.empty()) return Unexpected(noPortGiven());
    if (auto line = checkNetworkLine(c.port); !line) return Unexpected(line.error());

    // A target that does not parse is a usage error, while a store that fails to open is a general
    // Failure.
    auto target = args.record.empty() ? record::defaultRecordTarget() : record::parseRecordTarget(args.record);
    if (!target) return Unexpected(CommandFailure{ExitCode::Usage, "--record: " + target.error()});
    ensureEventLoop();
    auto store = record::SqlRecord::open(*target);
    if (!store) return Unexpected(CommandFailure{ExitCode::Failure, store.error()});

    // The guard lives until runCommission returns, which covers the batch and batchResult's check
    // of interruptingSignal.
    const InterruptionGuard guard;
    QSettings settings(QString::fromLatin1(kWindowSettingsName));
    // The map is built for this one port from the window's settings, so a name from the window's
    // port list resolves to its number.
    BenchPort port(serial::PortMap::forPorts({c.port}, settings));
    if (auto opened = port.open(c); !opened) return Unexpected(opened.error());

    commission::BatchOptions options = batchOptions(c, args, *loaded, toWrite, range);
    // The batch gets port's engine and clock, the store, and port as its line control. port and
    // store are declared before batch, so they are destroyed after it.
    commission::BatchStation batch(port.engine(), port.clock(), **store, port, std::move(options));

    // ProgressLine on a terminal only, on one line of stderr that each row clears.
    const bool progress = interactive();
    // The bell after each finished row rings only when stdout is a terminal.
    const bool bell = ::isatty(STDOUT_FILENO);
    const auto show = [&](const std::string& text) {
        if (!progress) return;
        std::fprintf(stderr, "\r\033[K%s", text.c_str());
        std::fflush(stderr);
    };
    const auto clearProgress = [&] {
        if (progress) std::fprintf(stderr, "\r\033[K");
    };
    const auto status = batch.StatusChanged.subscribe([&](const commission::Status& s) {
        if (const auto text = statusLine(s, c.port)) show(*text);
    });
    const auto cutOff = batch.CutOffClosed.subscribe([&](const std::vector<record::ModuleRow>& rows) {
        for (const auto& row : rows)
            std::fprintf(stderr, "velt4630: the row of ID %s taken at %s was cut off (the program ended); now recorded as interrupted\n",
                         row.moduleId ? std::to_string(*row.moduleId).c_str() : "?", row.time.c_str());
    });
    const auto asked = batch.RepeatAsked.subscribe([&](const commission::RepeatQuestion& q) {
        clearProgress();
        // askAgain blocks on stdin inside the handler, and its answer goes straight back through
        // confirm.
        batch.confirm(askAgain(q));
    });
    const auto rows = batch.RowFinished.subscribe([&](const record::ModuleRow& row) {
        clearProgress();
        if (common.json) {
            std::printf("%s\n", compactJson(rowObject(row)).c_str());
        } else if (row.result == record::ModuleResult::Skipped) {
            // Skipped rows get their own short line, with no number or bell; other rows carry the
            // batch's current number.
            std::printf("ID %u: skipped (%s)\n", row.moduleId.value_or(0), row.detail.c_str());
        } else {
            std::printf("%s%s\n", rowLine(batch.status().number, row).c_str(), bell ? "\a" : "");
        }
        std::fflush(stdout);
    });

    // Said before the first module, so that nobody finds a module moved.
    std::fprintf(stderr, "velt4630: %s", whereEachModuleGoes(c, loaded->profile.values, range, args.includeLine).c_str());

    QEventLoop loop;
    // The Ended subscription is made before start, and exec runs only if the batch is still
    // running, so a batch that ends during start does not leave the loop waiting.
    const auto ended = batch.Ended.subscribe([&](const commission::Summary&) { loop.quit(); });
    QTimer signalWatch;
    // Polling every 50 ms turns a caught signal into batch.stop from inside the event loop.
    QObject::connect(&signalWatch, &QTimer::timeout, [&] {
        if (interruptingSignal()) batch.stop();
    });
    signalWatch.start(50);
    batch.start();
    if (batch.running()) loop.exec();
    clearProgress();

    // The summary is printed however the batch ended; the exit code comes separately from
    // batchResult.
    printSummary(common, batch.summary());
    return batchResult(batch.summary(), c.port);
}

} // namespace

void setupCommission(CLI::App& app, ParsedLine& line)
{
    // Shared by the option bindings and the run lambda, so it outlives this function for as long
    // as the App keeps them.
    auto args = std::make_shared<CommissionArgs>();
    auto* sub = app.add_subcommand("commission", "give one module after another a profile, each verified and recorded");
    sub->add_option("profile", args->profile, "profile (JSON), as written by dump")->required()->check(CLI::ExistingFile);
    sub->add_option("--assign-addresses", args->assign, "give each module the next address of FROM-TO never handed out in the record")
        ->type_name("FROM-TO");
    sub->add_option("--record", args->record, "a record file, or postgresql://USER@HOST[:PORT]/DB (default: ~/.local/share/velt4630/commissioning.sqlite)")
        ->type_name("TARGET");
    // The default 0 means until interrupted; a given --count must be between 1 and 1000000.
    sub->add_option("--count", args->count, "end after N modules (default: until Ctrl-C)")->check(CLI::Range(1, 1000000))->type_name("N");
    sub->add_flag("--include-line", args->includeLine, "also write the profile's station address and line settings (last), as apply does");
    sub->footer(std::string("--address is where a new module answers; it stays there unless --assign-addresses or --include-line\n"
                            "moves it (said before the first module); see docs/commissioning.md\n\n")
                + kExitCodeHelp);
    addModuleOptions(*sub, line.common);
    // common refers to line.common, which runCommandLine completes (port from the environment)
    // before chosen runs.
    whenChosen(*sub, line, [&common = line.common, args] { return runCommission(common, *args); });
}

} // namespace velt::cli
