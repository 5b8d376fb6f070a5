#pragma once
// One module on an open port for the length of a command: transactions run
// to completion one after another through the transaction engine, settings
// read in blocks (single registers where the module refuses a block, which
// is remembered for the session), writes as the window's set buttons send.

#include "base/QtClock.h"
#include "cli/ExitCode.h"
#include "cli/LineRelay.h"
#include "cli/Options.h"
#include "engine/OwnPort.h"
#include "engine/TransactionEngine.h"
#include "jobs/ProfileWriteJob.h"
#include "profile/ProfileReadItems.h"
#include "serial/QtSerialLibrary.h"

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace velt::cli {

class ModuleSession {
public:
    // Opens the connection's port; a CommandFailure says why it did not open.
    static Result<std::unique_ptr<ModuleSession>, CommandFailure> open(const LineOptions& connection);
    ~ModuleSession();

    engine::Outcome transact(engine::Request request);
    // CommandFailure of a transaction that did not succeed, naming what was asked.
    CommandFailure failureOf(const engine::Outcome& outcome, const std::string& what) const;

    struct Read {
        std::vector<protocol::schema::SettingValue> values;
        std::vector<protocol::schema::SettingValue> unreadable; // refused even register by register
        std::uint8_t refusedWith = 0;                 // their exception code
        bool retried = false;                         // a request needed more than one try
        std::optional<CommandFailure> failure;               // what ended the read early (values: what came before)
    };
    // Everything the module gives; a failure other than a refusal ends the
    // read (a gateway's "no module behind me" is no refusal), and so does a
    // signal noted by an InterruptionGuard, after the request in flight.
    // onRequest runs after each request (for progress).
    Read readWhatAnswers(std::vector<protocol::schema::ReadItem> items, const std::function<void()>& onRequest = {});
    // The same, with an early end as the CommandFailure.
    Result<Read, CommandFailure> read(std::vector<protocol::schema::ReadItem> items, const std::function<void()>& onRequest = {});
    // The CommandFailure for what the module refused ("" what when nothing was).
    CommandFailure refusal(const Read& read) const;
    // The outcome that ended the last read that failed.
    const engine::Outcome& lastReadFailure() const { return lastReadFailure_; }
    // Writes one setting with function 06, as the window's set button does.
    Result<void, CommandFailure> write(const protocol::schema::SettingValue& value);
    // A profile's writes as every tool makes them (jobs::ProfileWriteJob),
    // run to their end: the module followed through moveTo, read back when
    // asked as read() reads, and a signal noted by an InterruptionGuard
    // ending them before the next write, or at once while reading back.
    // failure: in the session's words, what ended a write, the move or the
    // read-back (none for a signal before a write). hooks: for progress.
    struct ProfileWrite {
        jobs::ProfileWriteJob::Result result;
        std::optional<CommandFailure> failure;
    };
    ProfileWrite writeProfile(const profile::ApplyPlan& plan, bool readBack, jobs::ProfileWriteJob::Hooks hooks);

    std::uint8_t address() const { return address_; }
    void setAddress(std::uint8_t address) { address_ = address; connection_.address = address; }
    const std::string& portName() const { return portName_; }
    // Where the session reaches the module now: port as named, line settings, station.
    const LineOptions& connection() const { return connection_; }
    // Follows the module to other line settings and station address: the
    // port is opened again when a line setting differs, under the same engine.
    Result<void, CommandFailure> moveTo(const LineOptions& at);
    engine::TransactionEngine& engine() { return *engine_; }

private:
    ModuleSession(const LineOptions& connection, serial::PortMap map);
    Result<void, CommandFailure> openPort(const LineOptions& at);
    // Notes whether the outcome came from a module: a reply of its own, or an exception
    // that is not a gateway's word for no module.
    void noteAnswer(const engine::Outcome& outcome);

    QtClock clock_;
    serial::QtSerialLibrary library_;
    engine::OwnPort port_;
    LineRelay relay_;
    std::unique_ptr<engine::TransactionEngine> engine_;
    protocol::schema::BlockMemory blocks_;
    engine::Outcome lastReadFailure_;
    std::uint8_t address_;
    std::string portName_;
    LineOptions connection_;
    int portNumber_ = 0;
    bool heardFrom_ = false; // a module has answered in this session
};

// Why the port numbered number (asked for as port) did not open with the
// port object's code, in the library's words.
CommandFailure openFailure(const serial::QtSerialLibrary& library, const std::string& port, int number, int code, int baud);

// The engine's parity for "none", "odd" or "even".
engine::Parity parityOf(const std::string& parity);
// The engine's settings for a line: --timeout and --retries, or the
// command's defaults (1000 ms, 2 retries); silence from the open port.
engine::Settings engineSettingsFor(const LineOptions& line, std::uint32_t silenceMicros);

// A Qt application object for the event loop the port needs; made on first
// use so that commands without a port start without one.
void ensureEventLoop();

} // namespace velt::cli
