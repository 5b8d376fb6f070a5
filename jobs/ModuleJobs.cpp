/*
 * Runs ReadJob as a loop of callbacks. start stores the callbacks and calls sendNext, which
 * submits the reader's next block. answered hands the reply or refusal back to the reader and
 * calls sendNext again. The loop stops when the reader is empty, on a halt, or on a failure, and
 * end reports once. Replies pass through lifetime_.guard, so none runs after end renews it.
 */
#include "ModuleJobs.h"

#include <algorithm>

namespace velt::jobs {

engine::Request writeRequest(std::uint8_t address, const SettingValue& value)
{
    // findSetting's result is dereferenced unchecked, so value.key must name a known setting.
    const protocol::schema::Setting& s = *protocol::schema::findSetting(value.key);
    return engine::writeRegister(address, protocol::schema::registerOf(s, value.channel), value.word);
}

std::vector<protocol::schema::ReadItem> readItemsFor(const std::vector<SettingValue>& values)
{
    std::vector<protocol::schema::ReadItem> items;
    for (const SettingValue& v : values) {
        const protocol::schema::Setting* s = protocol::schema::findSetting(v.key);
        // Values of one setting share a single item, their channels kept in the order they first
        // appear.
        auto it = std::find_if(items.begin(), items.end(), [&](const protocol::schema::ReadItem& i) { return i.setting == s; });
        if (it == items.end()) items.push_back({s, {v.channel}});
        else it->channels.push_back(v.channel);
    }
    return items;
}

// ReadJob

ReadJob::ReadJob(engine::TransactionEngine& engine, std::uint8_t address, std::vector<protocol::schema::ReadItem> items,
                 protocol::schema::BlockMemory& memory, Options options)
    : engine_(engine), address_(address), reader_(std::move(items), memory), options_(std::move(options))
{
}

void ReadJob::start(Progress progress, Done done)
{
    progress_ = std::move(progress);
    done_ = std::move(done);
    running_ = true;
    sendNext();
}

void ReadJob::sendNext()
{
    const auto next = reader_.next();
    if (!next) return end();
    if (options_.halt && options_.halt()) {
        result_.stopped = true;
        return end();
    }
    auto request = engine::readRegisters(address_, next->function, next->start, next->count);
    if (!request) {
        // A request that cannot be built is treated like a module refusal, so the reader moves on
        // past it.
        reader_.refused();
        return sendNext();
    }
    engine_.submit(std::move(*request), lifetime_.guard([this](const engine::Outcome& outcome) {
        if (running_) answered(outcome);
    }));
}

void ReadJob::answered(const engine::Outcome& outcome)
{
    if (options_.answered) options_.answered(outcome);
    ++sent_;
    const auto refused = [this](const engine::Failure& f) {
        // Without a refused option, only an exception reply counts as a refusal, and any other
        // failure ends the job.
        return options_.refused ? options_.refused(f) : f.kind == engine::ErrorKind::Exception;
    };
    if (outcome.ok()) {
        const auto words = outcome.registers();
        reader_.answered(words);
    } else if (refused(*outcome.failure)) {
        reader_.refused();
    } else {
        result_.failure = outcome;
        return end();
    }
    if (progress_) progress_(sent_, sent_ + reader_.remaining());
    sendNext();
}

// The owner may let go of the job inside done: nothing of it is used after.
void ReadJob::end()
{
    running_ = false;
    result_.values = reader_.values();
    result_.unreadable = reader_.unreadable();
    // Renewed before done, so stale replies are dropped and the owner may destroy the job inside
    // done. The result is copied first because done may free result_.
    lifetime_.renew();
    const Result result = result_;
    if (auto done = std::move(done_)) done(result);
}

void ReadJob::stop()
{
    if (!running_) return;
    result_.stopped = true;
    end();
}

} // namespace velt::jobs
