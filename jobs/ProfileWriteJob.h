#pragma once
// A profile written to one module, the one way the command, the overview
// and the commissioning batch write it: the ordinary settings first, then
// each line setting alone, the station address last (the plan's order);
// after each line write our end follows the module through the owner's
// seam; the module's ID is read again where another could have been put in
// its place; what the module should now hold is read back and compared.
// Asynchronous over the engine; it ends once, and stop() ends it at once.
// The result says what happened and what was left; the words are the owner's.

#include "base/Lifetime.h"
#include "base/Result.h"
#include "jobs/ModuleJobs.h"
#include "profile/ApplyPlan.h"
#include "protocol/LineAfterWrite.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velt::jobs {

class ProfileWriteJob {
public:
    // Our end goes where the module talks after a line write; done once it
    // is there, or with why it cannot be.
    using Followed = std::function<void(const velt::Result<void, std::string>& moved)>;
    using Follow = std::function<void(const protocol::LineSettings& there, Followed done)>;

    enum class IdChecks {
        BeforeWriting, // only before the first write: the module read a while ago is still there
        Throughout,    // also after the ordinary writes, after each line write and after the read-back
    };
    enum class ReadBack {
        None,
        AtEnd,              // the writes and the values left alone; a failed read ends the job
        OrdinaryBeforeLine, // the ordinary writes, before the line settings move the module; a failed read is only reported
    };
    enum class Stage { CheckingId, Writing, Following, ReadingBack };
    enum class End {
        Done,
        WriteFailed,    // cut got no good reply (failure)
        IdCheckFailed,  // the ID read got none (failure)
        Swapped,        // another module answered (answeredId)
        NotFollowed,    // our end could not go where the module went (at, notFollowed)
        ReadBackFailed, // failure
        Halted,         // Options::halt said so
        Stopped,        // stop()
    };

    struct Options {
        protocol::LineSettings at;             // where the module talks now, its station address included
        std::optional<std::uint16_t> moduleId; // the module taken; none: no ID checks
        IdChecks idChecks = IdChecks::Throughout;
        ReadBack readBack = ReadBack::AtEnd;
        // None: the line settings go one after another to the station as it
        // was, and the owner moves its end afterwards.
        Follow follow;
        // Asked before each write, once the writes are done and before each
        // read-back request: true ends the job there, nothing cut off.
        std::function<bool()> halt;
        // What the read-back takes for the module refusing a read.
        std::function<bool(const engine::Failure&)> refused;
    };

    // How far it has come. A hook must not stop the job or let go of it.
    struct Hooks {
        std::function<void()> checkingId;                              // an ID read goes out
        std::function<void(std::size_t from, std::size_t to)> writing; // writes()[from, to) begin
        std::function<void(std::size_t confirmed)> written;            // writes()[confirmed - 1] was echoed
        std::function<void(const std::vector<protocol::schema::ReadItem>& items)> readingBack;
        Progress readProgress;
        std::function<void(const ReadJob::Result& read)> readBack; // its end, with what it got
        std::function<void(const engine::Outcome& outcome)> answered; // every transaction's outcome
    };

    struct Result {
        End end = End::Done;
        Stage stage = Stage::CheckingId; // where it ended
        std::size_t confirmed = 0;       // writes()[0, confirmed) echoed
        // writes()[confirmed] when it failed or was cut off: it may have
        // taken effect, unless the module refused it with an exception.
        std::optional<SettingValue> cut;
        bool refused = false;
        std::vector<SettingValue> notSent; // after those
        protocol::LineSettings at;         // where the module talks now
        std::optional<engine::Outcome> failure;
        std::string notFollowed;                 // why our end could not follow
        std::optional<std::uint16_t> answeredId; // Swapped
        std::vector<SettingValue> readBack;      // what the read-back got (also when stopped in it)
        std::vector<profile::Mismatch> mismatches;
    };
    using Done = std::function<void(const Result&)>;

    // memory: the blocks the module refuses, shared with the owner's reads.
    ProfileWriteJob(engine::TransactionEngine& engine, protocol::schema::BlockMemory& memory,
                    const profile::ApplyPlan& plan, Options options);
    ~ProfileWriteJob();
    ProfileWriteJob(const ProfileWriteJob&) = delete;
    ProfileWriteJob& operator=(const ProfileWriteJob&) = delete;

    // The owner may let go of the job inside done.
    void start(Hooks hooks, Done done);
    // Ends at once, without done: what was written, the write in flight
    // (cut, as it may have taken effect) and what was never sent.
    Result stop();
    bool running() const { return running_; }
    Stage stage() const { return result_.stage; }

    const std::vector<SettingValue>& writes() const { return writes_; }
    // writes()[lineFrom(), end) are the line settings.
    std::size_t lineFrom() const { return lineFrom_; }

private:
    void checkId(std::function<void()> then);
    void recheck(std::function<void()> then);
    void writeFrom(std::size_t from);
    void send(std::size_t index, std::size_t to);
    void echoed(std::size_t index, std::size_t to, const engine::Outcome& outcome);
    void afterLineWrite(std::size_t index);
    void ordinaryDone();
    void writesDone();
    void readBack(std::vector<SettingValue> expected, std::function<void()> then);
    bool halted();
    void end(End how);
    void account();

    engine::TransactionEngine& engine_;
    protocol::schema::BlockMemory& memory_;
    std::vector<SettingValue> writes_;
    std::vector<SettingValue> unchanged_;
    std::size_t lineFrom_ = 0;
    Options options_;
    Hooks hooks_;
    Done done_;
    protocol::LineSettings sendTo_; // where requests go: at, unless the module was left unfollowed
    Result result_;
    std::unique_ptr<ReadJob> readJob_;
    bool writing_ = false; // a write is in flight
    bool running_ = false;
    Lifetime lifetime_; // renewed at the end: later answers are stale
};

} // namespace velt::jobs
