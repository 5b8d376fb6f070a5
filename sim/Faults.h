#pragma once
// Faults the simulated module can put on its replies, for trying how a
// master copes. A fault is written KIND[:ARG][,every=N][,p=P]:
//   silent            no reply
//   crc               the reply's CRC is wrong
//   split:GAPMS       the reply goes out in two bursts GAPMS apart
//   delay:MS          the reply starts MS late
//   noise[:N]         N stray bytes (default 3) just before the reply
//   exception:CODE    an exception reply with CODE instead of the answer
//   ignore-write:REG  a write to holding register REG (decimal or 0x..) is
//                     answered as if stored but changes nothing
//   singles           a read of more than one register is refused (exception
//                     02), a single register is answered
//   drop              the connection closes instead of the reply (a network
//                     line; on a serial line there is just no reply)
// every=N applies it to every Nth reply only, p=P with probability P (0..1),
// drawn from a fixed sequence so that runs repeat. Several faults may be
// given; those that fire on a reply all apply.

#include "base/Result.h"
#include "protocol/FrameCodec.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velt::sim {

enum class FaultKind { Silent, BadCrc, Split, Delay, Noise, Exception, IgnoreWrite, Singles, Drop };

struct FaultRule {
    FaultKind kind = FaultKind::Silent;
    int arg = 0;
    int every = 1;
    double probability = 1.0;
    bool operator==(const FaultRule&) const = default;
};

// The rule, or why the text is not a fault.
Result<FaultRule, std::string> ParseFault(std::string_view text);

// One piece of a reply: sent delayMs after the previous piece ended (the
// first: after the request).
struct Burst {
    int delayMs = 0;
    protocol::Bytes bytes;
    bool operator==(const Burst&) const = default;
};
using ReplyPlan = std::vector<Burst>;

class FaultInjector {
public:
    explicit FaultInjector(std::vector<FaultRule> faults = {}, std::uint32_t seed = 4630);
    // How a reply goes out; empty for no reply. Counts every reply offered.
    ReplyPlan plan(const protocol::Bytes& reply);
    // The last plan was empty because the connection is to close.
    bool dropped() const { return dropped_; }
    // A write request (06 or 16) that must change nothing: it covers a
    // register that an ignore-write fault names.
    bool ignores(std::span<const std::uint8_t> request) const;

private:
    bool fires(std::size_t index);
    double nextUnit();

    std::vector<FaultRule> faults_;
    std::uint64_t replies_ = 0;
    bool dropped_ = false;
    std::uint32_t rng_;
};

} // namespace velt::sim
