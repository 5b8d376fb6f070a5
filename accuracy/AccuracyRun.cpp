/*
 * Runs the accuracy test as a chain of asynchronous steps. start checks the calibrator, opens it
 * and puts it in standby. readSettings and checkSettings then compare the module with the plan and
 * may write it through settings_. nextPoint walks points_, and each point goes connect, source,
 * settle wait, then pairs of sample and readAd, then recordPoint. Every callback is wrapped in
 * lifetime_.guard, so renewing lifetime_ in end, stop, finish or the destructor leaves pending
 * replies with nothing to run. Every ending passes through end, which commands standby once the
 * calibrator was opened, then restoreSettings, then finish, which emits Ended.
 */
#include "accuracy/AccuracyRun.h"

#include "accuracy/InputKinds.h"
#include "profile/ApplyPlan.h"

#include <algorithm>
#include <cmath>

namespace velt::accuracy {
namespace {

namespace schema = protocol::schema;

// Silence, or a port gone: nothing more will come from the module.
bool moduleGone(const engine::Failure& failure)
{
    // These kinds end the run as ModuleLost. Any other failure counts as the module having
    // answered: readSettings ends with SettingsRefused, and moduleAnsweredNot fails only the point
    // in hand.
    switch (failure.kind) {
    case engine::ErrorKind::Timeout:
    case engine::ErrorKind::PortLost:
    case engine::ErrorKind::PortClosed:
    case engine::ErrorKind::Cancelled:
    case engine::ErrorKind::NeverQuiet: return true;
    default: return false;
    }
}

// The time of one conversion at a rate code ("8" samples/s: 125 ms); 0 for off.
int conversionPeriodMs(std::uint16_t rateWord)
{
    // The schema turns the rate word into its plain name, and atoi takes the leading number; a
    // name without one gives 0, which checkSettings reports as ConversionOff. The period is
    // rounded up: "60" gives (1000 + 59) / 60 = 17 ms.
    const std::string name = schema::plainValue(schema::setting(schema::SettingId::ConversionRate), rateWord);
    const int perSecond = std::atoi(name.c_str());
    return perSecond > 0 ? (1000 + perSecond - 1) / perSecond : 0;
}

// A request for the single register that holds this setting on this channel, using the setting's
// own read function.
engine::Request readOne(std::uint8_t address, schema::SettingId id, int channel)
{
    const schema::Setting& s = schema::setting(id);
    return *engine::readRegisters(address, s.readFunction, schema::registerOf(s, channel), 1);
}

std::uint16_t limitWord(double value)
{
    // Limits go to the module as signed tenths held in an unsigned word: -12.5 becomes -125, which
    // is stored as 65411.
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 10)));
}

bool isThermocouple(std::uint16_t inputType)
{
    // A code with no InputKind counts as not a thermocouple, so wantedSettings also asks for
    // limits on it.
    const InputKind* kind = findInputKind(inputType);
    return kind && kind->quantity == calibrator::Quantity::Thermocouple;
}

} // namespace

AccuracyRun::AccuracyRun(engine::TransactionEngine& engine, Clock& clock, calibrator::Calibrator& calibrator, Plan plan,
                         std::uint8_t address)
    : engine_(engine), clock_(clock), calibrator_(calibrator), plan_(std::move(plan)), address_(address),
      settings_(engine, address), timer_(clock.createTimer())
{
    // points_ holds the points of every channel, in plan order, one channel after another;
    // skipChannel and nextPoint rely on each channel's points being contiguous.
    for (const ChannelPlan& c : plan_.channels) {
        const auto points = testPoints(c, plan_.direction);
        points_.insert(points_.end(), points.begin(), points.end());
    }
    status_.points = summary_.points = static_cast<int>(points_.size());
    status_.samples = plan_.samples;
    // The timer is used as a one-shot. afterWait_ is exchanged out before it runs, so a
    // continuation that calls wait again can set a new one without having it cleared.
    timerTick_ = timer_->Tick.subscribe([this] {
        timer_->stop();
        if (auto then = std::exchange(afterWait_, nullptr)) then();
    });
}

