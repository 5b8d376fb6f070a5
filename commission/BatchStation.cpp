#include "BatchStation.h"

#include "base/Lifetime.h"
#include "engine/LineTiming.h"
#include "jobs/ModuleJobs.h"
#include "jobs/ProfileWriteJob.h"
#include "profile/ApplyPlan.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QUuid>

#include <algorithm>

namespace velt::commission {
namespace {

using protocol::schema::SettingValue;

const protocol::schema::Setting& idSetting() { return protocol::schema::setting(protocol::schema::SettingId::RandomId); }
const protocol::schema::Setting& addressSetting() { return protocol::schema::setting(protocol::schema::SettingId::StationAddress); }

std::string localTimestamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

// "10:32" of an ISO 8601 time.
std::string clockOf(const std::string& iso) { return iso.size() >= 16 ? iso.substr(11, 5) : iso; }

bool sameLine(const protocol::LineSettings& a, const protocol::LineSettings& b)
{
    return a.baud == b.baud && a.parity == b.parity && a.stopBits == b.stopBits;
}

bool portGone(const engine::Failure& failure)
{
    return failure.kind == engine::ErrorKind::PortLost || failure.kind == engine::ErrorKind::PortClosed;
}

std::string shown(const SettingValue& v)
{
    const protocol::schema::Setting* s = protocol::schema::findSetting(v.key);
    return s ? protocol::schema::plainValue(*s, v.word) : std::to_string(v.word);
}

} // namespace

struct BatchStation::Impl {
    BatchStation& owner;
    engine::TransactionEngine& engine;
    Clock& clock;
    record::CommissionStore& store;
    LineControl& lineControl;
    BatchOptions options;

    std::unique_ptr<Timer> pollTimer;
    Connection pollTick;
    std::function<void()> afterPause;
    // Renewed whenever what is waited for changes: an older callback is stale.
    Lifetime lifetime;
    struct Kept {
        int retries = 0;
        int timeoutMs = 0;
    };
    std::optional<Kept> kept; // the engine's settings, while a poll runs
    bool slowLine = false;    // a reply came after a short poll's wait

    protocol::LineSettings base;    // where a new module talks
    protocol::LineSettings current; // where the module in hand talks now
    std::map<std::uint16_t, std::string> doneIds; // verified in this batch, when
    int taken = 0;
    int swaps = 0; // rows ended by another module answering: its own row follows, so they use up no count
    int silent = 0;

    std::optional<record::ModuleRow> row; // the module in hand
    std::uint64_t firstAnswerMicros = 0;
    std::vector<SettingValue> wanted;
    std::vector<SettingValue> writes; // in the order the write job sends them
    std::size_t confirmed = 0;        // writes echoed
    bool planned = false;             // writes is the plan made from the module's settings
    bool cutMayHaveTaken = false;     // the write at `confirmed` failed or was cut off, and may have taken
    std::optional<int> claimed;       // the address handed out for the module in hand
    std::unique_ptr<jobs::ReadJob> readJob;
    std::unique_ptr<jobs::ProfileWriteJob> writeJob;
    protocol::schema::BlockMemory blocks;

    Impl(BatchStation& o, engine::TransactionEngine& e, Clock& c, record::CommissionStore& s, LineControl& l,
         BatchOptions opts)
        : owner(o), engine(e), clock(c), store(s), lineControl(l), options(std::move(opts))
    {
        if (!options.timestamp) options.timestamp = localTimestamp;
        pollTimer = clock.createTimer();
        pollTick = pollTimer->Tick.subscribe([this] {
            pollTimer->stop();
            if (auto then = std::exchange(afterPause, nullptr)) then();
        });
    }

    Status& status() { return owner.status_; }
    const Status& status() const { return owner.status_; }
    Summary& summary() { return owner.summary_; }

    void setPhase(Phase phase, int station)
    {
        Status& s = status();
        s.phase = phase;
        s.station = station;
        if (phase != Phase::Writing) s.step = s.steps = 0;
        owner.StatusChanged(s);
    }

    void pause(int ms, std::function<void()> then)
    {
        afterPause = std::move(then);
        pollTimer->setInterval(std::max(1, ms));
        pollTimer->start();
    }

    // A callback that runs only while nothing else has been started since.
    template <typename F>
    auto guarded(F f) const
    {
        return lifetime.guard(std::move(f));
    }

