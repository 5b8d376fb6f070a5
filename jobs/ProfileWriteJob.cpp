/*
 * Writes a plan as a chain of callbacks over the engine. start may check the module ID first.
 * writeFrom sends the ordinary writes as one stretch and each line setting alone, and echoed
 * advances one write at a time. After a line write, afterLineWrite moves sendTo_ through the
 * owner's follow. ordinaryDone and writesDone add the read-backs the options ask for, run by a
 * child ReadJob. Every submit goes through lifetime_.guard, which end and stop renew.
 */
#include "ProfileWriteJob.h"

#include <algorithm>

namespace velt::jobs {
namespace {

engine::Request idRequest(int station)
{
    const protocol::schema::Setting& s = protocol::schema::setting(protocol::schema::SettingId::RandomId);
    // readRegisters' result is dereferenced, so the RandomId read must be a request it can build.
    return *engine::readRegisters(static_cast<std::uint8_t>(station), s.readFunction,
                                  protocol::schema::registerOf(s, 0), s.registers);
}

} // namespace

ProfileWriteJob::ProfileWriteJob(engine::TransactionEngine& engine, protocol::schema::BlockMemory& memory,
                                 const profile::ApplyPlan& plan, Options options)
    : engine_(engine), memory_(memory), writes_(plan.writes), unchanged_(plan.unchanged), options_(std::move(options))
{
    // A line setting can cut us off from the module: the ordinary ones go first.
    const auto line = std::stable_partition(writes_.begin(), writes_.end(),
                                            [](const SettingValue& v) { return !profile::isLineSetting(v.key); });
    // stable_partition keeps the plan's order within each group. For example, writes A, L1, B, L2
    // become A, B, L1, L2, and lineFrom_ is 2.
    lineFrom_ = static_cast<std::size_t>(line - writes_.begin());
    // Both start where the module talks now. at follows the module, but sendTo_ moves only once
    // our end has followed it.
    result_.at = sendTo_ = options_.at;
}

ProfileWriteJob::~ProfileWriteJob() = default;

void ProfileWriteJob::start(Hooks hooks, Done done)
{
    hooks_ = std::move(hooks);
    done_ = std::move(done);
    running_ = true;
    if (options_.moduleId) return checkId([this] { writeFrom(0); });
    writeFrom(0);
}

// Another module put in the place of the one taken answers with its own ID.
void ProfileWriteJob::checkId(std::function<void()> then)
{
    result_.stage = Stage::CheckingId;
    if (hooks_.checkingId) hooks_.checkingId();
    engine_.submit(idRequest(sendTo_.address), lifetime_.guard([this, then = std::move(then)](const engine::Outcome& outcome) {
        if (hooks_.answered) hooks_.answered(outcome);
        if (!outcome.ok()) {
            result_.failure = outcome;
            return end(End::IdCheckFailed);
        }
        const auto answered = outcome.registers();
        // An empty register list passes this check, as does a first word equal to the expected ID.
        if (!answered.empty() && answered[0] != *options_.moduleId) {
            result_.answeredId = answered[0];
            return end(End::Swapped);
        }
        then();
    }));
}

// Wherever another module could have been put in its place meanwhile.
void ProfileWriteJob::recheck(std::function<void()> then)
{
    if (options_.moduleId && options_.idChecks == IdChecks::Throughout) return checkId(std::move(then));
    then();
}

// The ordinary settings as one stretch, then each line setting alone.
void ProfileWriteJob::writeFrom(std::size_t from)
{
    if (from >= writes_.size()) return writesDone();
    // With lineFrom_ 2, from 0 gives the stretch [0, 2) and from 2 gives [2, 3). A line setting is
    // always a stretch of one.
    const std::size_t to = from < lineFrom_ ? lineFrom_ : from + 1;
    result_.stage = Stage::Writing;
    if (hooks_.writing) hooks_.writing(from, to);
    send(from, to);
}

void ProfileWriteJob::send(std::size_t index, std::size_t to)
{
    // Checked before every single write, so a halt never leaves a write cut off.
    if (halted()) return end(End::Halted);
    writing_ = true;
    engine_.submit(writeRequest(static_cast<std::uint8_t>(sendTo_.address), writes_[index]),
                   lifetime_.guard([this, index, to](const engine::Outcome& outcome) { echoed(index, to, outcome); }));
}

void ProfileWriteJob::echoed(std::size_t index, std::size_t to, const engine::Outcome& outcome)
{
    writing_ = false;
    if (hooks_.answered) hooks_.answered(outcome);
    if (!outcome.ok()) {
        // The failed write is the cut one; confirmed still counts only the writes before it.
        result_.cut = writes_[index];
        // An exception is the module's answer: the value was not taken.
        result_.refused = outcome.failure->kind == engine::ErrorKind::Exception;
        result_.failure = outcome;
        return end(End::WriteFailed);
    }
    result_.confirmed = index + 1;
    if (hooks_.written) hooks_.written(result_.confirmed);
    if (index >= lineFrom_) return afterLineWrite(index);
    if (index + 1 < to) return send(index + 1, to);
    ordinaryDone();
}

// The module answered the write as it was and talks at the new setting
// from the next request on: our end follows it there when the owner can.
void ProfileWriteJob::afterLineWrite(std::size_t index)
{
    const auto there = protocol::lineAfterWrite(result_.at, writes_[index]);
    auto next = [this, index] { recheck([this, index] { writeFrom(index + 1); }); };
    if (!there) return next();
    result_.at = *there;
    // Without follow, result_.at moves but sendTo_ does not, so later requests keep going to the
    // old address.
    if (!options_.follow) return next();
    result_.stage = Stage::Following;
    options_.follow(*there, lifetime_.guard([this, there = *there, next](const velt::Result<void, std::string>& moved) {
        if (!moved) {
            result_.notFollowed = moved.error();
            return end(End::NotFollowed);
        }
        sendTo_ = there;
        next();
    }));
}

void ProfileWriteJob::ordinaryDone()
{
    recheck([this] {
        // The ordinary writes are read back only here, before the first line write; otherwise go
        // straight on.
        if (options_.readBack != ReadBack::OrdinaryBeforeLine) return writeFrom(lineFrom_);
        readBack({writes_.begin(), writes_.begin() + static_cast<std::ptrdiff_t>(lineFrom_)}, [this] { writeFrom(lineFrom_); });
    });
}

void ProfileWriteJob::writesDone()
{
    if (halted()) return end(End::Halted);
    if (options_.readBack != ReadBack::AtEnd) return end(End::Done);
    readBack(writes_, [this] { recheck([this] { end(End::Done); }); });
}

// Verified: each value written and each left alone reads back as wanted.
void ProfileWriteJob::readBack(std::vector<SettingValue> expected, std::function<void()> then)
{
    // The values the plan left alone are added, so they are verified as well.
    expected.insert(expected.end(), unchanged_.begin(), unchanged_.end());
    result_.stage = Stage::ReadingBack;
    auto items = readItemsFor(expected);
    if (hooks_.readingBack) hooks_.readingBack(items);
    readJob_ = std::make_unique<ReadJob>(engine_, static_cast<std::uint8_t>(sendTo_.address), std::move(items), memory_,
                                         ReadJob::Options{options_.refused, options_.halt, hooks_.answered});
    readJob_->start(hooks_.readProgress, lifetime_.guard([this, expected, then = std::move(then)](const ReadJob::Result& read) {
        result_.readBack = read.values;
        // stop() clears running_ before stopping the child, and the child's done still passes the
        // guard. So the values read so far are recorded, and nothing further runs.
        if (!running_) return; // stop() takes what was read so far
        if (hooks_.readBack) hooks_.readBack(read);
        if (read.stopped) return end(End::Halted);
        // With OrdinaryBeforeLine, a failed read does not end the job; mismatches are not computed
        // and the line writes go on.
        if (read.failure && options_.readBack == ReadBack::AtEnd) {
            result_.failure = read.failure;
            return end(End::ReadBackFailed);
        }
        if (!read.failure) result_.mismatches = profile::verify(expected, read.values);
        then();
    }));
}

bool ProfileWriteJob::halted() { return options_.halt && options_.halt(); }

// The owner may let go of the job inside done: nothing of it is used after.
void ProfileWriteJob::end(End how)
{
    running_ = false;
    writing_ = false;
    result_.end = how;
    account();
    lifetime_.renew();
    const Result result = result_;
    if (auto done = std::move(done_)) done(result);
}

void ProfileWriteJob::account()
{
    // With 5 writes, 3 confirmed and a cut write, notSent is writes[4, 5). min keeps the start
    // within the vector.
    const std::size_t from = std::min(writes_.size(), result_.confirmed + (result_.cut ? 1 : 0));
    result_.notSent.assign(writes_.begin() + static_cast<std::ptrdiff_t>(from), writes_.end());
}

ProfileWriteJob::Result ProfileWriteJob::stop()
{
    if (!running_) {
        account();
        return result_;
    }
    running_ = false;
    // The write in flight is the one right after the confirmed ones, and it may have taken effect.
    if (writing_) result_.cut = writes_[result_.confirmed];
    writing_ = false;
    if (readJob_ && readJob_->running()) readJob_->stop();
    result_.end = End::Stopped;
    account();
    // Renewed last, so no answer queued for this job runs after stop, and done is never called.
    lifetime_.renew();
    return result_;
}

} // namespace velt::jobs