AccuracyRun::~AccuracyRun()
{
    // Gone without an end: nothing of ours may run later.
    lifetime_.renew();
    settings_.stop();
    if (running()) calibrator_.cancel();
}

void AccuracyRun::setPhase(Phase phase)
{
    status_.phase = phase;
    // The sample counter reads 0 in every phase except Sampling.
    if (phase != Phase::Sampling) status_.sample = 0;
    StatusChanged(status_);
}

void AccuracyRun::wait(int ms, std::function<void()> then)
{
    afterWait_ = std::move(then);
    // A wait is never shorter than 1 ms, so a negative remainder from readAd fires almost at once.
    timer_->setInterval(std::max(1, ms));
    timer_->start();
}

const ChannelPlan& AccuracyRun::channelOf(const TestPoint& point) const
{
    // The result is dereferenced without a check. Every point in points_ was made from one of
    // plan_.channels, so a match always exists.
    return *std::find_if(plan_.channels.begin(), plan_.channels.end(),
                         [&](const ChannelPlan& c) { return c.channel == point.channel; });
}

// The input type, and for an analog input its limits, as the plan has them.
std::vector<SettingValue> AccuracyRun::wantedSettings() const
{
    std::vector<SettingValue> out;
    for (const ChannelPlan& c : plan_.channels) {
        out.push_back({"input-type", c.channel, c.inputType});
        // A thermocouple channel only has its input type checked or written; its limits stay as
        // the module holds them.
        if (isThermocouple(c.inputType)) continue;
        out.push_back({"lower-limit", c.channel, limitWord(c.lower)});
        out.push_back({"upper-limit", c.channel, limitWord(c.upper)});
    }
    return out;
}

// 1. The calibrator: can it source every input, is it there, and in standby.
void AccuracyRun::start()
{
    // Only a fresh run starts; once it has ended, the phase is Ended and a second start does
    // nothing.
    if (status_.phase != Phase::Idle) return;
    for (const ChannelPlan& c : plan_.channels) {
        const InputKind* kind = findInputKind(c.inputType);
        // A code without an InputKind is not checked against the calibrator here.
        if (kind && !calibrator_.canSource(kind->quantity))
            summary_.setup.push_back(
                {SetupProblem::Kind::CannotSource, c.channel, "input-type", std::nullopt, c.inputType});
    }
    if (!summary_.setup.empty()) return end(EndReason::Setup);
    setPhase(Phase::OpeningCalibrator);
    // This is set before open answers, so end also commands standby when opening or identification
    // fails.
    calibratorOpened_ = true;
    calibrator_.open(lifetime_.guard([this](const Result<std::string, calibrator::Failure>& identity) {
        if (!identity) {
            summary_.calibratorFailure = identity.error();
            return end(EndReason::CalibratorUnavailable);
        }
        summary_.identity = *identity;
        // A handler of CalibratorIdentified may stop or delete the run. The watch is false once
        // lifetime_ is renewed or gone, and then nothing here touches members.
        const auto watch = lifetime_.watch();
        CalibratorIdentified(*identity);
        if (!watch) return;
        // Whatever it was doing before, it starts from standby.
        calibrator_.standby(lifetime_.guard([this](const Result<void, calibrator::Failure>& off) {
            if (!off) {
                summary_.calibratorFailure = off.error();
                return end(EndReason::CalibratorUnavailable);
            }
            readSettings();
        }));
    }));
}