    static engine::Request idRequest(int station)
    {
        const protocol::schema::Setting& s = idSetting();
        return *engine::readRegisters(static_cast<std::uint8_t>(station), s.readFunction,
                                      protocol::schema::registerOf(s, 0), s.registers);
    }

    // A poll is asked once: an unanswered one is the answer, and the next
    // comes soon. The engine's retries and timeout are kept for the module's
    // settings; timeoutMs 0 polls with the engine's own.
    void pollId(int station, int timeoutMs, std::function<void(const engine::Outcome&)> then)
    {
        if (!kept) kept = Kept{engine.settings().retries, engine.settings().timeoutMs};
        engine.settings().retries = 0;
        engine.settings().timeoutMs = timeoutMs > 0 ? std::min(timeoutMs, kept->timeoutMs) : kept->timeoutMs;
        engine.submit(idRequest(station), guarded([this, then = std::move(then)](const engine::Outcome& outcome) {
            restoreSettings();
            then(outcome);
        }));
    }

    // Its row ends as what it is; the module found in its place is a new arrival.
    void swapped(std::uint16_t answered, const std::string& left)
    {
        const std::string detail = "the module changed while in hand: ID " + std::to_string(*row->moduleId)
                                   + " was taken, ID " + std::to_string(answered) + " answered" + left;
        ++swaps;
        finishRow(record::ModuleResult::Swapped, detail, false);
        if (status().phase == Phase::Ended) return;
        arrived(answered);
    }

    void restoreSettings()
    {
        if (!kept) return;
        engine.settings().retries = kept->retries;
        engine.settings().timeoutMs = kept->timeoutMs;
        kept.reset();
    }

    // 1. Wait for a module at the batch's station.
    void waitForModule()
    {
        current = base;
        status().moduleId.reset();
        setPhase(Phase::WaitingForModule, base.address);
        pollForModule();
    }

    // A poll waits only for a reply's line time, as the bus scan does, so
    // that a module is noticed soon after it can answer. A line where
    // replies come later than that (a gateway) shows it by bytes that come
    // after the wait; from then on each poll waits the whole timeout.
    void pollForModule()
    {
        pollId(base.address, slowLine ? 0 : engine::scanTimeoutMs(base.baud), [this](const engine::Outcome& outcome) {
            if (outcome.ok() && !outcome.registers().empty()) return arrived(outcome.registers()[0]);
            if (!outcome.ok() && portGone(*outcome.failure)) return end(EndReason::PortLost, "the port was lost");
            if (outcome.staleBytes > 0) slowLine = true;
            pause(options.arrivalPollMs, [this] { pollForModule(); });
        });
    }

    // 2. Its ID: one done before in this batch is asked about.
    void arrived(std::uint16_t id)
    {
        firstAnswerMicros = clock.microsecondsNow();
        status().moduleId = id;
        const auto before = doneIds.find(id);
        if (before == doneIds.end()) return take();
        setPhase(Phase::AskingAboutRepeat, current.address);
        owner.RepeatAsked(RepeatQuestion{id, clockOf(before->second)});
    }

    void confirm(bool again)
    {
        if (status().phase != Phase::AskingAboutRepeat) return;
        if (again) return take();
        record::ModuleRow skipped = newRow();
        skipped.result = record::ModuleResult::Skipped;
        skipped.detail = "ID " + std::to_string(*status().moduleId) + " was done at "
                         + clockOf(doneIds[*status().moduleId]) + "; not confirmed again";
        if (!record(skipped)) return;
        ++summary().skipped;
        owner.RowFinished(skipped);
        waitForDeparture();
    }

    record::ModuleRow newRow() const
    {
        record::ModuleRow r;
        r.batch = owner.batchId_;
        r.time = options.timestamp();
        r.host = options.host;
        r.user = options.user;
        r.port = options.port;
        r.line = lineText(current);
        r.stationBefore = current.address;
        r.stationAfter = current.address;
        r.moduleId = status().moduleId;
        r.profileName = options.profileName;
        r.profileSha256 = sha256Hex(options.profileText);
        r.profileText = options.profileText;
        r.version = options.version;
        return r;
    }

    // Begins and finishes a row that needs no work (a skipped module).
    bool record(record::ModuleRow& r)
    {
        auto id = store.begin(r);
        if (!id) {
            end(EndReason::RecordFailed, "the record refused the row: " + id.error());
            return false;
        }
        r.id = *id;
        r.seconds = double(clock.microsecondsNow() - firstAnswerMicros) / 1e6;
        auto done = store.finish(r);
        if (!done) {
            end(EndReason::RecordFailed, "the record refused the row: " + done.error());
            return false;
        }
        return true;
    }

