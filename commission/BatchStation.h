#pragma once
// A commissioning batch at one bench: module after module is put on the
// line, found, given the profile (line settings last, the module followed
// there), read back, recorded and taken off again. An asynchronous state
// machine over the engine; every wait is a timer of the injected Clock, so
// the window, the command and the tests run the same code.

#include "base/Clock.h"
#include "base/Event.h"
#include "base/Result.h"
#include "engine/TransactionEngine.h"
#include "profile/Profile.h"
#include "protocol/LineAfterWrite.h"
#include "record/CommissionRecord.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velt::commission {

// Our end of the line moved to other rate, parity or stop bits (the port
// reopened there); the station address is the batch's own business.
// done once the line is there, or with why it cannot be.
class LineControl {
public:
    using Moved = Result<void, std::string>;
    using Done = std::function<void(const Moved& moved)>;
    virtual ~LineControl() = default;
    virtual void moveTo(const protocol::LineSettings& line, Done done) = 0;
};

struct AddressRange {
    int from = 1;
    int to = 247;
};

struct BatchOptions {
    profile::Profile profile;
    std::string profileName;
    std::string profileText; // as read from its file; recorded with its SHA-256
    int station = 1;         // where a new module answers
    std::optional<AddressRange> assign; // hand each module the next free address
    int count = 0;           // modules to take; 0: until stopped
    std::string port;        // as the user named it
    protocol::LineSettings line;       // where a new module talks (address unused: station)
    std::string host;
    std::string user;
    std::string version;
    int arrivalPollMs = 100; // between polls while waiting for a module
    int pollMs = 500;        // between polls while waiting for one to leave
    int silentPolls = 2;     // unanswered polls in a row that mean the module is gone
    // When the module was taken, ISO 8601 with offset; the local time by default.
    std::function<std::string()> timestamp;
};

enum class Phase {
    Idle,
    WaitingForModule,
    AskingAboutRepeat,
    Reading,     // the module's current settings
    Writing,     // step of steps
    MovingLine,  // following the module to its new station address or line
    Verifying,
    WaitingForDeparture,
    Ended,
};

enum class EndReason {
    None,
    Count,        // --count modules taken
    Stopped,      // stop(): Ctrl-C or the window's Stop
    PortLost,
    RecordFailed, // the store refused a row: nothing goes unrecorded
    RangeUsedUp,  // no free address left for --assign-addresses
    LineFailed,   // our end of the line could not follow the module
};

struct Summary {
    int done = 0;    // verified
    int failed = 0;
    int skipped = 0;
    EndReason reason = EndReason::None;
    std::string why; // for the reasons that are failures, in English
};

struct Status {
    Phase phase = Phase::Idle;
    int station = 0;  // polled or written to
    std::optional<std::uint16_t> moduleId;
    int step = 0;     // Writing: step of steps
    int steps = 0;
    int number = 0;   // of the module in this batch, from 1
};

// A module whose ID this batch has already done: confirm(true) does it again.
struct RepeatQuestion {
    std::uint16_t moduleId = 0;
    std::string doneAt; // the time of its earlier row ("10:32")
};

// The engine stays valid for the batch's life, also across the line's
// moves (LineControl reopens the port under it).
class BatchStation {
public:
    BatchStation(engine::TransactionEngine& engine, Clock& clock, record::CommissionStore& store, LineControl& line,
                 BatchOptions options);
    ~BatchStation();
    BatchStation(const BatchStation&) = delete;
    BatchStation& operator=(const BatchStation&) = delete;

    void start();
    // Ends the batch at once: the row in hand is finished as Interrupted,
    // with what was written, what was cut off and what was never sent.
    void stop();
    // The answer to RepeatAsked.
    void confirm(bool again);

    bool running() const { return status_.phase != Phase::Idle && status_.phase != Phase::Ended; }
    const Status& status() const { return status_; }
    const Summary& summary() const { return summary_; }
    const std::string& batchId() const { return batchId_; }

    Event<const Status&> StatusChanged;
    Event<const record::ModuleRow&> RowFinished; // also skipped ones
    Event<const RepeatQuestion&> RepeatAsked;
    Event<const Summary&> Ended;
    // At the start: rows this host and port left in hand when the program
    // ended before their end, now closed as Interrupted in the record.
    Event<const std::vector<record::ModuleRow>&> CutOffClosed;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Status status_;
    Summary summary_;
    std::string batchId_;
    friend struct Impl;
};

// The line as the record writes it: "9600 8N1".
std::string lineText(const protocol::LineSettings& line);
// Hex SHA-256 of text.
std::string sha256Hex(const std::string& text);

} // namespace velt::commission