// 2. What the module holds on the tested channels.
void AccuracyRun::readSettings()
{
    setPhase(Phase::ReadingSettings);
    std::vector<SettingValue> wanted;
    for (const ChannelPlan& c : plan_.channels) {
        // Five settings are read per tested channel, whatever the plan holds. The word 0 is only a
        // placeholder.
        for (const char* key : {"input-type", "lower-limit", "upper-limit", "rate", "error-output"})
            wanted.push_back({key, c.channel, 0});
    }
    settings_.read(std::move(wanted), lifetime_.guard([this](const ModuleSettings::Read& read) {
        if (read.failure) {
            summary_.moduleFailure = read.failure;
            return end(moduleGone(*read.failure) ? EndReason::ModuleLost : EndReason::SettingsRefused);
        }
        // Each setting refused, even on its own, becomes an Unreadable problem, and the test ends
        // before anything is checked.
        for (const SettingValue& v : read.unreadable)
            summary_.setup.push_back({SetupProblem::Kind::Unreadable, v.channel, v.key, std::nullopt, 0});
        if (!summary_.setup.empty()) return end(EndReason::SettingsRefused);
        checkSettings(read.values);
    }));
}

// 3. The module as the plan wants it: checked, or written (and read back).
void AccuracyRun::checkSettings(const std::vector<SettingValue>& values)
{
    // A setting missing from the reply counts as 0. A missing rate therefore yields period 0 and a
    // ConversionOff problem.
    const auto valueOf = [&](const std::string& key, int channel) {
        const SettingValue* v = profile::findValue(values, key, channel);
        return v ? v->word : std::uint16_t{0};
    };
    for (const ChannelPlan& c : plan_.channels) {
        ChannelState& state = channels_[c.channel];
        state.periodMs = conversionPeriodMs(valueOf("rate", c.channel));
        // The channel's configured error-output value; sample treats a reading equal to it as an
        // error mark.
        state.errorMark = static_cast<std::int16_t>(valueOf("error-output", c.channel));
        if (state.periodMs == 0)
            summary_.setup.push_back(
                {SetupProblem::Kind::ConversionOff, c.channel, "rate", valueOf("rate", c.channel), 0});
    }
    const std::vector<SettingValue> wanted = wantedSettings();
    // Only settings whose module value differs from the plan's end up in writes.
    const profile::ApplyPlan differing = profile::planApply(wanted, &values, {});
    // Without write-settings, each difference is reported as Differs, with both words. With it,
    // the differences are written instead.
    if (!plan_.writeSettings) {
        for (const SettingValue& w : differing.writes)
            summary_.setup.push_back(
                {SetupProblem::Kind::Differs, w.channel, w.key, valueOf(w.key, w.channel), w.word});
    }
    // Problems from the rate check and the comparison are all collected before any write is
    // attempted.
    if (!summary_.setup.empty()) return end(EndReason::Setup);
    if (differing.writes.empty()) return nextPoint();

    // The module's own values are kept only for settings about to change, so restoreSettings puts
    // back nothing else.
    for (const SettingValue& w : differing.writes) originals_.push_back({w.key, w.channel, valueOf(w.key, w.channel)});
    setPhase(Phase::WritingSettings);
    // The whole wanted list and the values read are passed on; ModuleSettings works out the
    // differing writes again itself.
    settings_.write(wanted, values, lifetime_.guard([this](const ModuleSettings::Written& written) {
        // This is kept before the failure check, so a write that was cut short is still restored
        // at the end.
        written_ = written.written;
        if (written.failure) {
            summary_.moduleFailure = written.failure;
            return end(moduleGone(*written.failure) ? EndReason::ModuleLost : EndReason::SettingsRefused);
        }
        // The read-back shows a written value the module did not keep; each one becomes a NotKept
        // problem.
        for (const profile::Mismatch& m : written.mismatches)
            summary_.setup.push_back(
                {SetupProblem::Kind::NotKept, m.expected.channel, m.expected.key, m.actual, m.expected.word});
        if (!summary_.setup.empty()) return end(EndReason::Setup);
        nextPoint();
    }));
}

