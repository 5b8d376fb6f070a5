#pragma once
// A calibrator's line on virtual time: what is sent is kept (line ends
// stripped), and a responder gives each line's answer, which arrives a few
// milliseconds later. Either a script, or the simulator's own calibrator.

#include "base/VirtualClock.h"
#include "calibrator/TextLink.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velt::test {

class ScriptedLink : public calibrator::TextLink {
public:
    using Responder = std::function<std::optional<std::string>(const std::string& line)>;

    ScriptedLink(VirtualClock& clock, Responder responder) : clock_(clock), responder_(std::move(responder)) { }

    bool send(const std::string& text) override
    {
        if (gone) return false;
        std::string line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        sent.push_back(line);
        endings.push_back(text.substr(line.size()));
        if (const auto answer = responder_(line)) {
            clock_.schedule(answerDelayMs, [this, a = *answer] {
                if (!gone) LineReceived(a);
            });
        }
        return true;
    }
    void lose(const std::string& why)
    {
        gone = true;
        Lost(why);
    }

    std::vector<std::string> sent;
    std::vector<std::string> endings;
    bool gone = false;
    std::uint64_t answerDelayMs = 5;

private:
    VirtualClock& clock_;
    Responder responder_;
};

} // namespace velt::test
