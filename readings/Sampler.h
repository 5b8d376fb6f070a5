#pragma once
// Asks for one read of all eight channels per interval on the injected
// clock. A tick that finds the previous read still running is skipped, so
// requests never overlap. The module's random ID and the channels' input
// types are read first, again after every outage (the module may have been
// set up or swapped meanwhile) and when the reads go elsewhere (another
// port or station).

#include "ChannelReader.h"
#include "TrendSample.h"
#include "base/Clock.h"
#include "base/Lifetime.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace velt::readings {

enum class LinkState {
    Idle,      // not sampling
    Waiting,   // started, no answer yet
    Online,
    NoReply,
    Refused,   // exception replies
    BadReply,
    PortLost,
};

// Where the link stands after a read that ended so.
LinkState linkAfter(ReadOutcome outcome);

// The module samples come from: where the reads go ("COM5 站 1") and its
// random ID (-1 when it refused to give one).
struct TrendModule {
    std::string line;
    int id = -1;
    bool operator==(const TrendModule&) const = default;
};

class Sampler {
public:
    static constexpr int kMinIntervalMs = 200;
    static constexpr int kMaxIntervalMs = 60'000;

    // wallNowMs: milliseconds since the epoch, for the samples' time stamps;
    // line: where the reads go now (none: always the same place).
    Sampler(Clock& clock, RegisterReader read, std::function<std::int64_t()> wallNowMs,
            std::function<std::string()> line = {});
    ~Sampler();
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    // Clamped to 0.2 s .. 60 s; takes effect from the next tick.
    void setIntervalMs(int ms);
    int intervalMs() const { return intervalMs_; }

    // The first read goes out at once, then one per interval.
    void start();
    void stop();
    bool running() const { return timer_->enabled(); }
    bool busy() const { return busy_; }

    LinkState link() const { return link_; }
    // Input type codes as last read (-1 before the first read).
    const std::array<int, protocol::schema::kChannels>& inputTypes() const { return types_; }
    int skippedTicks() const { return skipped_; }
    // The module last read (valid once InputTypesRead has been raised).
    const TrendModule& module() const { return module_; }

    Event<const TrendSample&> Sampled;
    Event<LinkState> LinkChanged;
    // Another module than the one read before answers; InputTypesRead follows.
    Event<const TrendModule&> ModuleChanged;
    Event<const std::array<int, protocol::schema::kChannels>&> InputTypesRead;

private:
    void tick();
    void readModule(std::int64_t stamp, const std::string& line);
    void readTypes(std::int64_t stamp, TrendModule module);
    void readValues(std::int64_t stamp);
    void finish(std::int64_t stamp, const RegisterReply& reply);
    void setLink(LinkState state);

    RegisterReader read_;
    ChannelReader reader_;
    std::function<std::int64_t()> wallNowMs_;
    std::function<std::string()> line_;
    std::unique_ptr<Timer> timer_;
    Connection tickConnection_;
    int intervalMs_ = 1000;
    bool busy_ = false;
    bool typesKnown_ = false;
    bool moduleKnown_ = false;
    TrendModule module_;
    int skipped_ = 0;
    LinkState link_ = LinkState::Idle;
    std::array<int, protocol::schema::kChannels> types_;
    Lifetime lifetime_; // replies may come after the sampler is gone
};

} // namespace velt::readings