// 4. Point after point; the output is put to standby and wired anew for each channel.
void AccuracyRun::nextPoint()
{
    // All points recorded, including the skipped ones, ends the test as Done.
    if (index_ >= points_.size()) return end(EndReason::Done);
    const TestPoint& p = points_[index_];
    status_.point = static_cast<int>(index_) + 1;
    status_.current = p;
    current_ = PointResult{p};
    // A channel starts at the first point or wherever the channel number changes from the previous
    // point.
    const bool newChannel = index_ == 0 || points_[index_ - 1].channel != p.channel;
    if (!newChannel) return setPoint();
    setPhase(Phase::Connecting);
    // The first channel needs no standby here, because start already left the calibrator in
    // standby.
    if (index_ == 0) return connectTo(p.channel);
    // Before the output moves to another channel it goes to standby. A failure at this point ends
    // the test as CalibratorLost.
    calibrator_.standby(lifetime_.guard([this, channel = p.channel](const Result<void, calibrator::Failure>& off) {
        if (!off) {
            summary_.calibratorFailure = off.error();
            return end(EndReason::CalibratorLost);
        }
        connectTo(channel);
    }));
}

void AccuracyRun::connectTo(int channel)
{
    calibrator_.connect(channel, lifetime_.guard([this](const Result<void, calibrator::Failure>& connected) {
        if (connected) return setPoint();
        // Refused means the calibrator answered but cannot reach this channel, so only this
        // channel's points are lost. Any other failure ends the test.
        if (connected.error().kind != calibrator::Failure::Kind::Refused) return calibratorFailedAt(connected.error());
        skipChannel(connected.error());
    }));
}

// The output cannot reach this channel: none of its points can be tested.
void AccuracyRun::skipChannel(const calibrator::Failure& failure)
{
    const int channel = points_[index_].channel;
    // Each remaining point of the channel is recorded as CalibratorFailed with the same failure;
    // recordPoint advances index_. If a PointFinished handler ended the run, the loop stops.
    while (index_ < points_.size() && points_[index_].channel == channel) {
        current_ = PointResult{points_[index_]};
        current_->verdict = Verdict::CalibratorFailed;
        current_->calibratorFailure = failure;
        if (!recordPoint()) return;
    }
    nextPoint();
}

void AccuracyRun::setPoint()
{
    setPhase(Phase::Setting);
    calibrator_.source(current_->point.setpoint, lifetime_.guard([this](const Result<void, calibrator::Failure>& set) {
        if (!set) {
            // A refused value fails only this point. Any other failure ends the test.
            if (set.error().kind != calibrator::Failure::Kind::Refused) return calibratorFailedAt(set.error());
            current_->calibratorFailure = set.error();
            return failPoint(Verdict::CalibratorFailed);
        }
        const ChannelState& state = channels_[current_->point.channel];
        // The settle time is never shorter than one conversion: a plan settle of 100 ms on a 125
        // ms channel waits 125 ms.
        status_.settleMs = std::max(plan_.settleMs, state.periodMs);
        setPhase(Phase::Settling);
        wait(status_.settleMs, [this] { sample(0); });
    }));
}

// One sample: the physical value, then the AD value; the next one interval
// after this one began (each its own conversion at the least).
void AccuracyRun::sample(int k)
{
    status_.sample = k + 1;
    setPhase(Phase::Sampling);
    // The interval to the next sample is counted from here, so the time spent on both reads is
    // taken off the wait.
    const std::uint32_t startedAt = clock_.GetTickCount();
    const int channel = current_->point.channel;
    engine_.submit(readOne(address_, schema::SettingId::PhysicalValue, channel),
                   lifetime_.guard([this, k, startedAt](const engine::Outcome& outcome) {
                       if (!outcome.ok()) return moduleAnsweredNot(*outcome.failure);
                       const auto words = outcome.registers();
                       // An empty reply reads as 0. The register holds signed tenths, for example
                       // 2505 meaning 250.5.
                       const auto tenths = static_cast<std::int16_t>(words.empty() ? 0 : words[0]);
                       const ChannelState& state = channels_[current_->point.channel];
                       // Either the schema's error value or the channel's own error output fails
                       // the point at once. No AD read follows, and the samples already taken are
                       // kept.
                       if (tenths == schema::kPhysicalValueError || tenths == state.errorMark)
                           return failPoint(Verdict::ErrorMark);
                       readAd(k, startedAt, tenths / 10.0);
                   }));
}

