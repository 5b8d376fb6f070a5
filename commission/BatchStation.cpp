#include "BatchStation.h"

#include "base/Lifetime.h"
#include "engine/LineTiming.h"
#include "jobs/ModuleJobs.h"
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

jobs::WriteWords englishWords()
{
    return {[](const engine::Failure& failure, int) { return engine::describe(failure); }, "stopped"};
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
    profile::ApplyPlan plan;
    std::vector<SettingValue> writes; // ordinary ones, then the line ones
    std::size_t firstLineWrite = 0;
    std::size_t confirmed = 0;        // writes echoed
    bool planned = false;             // writes is the plan made from the module's settings
    bool cutMayHaveTaken = false;     // the write at `confirmed` failed or was cut off, and may have taken
    std::optional<int> claimed;       // the address handed out for the module in hand
    std::unique_ptr<jobs::ReadJob> readJob;
    std::unique_ptr<jobs::WriteJob> writeJob;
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

    // The module in hand is the one taken: its ID is read again wherever
    // another could have been put in its place, and a change ends its row.
    void checkIdentity(std::function<void()> then)
    {
        engine.submit(idRequest(current.address), guarded([this, then = std::move(then)](const engine::Outcome& outcome) {
            if (!outcome.ok())
                return failed(*outcome.failure, "reading its ID again: " + engine::describe(*outcome.failure) + leftSoFar());
            const auto answered = outcome.registers();
            if (!answered.empty() && answered[0] != *row->moduleId) return swapped(answered[0]);
            then();
        }));
    }

    // Its row ends as what it is; the module found in its place is a new arrival.
    void swapped(std::uint16_t answered)
    {
        const std::string detail = "the module changed while in hand: ID " + std::to_string(*row->moduleId)
                                   + " was taken, ID " + std::to_string(answered) + " answered" + leftSoFar();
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
        plan = {};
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
        plan = profile::planApply(wanted, &result.values, {false, true});
        for (const auto& v : plan.writes)
            if (!profile::isLineSetting(v.key)) writes.push_back(v);
        firstLineWrite = writes.size();
        for (const auto& v : plan.writes)
            if (profile::isLineSetting(v.key)) writes.push_back(v);
        planned = true;
        checkIdentity([this] { writeFrom(0); });
    }

    // Writes writes[from, firstLineWrite) as one job, then each line
    // setting alone, following the module after each.
    void writeFrom(std::size_t from)
    {
        if (from >= writes.size()) return verify();
        const std::size_t to = from < firstLineWrite ? firstLineWrite : from + 1;
        std::vector<SettingValue> part(writes.begin() + static_cast<std::ptrdiff_t>(from),
                                       writes.begin() + static_cast<std::ptrdiff_t>(to));
        showWriting();
        writeJob = std::make_unique<jobs::WriteJob>(engine, static_cast<std::uint8_t>(current.address), part,
                                                    englishWords());
        writeJob->start(
            [this, from](int done, int) {
                confirmed = from + static_cast<std::size_t>(done);
                showWriting();
            },
            guarded([this, from, to](const jobs::WriteJob::Result& result) {
                confirmed = from + result.report.written.size();
                if (result.failure) return writeFailed(*result.failure->failure);
                if (to == from + 1 && from >= firstLineWrite) return follow(writes[from], to);
                checkIdentity([this, to] { writeFrom(to); });
            }));
    }

    void showWriting()
    {
        Status& s = status();
        s.phase = Phase::Writing;
        s.station = current.address;
        s.step = static_cast<int>(confirmed);
        s.steps = static_cast<int>(writes.size());
        owner.StatusChanged(s);
    }

    // The module talks at its new setting from now on: our end goes there,
    // and asks it who it is.
    void follow(const SettingValue& written, std::size_t next)
    {
        const auto there = protocol::lineAfterWrite(current, written).value_or(current);
        moveLine(there, [this, next] { checkIdentity([this, next] { writeFrom(next); }); });
    }

    void moveLine(const protocol::LineSettings& there, std::function<void()> then)
    {
        const bool reopen = !sameLine(current, there);
        current = there;
        if (!reopen) return then();
        setPhase(Phase::MovingLine, current.address);
        lineControl.moveTo(there, guarded([this, there, then = std::move(then)](const LineControl::Moved& moved) {
            if (moved) return then();
            const std::string why = "cannot follow the module to " + lineText(there) + ": " + moved.error();
            if (row) finishRow(record::ModuleResult::Interrupted, why + leftSoFar());
            end(EndReason::LineFailed, why);
        }));
    }

    void verify()
    {
        setPhase(Phase::Verifying, current.address);
        std::vector<SettingValue> expected = plan.writes;
        expected.insert(expected.end(), plan.unchanged.begin(), plan.unchanged.end());
        readJob = std::make_unique<jobs::ReadJob>(engine, static_cast<std::uint8_t>(current.address),
                                                  jobs::readItemsFor(expected), blocks);
        readJob->start({}, guarded([this, expected](const jobs::ReadJob::Result& result) {
            if (result.failure)
                return failed(*result.failure->failure, "reading back: " + engine::describe(*result.failure->failure)
                                                            + "; every write was confirmed, nothing was compared");
            checkIdentity([this, expected, values = result.values] { compare(expected, values); });
        }));
    }

    void compare(const std::vector<SettingValue>& expected, const std::vector<SettingValue>& values)
    {
        row->mismatches.clear();
        for (const auto& m : profile::verify(expected, values)) {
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
    // the write at `confirmed` is left out when it failed or was cut off.
    std::string leftText(bool cut) const
    {
        const std::size_t from = std::min(writes.size(), confirmed + (cut ? 1 : 0));
        std::string text = "; " + std::to_string(confirmed) + " written, " + std::to_string(writes.size() - from) + " not sent";
        for (std::size_t i = from; i < writes.size(); ++i)
            text += (i == from ? " (" : ", ") + profile::pathOf(writes[i]) + (i + 1 == writes.size() ? ")" : "");
        return text;
    }

    // Between writes, or before the plan is made: nothing is cut off.
    std::string leftSoFar() const { return planned ? leftText(false) : "; nothing was written"; }

    void writeFailed(const engine::Failure& failure)
    {
        const std::string path = profile::pathOf(writes[confirmed]);
        if (failure.kind == engine::ErrorKind::Exception)
            return failed(failure, "refused " + path + ": " + engine::describe(failure) + leftText(true));
        cutMayHaveTaken = true;
        // A lost port is said once, by failed().
        const std::string how = portGone(failure) ? "" : engine::describe(failure) + " ";
        failed(failure, how + "writing " + path + " (it may have taken effect)" + leftText(true));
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
        protocol::LineSettings back = base;
        moveLine(back, [this] { waitForModule(); });
    }

    // The row in hand ends Interrupted, with what was and was not written.
    void interrupt(const std::string& why)
    {
        if (!row) return;
        std::string detail = why;
        bool cut = false;
        if (writeJob && writeJob->running()) {
            const auto result = writeJob->stop(); // confirmed already counts what it wrote
            if (result.report.failed) {
                detail += "; cut off writing " + profile::pathOf(*result.report.failed) + " (it may have taken effect)";
                cut = cutMayHaveTaken = true;
            }
        } else if (!planned) {
            detail += " before writing";
        } else if (status().phase == Phase::Verifying) {
            detail += " while reading back; every write was confirmed";
        }
        detail += planned ? leftText(cut) : "; nothing was written";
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
