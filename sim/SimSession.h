#pragma once
// The module on its line: bytes in, frames gathered, requests served, the
// replies put through the faults and written out, paced at the line rate if
// asked. All waiting goes through the injected Clock, so the same code runs
// on the event loop and, in tests, on virtual time.

#include "base/Clock.h"
#include "sim/Faults.h"
#include "sim/ModuleModel.h"
#include "sim/SlaveFramer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velt::sim {

struct SessionOptions {
    int baud = 9600;
    bool pace = false; // one character time (11 bits) per byte
    std::vector<FaultRule> faults;
    std::uint32_t seed = 4630;
};

class SimSession {
public:
    using Writer = std::function<void(std::span<const std::uint8_t>)>;
    using Log = std::function<void(const std::string&)>;
    // Why a module does not hear the master now (its line is at other
    // settings); nullopt when it does.
    using LineCheck = std::function<std::optional<std::string>(const ModuleModel&)>;

    // The model's time runs from 0 at the session's start. Several modules
    // share the line as a bus, each answering its own station address.
    SimSession(std::span<ModuleModel> modules, Clock& clock, const SessionOptions& options, Writer writer);
    SimSession(ModuleModel& module, Clock& clock, const SessionOptions& options, Writer writer)
        : SimSession(std::span<ModuleModel>(&module, 1), clock, options, std::move(writer))
    {
    }

    void receive(std::span<const std::uint8_t> bytes);
    std::uint64_t nowMs();
    void setLog(Log log) { log_ = std::move(log); }
    // Requests that the addressed module would not hear go unanswered.
    void setLineCheck(LineCheck check) { lineCheck_ = std::move(check); }
    // What a drop fault does: close the connection (nothing on a serial line).
    void setDropper(std::function<void()> drop) { drop_ = std::move(drop); }
    bool sending() const { return !queue_.empty(); }

private:
    struct Pending {
        std::uint64_t dueMs;
        protocol::Bytes bytes;
    };
    void serve(const protocol::Bytes& frame);
    void enqueue(const ReplyPlan& plan);
    void flushDue();
    void armQuietTimer();
    void onQuiet();

    std::span<ModuleModel> modules_;
    Clock& clock_;
    SessionOptions options_;
    Writer writer_;
    Log log_;
    LineCheck lineCheck_;
    std::function<void()> drop_;
    SlaveFramer framer_;
    FaultInjector faults_;
    std::unique_ptr<Timer> quietTimer_;
    std::unique_ptr<Timer> sendTimer_;
    Connection quietTick_;
    Connection sendTick_;
    std::deque<Pending> queue_;
    std::uint64_t lineFreeMs_ = 0;
    std::uint32_t lastTick_;
    std::uint64_t elapsedMs_ = 0;
};

} // namespace velt::sim
