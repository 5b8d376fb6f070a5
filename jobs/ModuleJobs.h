#pragma once
// Work on a module as asynchronous jobs over the engine: reading settings,
// and writing values one by one. Each job reports progress and ends once;
// stop() ends it at once and says what it left undone. The overview and the
// commissioning batch share them; the words for a failure are the owner's.

#include "base/Lifetime.h"
#include "engine/TransactionEngine.h"
#include "profile/ApplyPlan.h"
#include "profile/ProfileReadItems.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velt::jobs {

using protocol::schema::SettingValue;

// Called after each transaction: done of at least total.
using Progress = std::function<void(int done, int total)>;

// The read items that cover values, a setting's channels together.
std::vector<protocol::schema::ReadItem> readItemsFor(const std::vector<SettingValue>& values);

// What a write job says in its report when it ends early, in the owner's
// language: a write that failed (refused: the module answered with an
// exception, so it did not take), and the job stopped by its owner.
struct WriteWords {
    std::function<std::string(const engine::Failure& failure, int timeoutMs)> failed;
    std::string stopped;
};

// Reads the settings of items from station address, block by block (single
// registers where the module refuses a block, remembered in memory).
class ReadJob {
public:
    struct Result {
        std::vector<SettingValue> values;
        std::vector<SettingValue> unreadable;
        std::optional<engine::Outcome> failure; // the transaction that ended the job early
        bool stopped = false;
    };
    using Done = std::function<void(const Result&)>;

    ReadJob(engine::TransactionEngine& engine, std::uint8_t address, std::vector<protocol::schema::ReadItem> items,
            protocol::schema::BlockMemory& memory);
    void start(Progress progress, Done done);
    void stop();
    bool running() const { return running_; }

private:
    void sendNext();
    void answered(const engine::Outcome& outcome);
    void end();

    engine::TransactionEngine& engine_;
    std::uint8_t address_;
    protocol::schema::SettingsReader reader_;
    Progress progress_;
    Done done_;
    Result result_;
    int sent_ = 0;
    bool running_ = false;
    Lifetime lifetime_; // renewed at the end: later replies are stale
};

// Writes values in order, one register each (function 06, as the window's
// set buttons do), stopping at the first write that fails.
class WriteJob {
public:
    struct Result {
        profile::ApplyReport report; // written, the failed one, those never sent
        std::optional<engine::Outcome> failure;
        bool stopped = false;
    };
    using Done = std::function<void(const Result&)>;

    WriteJob(engine::TransactionEngine& engine, std::uint8_t address, std::vector<SettingValue> writes,
             WriteWords words);
    void start(Progress progress, Done done);
    // Ends at once; the report says what was written and what was not, the
    // write in flight counting as failed (it may or may not have taken).
    Result stop();
    bool running() const { return running_; }

private:
    void sendNext();
    void answered(const engine::Outcome& outcome);
    Result resultSoFar(const std::string& failure) const;
    void end(Result result);

    engine::TransactionEngine& engine_;
    std::uint8_t address_;
    profile::ApplyPlan plan_;
    WriteWords words_;
    Progress progress_;
    Done done_;
    std::size_t done_count_ = 0;
    bool running_ = false;
    Lifetime lifetime_; // renewed at the end: later replies are stale
};

// The request that writes one setting value.
engine::Request writeRequest(std::uint8_t address, const SettingValue& value);

} // namespace velt::jobs
