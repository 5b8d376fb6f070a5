// clock, record and restart: the window's action buttons, sent as the
// window builds them.
#include "cli/Commands.h"

#include "cli/ModuleSession.h"
#include "cli/Output.h"
#include "protocol/CommandSet.h"
#include "protocol/DisplayText.h"

#include <QDateTime>

#include <cstdio>

namespace velt::cli {
namespace {

// The window's fields as a command line fills them: the station address
// and channel CH1; the action buttons read nothing else.
class ButtonForm : public protocol::FormValues {
public:
    // Only the station address and the CHx selection are answered. Every other control reads as
    // empty text or as no selection (-1), and CHx always selects the first entry.
    explicit ButtonForm(int address) : address_(std::to_string(address)) {}
    std::string text(const std::string& control) const override { return control == "Slaveaddr" ? address_ : std::string(); }
    int selection(const std::string& control) const override { return control == "CHx" ? 0 : -1; }

private:
    std::string address_;
};

LocalTime localNow()
{
    // Qt's dayOfWeek runs from 1 for Monday to 7 for Sunday, and it is passed along as the
    // weekday.
    const QDateTime now = QDateTime::currentDateTime();
    return {now.date().year(), now.date().month(), now.date().day(), now.time().hour(), now.time().minute(),
            now.time().second(), now.date().dayOfWeek()};
}

std::string isoText(const LocalTime& t)
{
    char text[32];
    // A four-digit year and two-digit fields give an ISO 8601 local time without a zone, and
    // 08:05:09 stays zero-padded.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

// Sends what the window's button sends at the time now, and once the module
// has confirmed it, says what was written where.
CommandResult pressButton(const Common& common, const char* button, const char* what, const LocalTime& now,
                    const std::string& action, const std::string& value)
{
    // The module session is opened before the request is built, so a connection failure is
    // reported first.
    auto opened = ModuleSession::open(common.connection);
    if (!opened) return Unexpected(opened.error());
    ModuleSession& session = **opened;
    const auto built = protocol::buildCommand(*protocol::findCommand(button), ButtonForm(common.connection.address), now);
    // Only a button request can be sent. Any other kind the builder returns, or text that does not
    // parse into a frame, ends in the build failure below.
    const auto* request = std::get_if<protocol::ButtonRequest>(&built);
    const auto frame = request ? engine::requestFromCommandText(request->text) : std::nullopt;
    if (!frame) return Unexpected(CommandFailure{ExitCode::Failure, std::string(what) + ": the request could not be built"});
    const auto outcome = session.transact(*frame);
    if (!outcome.ok()) return Unexpected(session.failureOf(outcome, what));
    // The table is printed only after the module's reply was ok, so "written" means the module
    // confirmed it.
    print(common, Table{{"ACTION", "VALUE", "PORT", "STATION", "RESULT"},
                        {{action, value, session.portName(), Cell::numeric(std::to_string(session.address())), "written"}}});
    return ExitCode::Ok;
}


CommandResult runClockGet(const Common& common)
{
    auto opened = ModuleSession::open(common.connection);
    if (!opened) return Unexpected(opened.error());
    ModuleSession& session = **opened;
    const auto& clock = protocol::schema::setting(protocol::schema::SettingId::Clock);
    const auto outcome = session.transact(*engine::readRegisters(session.address(), clock.readFunction, clock.reg, clock.registers));
    if (!outcome.ok()) return Unexpected(session.failureOf(outcome, "reading the clock"));
    const auto words = outcome.registers();
    // Seven words are needed: year, month, day, hour, minute, weekday and second.
    if (words.size() < 7) return Unexpected(CommandFailure{ExitCode::NoReply, "reading the clock: short reply"});
    int v[7];
    // Only the low byte of each word is decoded as BCD, so a word of 0x0059 gives 59.
    for (int i = 0; i < 7; ++i) v[i] = protocol::bcdValue(static_cast<std::uint8_t>(words[i] & 0xFF));
    // Registers: year, month, day, hour, minute, weekday, second.
    char text[64];
    // The year register holds two digits, so "20" is put in front. The second comes from index 6
    // because index 5 is the weekday.
    std::snprintf(text, sizeof text, "20%02d-%02d-%02dT%02d:%02d:%02d", v[0], v[1], v[2], v[3], v[4], v[6]);
    Table table{{"CLOCK", "WEEKDAY"}, {{text, Cell::numeric(std::to_string(v[5]))}}};
    print(common, table);
    return ExitCode::Ok;
}

CommandResult runClockSync(const Common& common)
{
    const LocalTime now = localNow();
    // The same instant is both sent and printed, so the reported value matches what the module was
    // given.
    return pressButton(common, "Command16", "setting the clock", now, "clock sync", isoText(now));
}

CommandResult runRecord(const Common& common, bool on)
{
    return pressButton(common, on ? "Command17" : "Command18", on ? "switching recording on" : "switching recording off",
                       localNow(), "record", on ? "on" : "off");
}

CommandResult runRestart(const Common& common)
{
    return pressButton(common, "Command38", "restarting the module", localNow(), "restart", "");
}

} // namespace

void setupClock(CLI::App& app, ParsedLine& line)
{
    auto* sub = app.add_subcommand("clock", "the module's clock");
    // Exactly one of get or sync has to follow clock, which CLI11's require_subcommand with a
    // count enforces.
    sub->require_subcommand(1);
    auto* get = sub->add_subcommand("get", "read the module's clock");
    addModuleOptions(*get, line.common);
    // The lambda holds line.common by reference, so line must outlive the parse and the run.
    whenChosen(*get, line, [&common = line.common] { return runClockGet(common); });
    auto* sync = sub->add_subcommand("sync", "set the module's clock to this computer's local time");
    // Each subcommand registers its own module options on the same shared common settings.
    addModuleOptions(*sync, line.common);
    whenChosen(*sync, line, [&common = line.common] { return runClockSync(common); });
}

void setupRecord(CLI::App& app, ParsedLine& line)
{
    auto* sub = app.add_subcommand("record", "switch the module's data recording");
    // One of on or off must follow record.
    sub->require_subcommand(1);
    auto* on = sub->add_subcommand("on", "recording on");
    addModuleOptions(*on, line.common);
    whenChosen(*on, line, [&common = line.common] { return runRecord(common, true); });
    auto* off = sub->add_subcommand("off", "recording off");
    addModuleOptions(*off, line.common);
    whenChosen(*off, line, [&common = line.common] { return runRecord(common, false); });
}

void setupRestart(CLI::App& app, ParsedLine& line)
{
    auto* sub = app.add_subcommand("restart", "restart the module");
    addModuleOptions(*sub, line.common);
    whenChosen(*sub, line, [&common = line.common] { return runRestart(common); });
}

} // namespace velt::cli
