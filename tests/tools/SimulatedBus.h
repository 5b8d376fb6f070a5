#pragma once
// The recording serial fake with simulated modules behind one port: each
// request written there is served by the module it names, and the reply
// arrives a little later on virtual time. Only at the modules' own rate.
// A test can make the modules fall silent after some requests, or change
// a module between requests.

#include "base/VirtualClock.h"
#include "serial/LineTables.h"
#include "sim/ModuleModel.h"
#include "sim/SlaveProtocol.h"
#include "support/FakeSerialLibrary.h"

#include <functional>
#include <vector>

namespace velt::test {

class SimulatedBus : public FakeSerialLibrary {
public:
    SimulatedBus(VirtualClock& clock, std::vector<std::uint8_t> addresses, int port = 1, long baud = 9600)
        : clock_(clock), port_(port), baud_(baud)
    {
        for (std::uint8_t a : addresses) modules.emplace_back(sim::ModuleConfig{a, 5, 4630u + a}, LocalTime{});
        openablePorts = {port};
    }

    int sio_write(int port, const std::uint8_t* buf, int len) override
    {
        const int n = FakeSerialLibrary::sio_write(port, buf, len);
        if (port != port_ || serial::BaudRateOfCode(baudCodes[port]) != baud_) return n;
        ++requests;
        if (answerLimit >= 0 && requests > answerLimit) return n;
        const std::vector<std::uint8_t> frame(buf, buf + len);
        auto reply = sim::ServeBus(modules, frame, clock_.now());
        if (afterServe) afterServe(frame);
        if (reply) clock_.schedule(replyDelayMs, [this, port, r = *reply] { queueRead(port, r); });
        return n;
    }

    std::vector<sim::ModuleModel> modules;
    int replyDelayMs = 20;
    int answerLimit = -1; // requests answered before the line goes quiet; -1: all
    int requests = 0;
    std::function<void(const std::vector<std::uint8_t>& request)> afterServe;

private:
    VirtualClock& clock_;
    int port_;
    long baud_;
};

} // namespace velt::test