    // 3. Take it in hand: its row begun, its address claimed, its settings read.
    void take()
    {
        wanted = options.profile.values;
        if (options.assign) {
            auto handed = store.claimAddress(options.assign->from, options.assign->to, owner.batchId_);
            if (!handed) return end(EndReason::RecordFailed, "the record could not hand out an address: " + handed.error());
            if (!*handed)
                return end(EndReason::RangeUsedUp, "every address of " + std::to_string(options.assign->from) + "-"
                                                       + std::to_string(options.assign->to) + " was handed out");
            claimed = **handed;
            std::erase_if(wanted, [](const SettingValue& v) { return v.key == addressSetting().key; });
            wanted.push_back({std::string(addressSetting().key), 0, static_cast<std::uint16_t>(**handed)});
        }
        ++taken;
        status().number = taken;
        writes.clear();
        confirmed = 0;
        planned = false;
        cutMayHaveTaken = false;
        row = newRow();
        auto id = store.begin(*row);
        if (!id) {
            row.reset();
            giveBackUnsentAddress();
            return end(EndReason::RecordFailed, "the record refused the row: " + id.error());
        }
        row->id = *id;
        setPhase(Phase::Reading, current.address);
        readJob = std::make_unique<jobs::ReadJob>(engine, static_cast<std::uint8_t>(current.address),
                                                  jobs::readItemsFor(wanted), blocks);
        readJob->start({}, guarded([this](const jobs::ReadJob::Result& result) { settingsRead(result); }));
    }

    void settingsRead(const jobs::ReadJob::Result& result)
    {
        if (result.failure)
            return failed(*result.failure->failure, "reading its settings: " + engine::describe(*result.failure->failure));
        jobs::ProfileWriteJob::Options o;
        o.at = current;
        o.moduleId = row->moduleId;
        o.follow = [this](const protocol::LineSettings& there, jobs::ProfileWriteJob::Followed done) {
            moveLine(there, std::move(done));
        };
        writeJob = std::make_unique<jobs::ProfileWriteJob>(engine, blocks,
                                                           profile::planApply(wanted, &result.values, {false, true}), o);
        writes = writeJob->writes();
        planned = true;
        jobs::ProfileWriteJob::Hooks hooks;
        hooks.writing = [this](std::size_t from, std::size_t) { showWriting(from); };
        hooks.written = [this](std::size_t done) { showWriting(done); };
        hooks.readingBack = [this](const auto&) { setPhase(Phase::Verifying, current.address); };
        writeJob->start(std::move(hooks), guarded([this](const jobs::ProfileWriteJob::Result& r) { written(r); }));
    }

    void showWriting(std::size_t done)
    {
        confirmed = done;
        Status& s = status();
        s.phase = Phase::Writing;
        s.station = current.address;
        s.step = static_cast<int>(confirmed);
        s.steps = static_cast<int>(writes.size());
        owner.StatusChanged(s);
    }

    // Our end goes where the module talks, reopened when the line differs.
    void moveLine(const protocol::LineSettings& there, std::function<void(const Result<void, std::string>&)> done)
    {
        const bool reopen = !sameLine(current, there);
        current = there;
        if (!reopen) return done({});
        setPhase(Phase::MovingLine, current.address);
        lineControl.moveTo(there, guarded(std::move(done)));
    }

    void lineFailed(const protocol::LineSettings& there, const std::string& failure, const std::string& left)
    {
        const std::string why = "cannot follow the module to " + lineText(there) + ": " + failure;
        if (row) finishRow(record::ModuleResult::Interrupted, why + left);
        end(EndReason::LineFailed, why);
    }

    // The write job's end is the row's.
    void written(const jobs::ProfileWriteJob::Result& r)
    {
        using End = jobs::ProfileWriteJob::End;
        confirmed = r.confirmed;
        cutMayHaveTaken = r.cut && !r.refused;
        const engine::Failure* failure = r.failure ? &*r.failure->failure : nullptr;
        switch (r.end) {
        case End::Done: return compare(r.mismatches);
        case End::WriteFailed: return writeFailed(*failure, r);
        case End::IdCheckFailed: return failed(*failure, "reading its ID again: " + engine::describe(*failure) + leftText(r));
        case End::Swapped: return swapped(*r.answeredId, leftText(r));
        case End::NotFollowed: return lineFailed(r.at, r.notFollowed, leftText(r));
        case End::ReadBackFailed:
            return failed(*failure, "reading back: " + engine::describe(*failure)
                                        + "; every write was confirmed, nothing was compared");
        case End::Halted:
        case End::Stopped: return; // no halt is asked, and stop() ends no row here
        }
    }

