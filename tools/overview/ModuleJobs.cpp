/*
 * Runs the overview's reads and writes against one station as chains of engine requests, each
 * submitted only after the previous one has answered. ReadJob asks a block reader for its next
 * request until none is left, while WriteJob walks its planned writes in order. Both jobs finish
 * through end, which clears running, drops the shared alive flag and calls done at most once.
 * Answers arriving after that are ignored. The free functions turn values and write reports into
 * the window's text.
 */
#include "ModuleJobs.h"

#include "tools/common/FrameLog.h"
#include "tools/overview/RowLabels.h"

namespace velt::overview {

engine::Request writeRequest(std::uint8_t address, const SettingValue& value)
{
    // There is no null check here, so value.key must name a setting the schema knows.
    const schema::Setting& s = *schema::findSetting(value.key);
    return engine::writeRegister(address, schema::registerOf(s, value.channel), value.word);
}

std::string describeValue(const SettingValue& value)
{
    const schema::Setting* s = schema::findSetting(value.key);
    std::string out;
    // Channels are shown counting from one, so channel 0 appears as CH1.
    if (s && s->scope == schema::Scope::Channel) out = "CH" + std::to_string(value.channel + 1) + " ";
    out += rowLabel(value.key) + " = ";
    // An unknown key falls back to the raw word in decimal.
    out += s ? schema::formatValue(*s, value.word) : std::to_string(value.word);
    return out;
}

std::string describeValues(const std::vector<SettingValue>& values)
{
    if (values.empty()) return "无";
    std::string out;
    for (const SettingValue& v : values) {
        if (!out.empty()) out += "、";
        out += describeValue(v);
    }
    return out;
}

std::string describeReport(const profile::ApplyReport& report)
{
    std::string out = "已写入: " + describeValues(report.written);
    // A refusal means the failed value did not take. Any other failure leaves its effect unknown,
    // and the text says so.
    if (report.failed && report.refused) {
        out += "；写入 " + describeValue(*report.failed) + " 时" + report.failure;
        out += "；未写入: " + describeValues(report.notWritten);
    } else if (report.failed) {
        out += "；写入中断: " + describeValue(*report.failed) + "（" + report.failure + "，是否生效未知）";
        out += "；未写入: " + describeValues(report.notWritten);
    }
    return out;
}

// ReadJob

ReadJob::ReadJob(engine::TransactionEngine& engine, std::uint8_t address, std::vector<profile::ReadItem> items,
                 profile::BlockMemory& memory)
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
    // With no blocks left, the job ends with whatever has been read.
    if (!next) return end();
    auto request = engine::readRegisters(address_, next->function, next->start, next->count);
    // A block that readRegisters cannot turn into a request is recorded as refused, and the next
    // block is tried at once.
    if (!request) {
        reader_.refused();
        return sendNext();
    }
    engine_.submit(std::move(*request), [this, alive = alive_](const engine::Outcome& outcome) {
        // The callback does nothing once end or stop has run, even if the engine still delivers
        // the answer.
        if (*alive && running_) answered(outcome);
    });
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
    // The progress total is the answers so far plus what the reader still holds; for example, 3
    // answered and 5 remaining shows 3 of 8.
    if (progress_) progress_(sent_, sent_ + reader_.remaining());
    sendNext();
}

// The owner may let go of the job inside done: nothing of it is used after.
void ReadJob::end()
{
    running_ = false;
    result_.values = reader_.values();
    result_.unreadable = reader_.unreadable();
    *alive_ = false;
    // The result is copied to a local and done is moved out before the call, so done may destroy
    // the job.
    const Result result = result_;
    if (auto done = std::move(done_)) done(result);
}

void ReadJob::stop()
{
    // Stopping a job that is not running does nothing. Otherwise done still runs, with stopped
    // set.
    if (!running_) return;
    result_.stopped = true;
    end();
}

// WriteJob

WriteJob::WriteJob(engine::TransactionEngine& engine, std::uint8_t address, std::vector<SettingValue> writes)
    : engine_(engine), address_(address)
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
    // After the last write has answered, the job ends with a report of all writes and no failure.
    if (done_count_ >= plan_.writes.size()) return end(resultSoFar({}));
    engine_.submit(writeRequest(address_, plan_.writes[done_count_]),
                   [this, alive = alive_](const engine::Outcome& outcome) {
                       if (*alive && running_) answered(outcome);
                   });
}

void WriteJob::answered(const engine::Outcome& outcome)
{
    if (!outcome.ok()) {
        // An exception is the module's answer: the value was not taken.
        const bool refused = outcome.failure->kind == engine::ErrorKind::Exception;
        Result result = resultSoFar(refused ? tools::refusalText(outcome.failure->exceptionCode)
                                            : tools::failureText(*outcome.failure, engine_.settings().timeoutMs));
        result.report.refused = refused;
        result.failure = outcome;
        return end(std::move(result));
    }
    // done_count_ advances only on a confirmed write, so on a failure it points at the write that
    // failed when resultSoFar builds the report.
    ++done_count_;
    if (progress_) progress_(static_cast<int>(done_count_), static_cast<int>(plan_.writes.size()));
    sendNext();
}

// As ReadJob::end: the owner may let go of the job inside done.
void WriteJob::end(Result result)
{
    running_ = false;
    *alive_ = false;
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
    // Unlike ReadJob::stop, this does not call done; the caller gets the result directly. A job
    // that is not running yields its report so far, with no failure.
    if (!running_) return resultSoFar({});
    running_ = false;
    *alive_ = false;
    // A running job is reported as interrupted by the port closing.
    Result result = resultSoFar("串口已关闭");
    result.stopped = true;
    return result;
}

} // namespace velt::overview
