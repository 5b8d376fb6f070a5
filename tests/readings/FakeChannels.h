#pragma once
// A module behind the trend's read function, answering on virtual time:
// registers by number, a reply delay, blocks refused on request, and an
// outcome to force. It records every request and how many were in flight.

#include "base/VirtualClock.h"
#include "readings/RegisterRead.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace velt::test {

class FakeChannels {
public:
    explicit FakeChannels(VirtualClock& clock) : clock_(clock)
    {
        registers[0x0021] = 48879; // the random ID
        for (int ch = 0; ch < 8; ++ch) {
            registers[static_cast<std::uint16_t>(0x00DC + ch)] = 0x10;  // K
            registers[static_cast<std::uint16_t>(0x0028 + ch)] = static_cast<std::uint16_t>(100 * (ch + 1));
        }
    }

    readings::RegisterReader reader()
    {
        return [this](std::uint16_t first, std::uint16_t count, readings::ReplyHandler done) {
            requests.emplace_back(first, count);
            ++inFlight;
            maxInFlight = std::max(maxInFlight, inFlight);
            clock_.schedule(delayMs, [this, first, count, done = std::move(done)] {
                --inFlight;
                done(answer(first, count));
            });
        };
    }

    void setValue(int ch, std::int16_t tenths)
    {
        registers[static_cast<std::uint16_t>(0x0028 + ch)] = static_cast<std::uint16_t>(tenths);
    }

    std::map<std::uint16_t, std::uint16_t> registers;
    std::uint64_t delayMs = 50;
    bool refuseBlocks = false;
    std::optional<readings::RegisterReply> forced;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> requests;
    int inFlight = 0;
    int maxInFlight = 0;

private:
    readings::RegisterReply answer(std::uint16_t first, std::uint16_t count) const
    {
        if (forced) return *forced;
        if (refuseBlocks && count > 1) return readings::RegisterReply::failed(engine::ErrorKind::Exception, 0x02);
        readings::RegisterReply reply;
        for (std::uint16_t r = first; r < first + count; ++r) {
            const auto it = registers.find(r);
            if (it == registers.end()) return readings::RegisterReply::failed(engine::ErrorKind::Exception, 0x02);
            reply.words.push_back(it->second);
        }
        return reply;
    }

    VirtualClock& clock_;
};

} // namespace velt::test