    void compare(const std::vector<profile::Mismatch>& mismatches)
    {
        row->mismatches.clear();
        for (const auto& m : mismatches) {
            const protocol::schema::Setting* s = protocol::schema::findSetting(m.expected.key);
            row->mismatches.push_back({profile::pathOf(m.expected), shown(m.expected),
                                       m.actual && s ? protocol::schema::plainValue(*s, *m.actual) : "nothing (refused)"});
        }
        if (row->mismatches.empty()) return finishRow(record::ModuleResult::Verified, {});
        std::string detail = std::to_string(row->mismatches.size()) + " mismatch(es):";
        for (const auto& m : row->mismatches) detail += " " + m.setting + " reads " + m.found + " (wanted " + m.wanted + ")";
        finishRow(record::ModuleResult::Mismatch, detail);
    }

    // "; 12 written, 2 not sent (channels.CH7.upper-limit, module.address)":
    // a write that failed or was cut off is neither.
    static std::string leftText(const jobs::ProfileWriteJob::Result& r)
    {
        std::string text = "; " + std::to_string(r.confirmed) + " written, " + std::to_string(r.notSent.size()) + " not sent";
        for (std::size_t i = 0; i < r.notSent.size(); ++i)
            text += (i == 0 ? " (" : ", ") + profile::pathOf(r.notSent[i]) + (i + 1 == r.notSent.size() ? ")" : "");
        return text;
    }

    void writeFailed(const engine::Failure& failure, const jobs::ProfileWriteJob::Result& r)
    {
        const std::string path = profile::pathOf(*r.cut);
        if (failure.kind == engine::ErrorKind::Exception)
            return failed(failure, "refused " + path + ": " + engine::describe(failure) + leftText(r));
        // A lost port is said once, by failed().
        const std::string how = portGone(failure) ? "" : engine::describe(failure) + " ";
        failed(failure, how + "writing " + path + " (it may have taken effect)" + leftText(r));
    }

    // An address handed out for the module in hand goes back unless its
    // write went out (it may have taken effect even when unconfirmed).
    void giveBackUnsentAddress()
    {
        if (!claimed) return;
        const int address = *std::exchange(claimed, std::nullopt);
        const auto at = std::find_if(writes.begin(), writes.end(),
                                     [](const SettingValue& v) { return v.key == addressSetting().key; });
        const auto index = static_cast<std::size_t>(at - writes.begin());
        const bool sent = at == writes.end() ? planned : index < confirmed || (index == confirmed && cutMayHaveTaken);
        // A failed give-back leaves it claimed: an address lost, never one handed out twice.
        if (!sent) (void)store.releaseAddress(address, owner.batchId_);
    }

    // A transaction failed: the row says how, and a lost port ends the batch.
    void failed(const engine::Failure& failure, const std::string& detail)
    {
        if (portGone(failure)) {
            finishRow(record::ModuleResult::Interrupted, "the port was lost: " + detail, false);
            return end(EndReason::PortLost, "the port was lost");
        }
        finishRow(failure.kind == engine::ErrorKind::Exception ? record::ModuleResult::Exception
                                                               : record::ModuleResult::NoReply,
                  detail);
    }

    // 4. The row's end; then the next module, or the batch's end.
    void finishRow(record::ModuleResult result, const std::string& detail, bool goOn = true)
    {
        if (!row) return;
        record::ModuleRow r = std::move(*row);
        row.reset();
        readJob.reset();
        writeJob.reset();
        r.result = result;
        r.detail = detail;
        r.written = static_cast<int>(confirmed);
        r.failed = static_cast<int>(writes.size() - confirmed);
        r.stationAfter = current.address;
        r.seconds = double(clock.microsecondsNow() - firstAnswerMicros) / 1e6;
        giveBackUnsentAddress();
        const auto stored = store.finish(r);
        // A row the record does not hold is no module done.
        if (!stored) r.unrecorded = stored.error();
        if (result == record::ModuleResult::Verified && stored) {
            ++summary().done;
            doneIds[*r.moduleId] = r.time;
        } else {
            ++summary().failed;
        }
        owner.RowFinished(r);
        if (!stored)
            return end(EndReason::RecordFailed, "the record could not store the end of module #" + std::to_string(taken)
                                                    + " (ID " + std::to_string(r.moduleId.value_or(0)) + ", "
                                                    + record::resultName(result) + "): " + stored.error()
                                                    + "; its row stays in-hand there");
        if (!goOn) return;
        if (options.count > 0 && taken - swaps >= options.count) return end(EndReason::Count, {});
        waitForDeparture();
    }