void AccuracyRun::readAd(int k, std::uint32_t startedAt, double value)
{
    engine_.submit(readOne(address_, schema::SettingId::AdProtocol1, current_->point.channel),
                   lifetime_.guard([this, k, startedAt, value](const engine::Outcome& outcome) {
                       if (!outcome.ok()) return moduleAnsweredNot(*outcome.failure);
                       const auto words = outcome.registers();
                       // A value and its AD word are appended together, so both vectors always
                       // have the same length.
                       current_->values.push_back(value);
                       current_->ad.push_back(words.empty() ? 0 : words[0]);
                       if (k + 1 >= plan_.samples) return finishPoint();
                       // With an interval of 500 ms and reads that took 80 ms, the wait is 420 ms.
                       // If they took 600 ms, the wait is clamped to 1 ms.
                       const int interval
                           = std::max(plan_.sampleIntervalMs, channels_[current_->point.channel].periodMs);
                       // Unsigned subtraction gives the right difference even when the tick count
                       // wraps.
                       const auto elapsed = static_cast<int>(clock_.GetTickCount() - startedAt);
                       wait(interval - elapsed, [this, k] { sample(k + 1); });
                   }));
}

void AccuracyRun::moduleAnsweredNot(const engine::Failure& failure)
{
    current_->readFailure = failure;
    // The samples already taken stay in the point, and the verdict is set before recordPoint
    // evaluates it.
    current_->verdict = Verdict::NoReading;
    // When the module is still there, the test goes on with the next point. When it is gone, the
    // point is recorded and the test ends as ModuleLost.
    if (!moduleGone(failure)) return finishPoint();
    summary_.moduleFailure = failure;
    if (recordPoint()) end(EndReason::ModuleLost);
}

void AccuracyRun::failPoint(Verdict verdict)
{
    current_->verdict = verdict;
    finishPoint();
}

// The calibrator stopped answering or its line went: the point is its failure, and the test ends.
void AccuracyRun::calibratorFailedAt(const calibrator::Failure& failure)
{
    current_->verdict = Verdict::CalibratorFailed;
    current_->calibratorFailure = failure;
    summary_.calibratorFailure = failure;
    // The failing point is recorded first, so it is counted; end is skipped if a handler already
    // ended the run.
    if (recordPoint()) end(EndReason::CalibratorLost);
}

void AccuracyRun::finishPoint()
{
    if (recordPoint()) nextPoint();
}

// The point in hand judged, counted and told; false when the test has
// ended (or gone) meanwhile.
bool AccuracyRun::recordPoint()
{
    PointResult& r = *current_;
    // evaluate judges the point against its channel's plan, and the verdict it leaves decides
    // which counter grows.
    evaluate(r, channelOf(r.point));
    if (r.verdict == Verdict::Pass) ++summary_.passed;
    else if (r.verdict == Verdict::CalibratorFailed) ++summary_.calibratorFailed;
    else ++summary_.failed;
    results_.push_back(r);
    current_.reset();
    // index_ moves on before PointFinished is emitted, so a handler that stops the run leaves
    // notTested consistent.
    ++index_;
    const auto watch = lifetime_.watch();
    PointFinished(results_.back());
    // This returns false when a handler stopped or deleted the run; callers then must not continue
    // the chain.
    return watch && !ending_;
}

