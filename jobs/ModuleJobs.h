#pragma once
// Work on a module as asynchronous jobs over the engine: reading settings
// here, writing a profile in ProfileWriteJob.h. Each job reports progress
// and ends once; stop() ends it at once and says what it left undone. The
// windows and the command share them; the words for a failure are the owner's.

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
    struct Options {
        // Which failures are the module refusing a read (read around, one
        // register at a time); any exception when not given.
        std::function<bool(const engine::Failure&)> refused;
        // Asked before each request: true ends the read there, stopped.
        std::function<bool()> halt;
        // Every transaction's outcome, as it comes.
        std::function<void(const engine::Outcome&)> answered;
    };

    ReadJob(engine::TransactionEngine& engine, std::uint8_t address, std::vector<protocol::schema::ReadItem> items,
            protocol::schema::BlockMemory& memory, Options options = {});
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
    Options options_;
    Progress progress_;
    Done done_;
    Result result_;
    int sent_ = 0;
    bool running_ = false;
    Lifetime lifetime_; // renewed at the end: later replies are stale
};

// The request that writes one setting value.
engine::Request writeRequest(std::uint8_t address, const SettingValue& value);

} // namespace velt::jobs