    // 5. Wait until the module stops answering, so that none is done twice by accident.
    void waitForDeparture()
    {
        silent = 0;
        setPhase(Phase::WaitingForDeparture, current.address);
        pollDeparture();
    }

    void pollDeparture()
    {
        const auto id = status().moduleId;
        pollId(current.address, 0, [this, id](const engine::Outcome& outcome) {
            if (!outcome.ok() && portGone(*outcome.failure)) return end(EndReason::PortLost, "the port was lost");
            const bool same = outcome.ok() && !outcome.registers().empty() && outcome.registers()[0] == id;
            silent = same ? 0 : silent + 1;
            // Another module in its place means this one has gone too.
            if (!same && (outcome.ok() || silent >= options.silentPolls)) return departed();
            pause(options.pollMs, [this] { pollDeparture(); });
        });
    }

    void departed()
    {
        const protocol::LineSettings back = base;
        moveLine(back, [this, back](const Result<void, std::string>& moved) {
            if (!moved) return lineFailed(back, moved.error(), {});
            waitForModule();
        });
    }

    // The row in hand ends Interrupted, with what was and was not written.
    void interrupt(const std::string& why)
    {
        if (!row) return;
        std::string detail = why;
        if (!planned) {
            detail += " before writing; nothing was written";
        } else {
            const auto r = writeJob->stop();
            confirmed = r.confirmed;
            cutMayHaveTaken = r.cut.has_value();
            if (r.cut) detail += "; cut off writing " + profile::pathOf(*r.cut) + " (it may have taken effect)";
            else if (status().phase == Phase::Verifying) detail += " while reading back; every write was confirmed";
            detail += leftText(r);
        }
        if (readJob) readJob->stop();
        finishRow(record::ModuleResult::Interrupted, detail, false);
    }

    void end(EndReason reason, const std::string& why)
    {
        if (status().phase == Phase::Ended) return;
        lifetime.renew();
        restoreSettings();
        pollTimer->stop();
        afterPause = nullptr;
        if (row) interrupt(reason == EndReason::Stopped ? "stopped" : why);
        if (status().phase == Phase::Ended) return; // the row's end ended it already
        readJob.reset();
        writeJob.reset();
        summary().reason = reason;
        summary().why = why;
        setPhase(Phase::Ended, current.address);
        owner.Ended(summary());
    }
};

BatchStation::BatchStation(engine::TransactionEngine& engine, Clock& clock, record::CommissionStore& store,
                           LineControl& line, BatchOptions options)
    : impl_(std::make_unique<Impl>(*this, engine, clock, store, line, std::move(options)))
{
    batchId_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

BatchStation::~BatchStation()
{
    impl_->lifetime.renew();
    impl_->restoreSettings();
}

void BatchStation::start()
{
    if (running()) return;
    summary_ = {};
    impl_->base = impl_->options.line;
    impl_->base.address = impl_->options.station;
    impl_->current = impl_->base;
    auto cutOff = impl_->store.closeCutOff(impl_->options.host, impl_->options.port);
    if (!cutOff) return impl_->end(EndReason::RecordFailed, "the record could not be checked: " + cutOff.error());
    if (!cutOff->empty()) CutOffClosed(*cutOff);
    impl_->waitForModule();
}

void BatchStation::stop()
{
    if (!running()) return;
    impl_->engine.cancelAll();
    impl_->end(EndReason::Stopped, "stopped");
}

void BatchStation::confirm(bool again) { impl_->confirm(again); }

std::string lineText(const protocol::LineSettings& line)
{
    static const char parities[] = {'N', 'O', 'E'};
    return std::to_string(line.baud) + " 8" + parities[line.parity < 0 || line.parity > 2 ? 0 : line.parity]
           + std::to_string(line.stopBits);
}

std::string sha256Hex(const std::string& text)
{
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256);
    return hash.toHex().toStdString();
}

} // namespace velt::commission