// 5. Every end: standby first, then the settings put back.
void AccuracyRun::end(EndReason reason)
{
    // end runs once. Later failures arriving during standby or restore cannot start a second
    // ending.
    if (ending_) return;
    ending_ = true;
    summary_.reason = reason;
    // Renewing before the standby command means only the ending's own replies are still run.
    lifetime_.renew();
    timer_->stop();
    // Dropping afterWait_ means a settle or sample wait cannot fire into the ending.
    afterWait_ = nullptr;
    // A settings job that was cut short reports what it had already written; that joins written_
    // so it is restored too.
    for (const SettingValue& v : settings_.stop()) written_.push_back(v);
    calibrator_.cancel();
    current_.reset();
    // For example, 10 planned points with 4 recorded leave notTested at 6.
    summary_.notTested = summary_.points - static_cast<int>(results_.size());
    // If the calibrator was never opened (a setup problem found first), standby stays NotNeeded.
    if (!calibratorOpened_) return restoreSettings();
    setPhase(Phase::Standby);
    calibrator_.standby(lifetime_.guard([this](const Result<void, calibrator::Failure>& off) {
        summary_.standby = off ? StandbyState::Confirmed : StandbyState::NotConfirmed;
        if (!off) summary_.standbyFailure = off.error();
        restoreSettings();
    }));
}

void AccuracyRun::restoreSettings()
{
    std::vector<SettingValue> back;
    for (const SettingValue& o : originals_) {
        // Only settings that written_ shows as written, or possibly written, are put back, each
        // with its original word.
        if (profile::findValue(written_, o.key, o.channel)) back.push_back(o);
    }
    if (back.empty()) return finish();
    // The summary says NotRestored before the write starts, so a second stop during Restoring
    // already finds the right state.
    summary_.restore = RestoreState::NotRestored;
    summary_.notRestored = written_;
    // With the module gone no write is tried, and everything written is reported as possibly still
    // held.
    if (summary_.reason == EndReason::ModuleLost) return finish();
    setPhase(Phase::Restoring);
    // written_ serves as the module's current values, so only settings that differ from the
    // originals are written back.
    settings_.write(back, written_, lifetime_.guard([this](const ModuleSettings::Written& restored) {
        if (restored.ok()) {
            summary_.restore = RestoreState::Restored;
            summary_.notRestored.clear();
        } else {
            summary_.restoreFailure = restored.failure;
            // Settings put back before the failure are removed from the list of what the module
            // may still hold.
            leftUnrestored(restored.written);
        }
        finish();
    }));
}

// What the module may still hold of the test's: written, and not put back.
void AccuracyRun::leftUnrestored(const std::vector<SettingValue>& putBack)
{
    // A setting counts as put back when putBack has the same key and channel, whatever the word.
    std::erase_if(summary_.notRestored,
                  [&](const SettingValue& v) { return profile::findValue(putBack, v.key, v.channel); });
}

void AccuracyRun::finish()
{
    // Renewed again so that nothing from the ending runs after Ended. The Ended phase makes
    // running() false.
    lifetime_.renew();
    setPhase(Phase::Ended);
    Ended(summary_);
}

void AccuracyRun::stop()
{
    if (!running()) return;
    // The first stop ends the test normally, through standby and restore.
    if (!ending_) return end(EndReason::Stopped);
    // Stopped again while it ends: what is in hand is given up.
    lifetime_.renew();
    // Stopped during standby: the standby command is abandoned, so its state is NotConfirmed
    // without a standbyFailure. Restore has not begun, so all of written_ is reported.
    if (status_.phase == Phase::Standby) {
        calibrator_.cancel();
        summary_.standby = StandbyState::NotConfirmed;
        if (!originals_.empty() && !written_.empty()) {
            summary_.restore = RestoreState::NotRestored;
            summary_.notRestored = written_;
        }
    } else if (status_.phase == Phase::Restoring) {
        // Stopped during restore: the write job is stopped, and whatever it had already put back
        // is taken off the list.
        leftUnrestored(settings_.stop());
    }
    finish();
}

} // namespace velt::accuracy
