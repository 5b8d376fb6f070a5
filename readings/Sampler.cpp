/*
 * Drives one read of every channel per timer tick and turns each reply into a TrendSample. A tick
 * goes straight to readValues when the input types are known and the line is unchanged. Otherwise
 * it runs readModule, then readTypes, then readValues, and each chain ends in finish. busy_ is set
 * by tick and cleared only in finish, so a tick arriving meanwhile is counted as skipped instead
 * of sending a second request. Every reply callback is wrapped by lifetime_.
 */
#include "Sampler.h"

#include "protocol/ModuleSchema.h"

#include <algorithm>
#include <utility>

namespace velt::readings {
LinkState linkAfter(ReadOutcome outcome)
{
    switch (outcome) {
    case ReadOutcome::Ok: return LinkState::Online;
    case ReadOutcome::NoReply: return LinkState::NoReply;
    case ReadOutcome::Exception: return LinkState::Refused;
    case ReadOutcome::BadReply: return LinkState::BadReply;
    case ReadOutcome::PortLost: return LinkState::PortLost;
    }
    return LinkState::NoReply;
}

// read_ is declared before reader_, so it copies read before reader_ moves from it; reordering
// those members would hand read_ a moved-from reader.
Sampler::Sampler(Clock& clock, RegisterReader read, std::function<std::int64_t()> wallNowMs,
                 std::function<std::string()> line)
    : read_(read),
      reader_(std::move(read)),
      wallNowMs_(std::move(wallNowMs)),
      line_(std::move(line)),
      timer_(clock.createTimer())
{
    types_.fill(-1);
    timer_->setInterval(intervalMs_);
    tickConnection_ = timer_->Tick.subscribe([this] { tick(); });
}

Sampler::~Sampler() = default;

void Sampler::setIntervalMs(int ms)
{
    // For example, 50 ms becomes 200 and 90,000 becomes 60,000.
    intervalMs_ = std::clamp(ms, kMinIntervalMs, kMaxIntervalMs);
    if (timer_->interval() != intervalMs_) timer_->setInterval(intervalMs_);
}

void Sampler::start()
{
    if (running()) return;
    // Each start rereads the module's ID and input types before the first values.
    typesKnown_ = false;
    setLink(LinkState::Waiting);
    timer_->start();
    tick();
}

void Sampler::stop()
{
    timer_->stop();
    setLink(LinkState::Idle);
}

void Sampler::tick()
{
    if (busy_) {
        ++skipped_;
        return;
    }
    busy_ = true;
    // The stamp is the time the read was asked for, so a slow reply does not shift the sample.
    const std::int64_t stamp = wallNowMs_();
    std::string line = line_ ? line_() : std::string();
    if (typesKnown_ && line == module_.line) {
        readValues(stamp);
        return;
    }
    readModule(stamp, line);
}

// The ID first: a module that refuses it is still sampled, as one without an ID.
void Sampler::readModule(std::int64_t stamp, const std::string& line)
{
    const auto& id = protocol::schema::setting(protocol::schema::SettingId::RandomId);
    read_(id.reg, id.registers, lifetime_.guard([this, stamp, line](const RegisterReply& reply) {
        // An exception reply only means the module gives no ID; any other failure ends this read
        // as a failed sample.
        if (!reply.ok() && reply.outcome() != ReadOutcome::Exception) {
            finish(stamp, reply);
            return;
        }
        const int moduleId = reply.ok() && reply.words.size() == 1 ? reply.words[0] : -1;
        readTypes(stamp, TrendModule{line, moduleId});
    }));
}

void Sampler::readTypes(std::int64_t stamp, TrendModule module)
{
    reader_.readChannels(protocol::schema::setting(protocol::schema::SettingId::InputType),
                         lifetime_.guard([this, stamp, module = std::move(module)](const RegisterReply& reply) {
        if (!reply.ok()) {
            finish(stamp, reply);
            return;
        }
        // Only the low byte of each word is kept as the channel's input type code.
        for (int ch = 0; ch < protocol::schema::kChannels; ++ch) types_[static_cast<std::size_t>(ch)] = reply.words[static_cast<std::size_t>(ch)] & 0xFF;
        typesKnown_ = true;
        // The first module read raises no ModuleChanged, since there is nothing to compare it
        // with.
        const bool changed = moduleKnown_ && module != module_;
        module_ = module;
        moduleKnown_ = true;
        if (changed) ModuleChanged(module_);
        InputTypesRead(types_);
        readValues(stamp);
    }));
}

void Sampler::readValues(std::int64_t stamp)
{
    reader_.readChannels(protocol::schema::setting(protocol::schema::SettingId::PhysicalValue),
                         lifetime_.guard([this, stamp](const RegisterReply& reply) { finish(stamp, reply); }));
}

void Sampler::finish(std::int64_t stamp, const RegisterReply& reply)
{
    busy_ = false;
    TrendSample sample;
    sample.epochMs = stamp;
    sample.failure = reply.failure;
    sample.retried = reply.retried;
    if (reply.ok()) {
        for (int ch = 0; ch < protocol::schema::kChannels; ++ch) {
            sample.tenths[static_cast<std::size_t>(ch)] = static_cast<std::int16_t>(reply.words[static_cast<std::size_t>(ch)]);
        }
    } else if (reply.outcome() == ReadOutcome::NoReply || reply.outcome() == ReadOutcome::PortLost) {
        // Silence or a lost port makes the next tick reread the ID and types, as the module may
        // have been swapped.
        typesKnown_ = false;
    }
    // A reply that lands after stop() still belongs to the record, but the
    // link stays idle.
    if (running()) setLink(linkAfter(reply.outcome()));
    Sampled(sample);
}

void Sampler::setLink(LinkState state)
{
    if (state == link_) return;
    link_ = state;
    LinkChanged(state);
}

} // namespace velt::readings
