#include "ModuleJobs.h"

#include <algorithm>

namespace velt::jobs {

engine::Request writeRequest(std::uint8_t address, const SettingValue& value)
{
    const protocol::schema::Setting& s = *protocol::schema::findSetting(value.key);
    return engine::writeRegister(address, protocol::schema::registerOf(s, value.channel), value.word);
}

std::vector<protocol::schema::ReadItem> readItemsFor(const std::vector<SettingValue>& values)
{
    std::vector<protocol::schema::ReadItem> items;
    for (const SettingValue& v : values) {
        const protocol::schema::Setting* s = protocol::schema::findSetting(v.key);
        auto it = std::find_if(items.begin(), items.end(), [&](const protocol::schema::ReadItem& i) { return i.setting == s; });
        if (it == items.end()) items.push_back({s, {v.channel}});
        else it->channels.push_back(v.channel);
    }
    return items;
}

// ReadJob

ReadJob::ReadJob(engine::TransactionEngine& engine, std::uint8_t address, std::vector<protocol::schema::ReadItem> items,
                 protocol::schema::BlockMemory& memory)
    : engine_(engine), address_(address), reader_(std::move(items), memory)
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
    auto request = engine::readRegisters(address_, next->function, next->start, next->count);
    if (!request) {
        reader_.refused();
        return sendNext();
    }
    engine_.submit(std::move(*request), lifetime_.guard([this](const engine::Outcome& outcome) {
        if (running_) answered(outcome);
    }));
}

void ReadJob::answered(const engine::Outcome& outcome)
{
    ++sent_;
    if (outcome.ok()) {
        const auto words = outcome.registers();
        reader_.answered(words);
    } else if (outcome.failure->kind == engine::ErrorKind::Exception) {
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

// WriteJob

WriteJob::WriteJob(engine::TransactionEngine& engine, std::uint8_t address, std::vector<SettingValue> writes,
                   WriteWords words)
    : engine_(engine), address_(address), words_(std::move(words))
{
    plan_.writes = std::move(writes);
}

void WriteJob::start(Progress progress, Done done)
{
    progress_ = std::move(progress);
    done_ = std::move(done);
    running_ = true;
    sendNext();
}

void WriteJob::sendNext()
{
    if (done_count_ >= plan_.writes.size()) return end(resultSoFar({}));
    engine_.submit(writeRequest(address_, plan_.writes[done_count_]),
                   lifetime_.guard([this](const engine::Outcome& outcome) {
                       if (running_) answered(outcome);
                   }));
}

void WriteJob::answered(const engine::Outcome& outcome)
{
    if (!outcome.ok()) {
        // An exception is the module's answer: the value was not taken.
        const bool refused = outcome.failure->kind == engine::ErrorKind::Exception;
        Result result = resultSoFar(words_.failed(*outcome.failure, engine_.settings().timeoutMs));
        result.report.refused = refused;
        result.failure = outcome;
        return end(std::move(result));
    }
    ++done_count_;
    if (progress_) progress_(static_cast<int>(done_count_), static_cast<int>(plan_.writes.size()));
    sendNext();
}

// As ReadJob::end: the owner may let go of the job inside done.
void WriteJob::end(Result result)
{
    running_ = false;
    lifetime_.renew();
    if (auto done = std::move(done_)) done(result);
}

WriteJob::Result WriteJob::resultSoFar(const std::string& failure) const
{
    Result result;
    result.report = profile::reportOf(plan_, done_count_, failure);
    return result;
}

WriteJob::Result WriteJob::stop()
{
    if (!running_) return resultSoFar({});
    running_ = false;
    lifetime_.renew();
    Result result = resultSoFar(words_.stopped);
    result.stopped = true;
    return result;
}

} // namespace velt::jobs
