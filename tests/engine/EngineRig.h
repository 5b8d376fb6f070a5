/*
 * Builds the transaction engine over the recording fake library on virtual time. A cComm port
 * object opens port 1 at 9600, and a SerialLine borrows it, so the line must exist before the
 * engine is built on it. Tests queue replies with reply(), advance the clock, then inspect
 * outcomes and finishedAt. Each submit callback fills both in the order the requests complete,
 * with finishedAt holding the virtual milliseconds at each completion.
 */
#pragma once
// The engine over the recording fake on virtual time: a port object holds
// COM1 open at 9600 8N1 and lends it to the engine's serial line.

#include "base/VirtualClock.h"
#include "engine/SerialLine.h"
#include "engine/TransactionEngine.h"
#include "protocol/FrameCodec.h"
#include "serial/cComm.h"
#include "support/FakeSerialLibrary.h"

#include <memory>
#include <optional>
#include <vector>

namespace velt::test {

inline protocol::Bytes hex(std::string_view text)
{
    return protocol::HexToBytes(text, " ").value();
}

struct EngineRig {
    static constexpr int kPort = 1;
    // 3.5 characters of 10 bits make 35 bits, and 35 bits at 9600 baud is 3645.8 µs, rounded up;
    // the constructor overwrites any silenceMicros it is passed with this value.
    static constexpr std::uint32_t kSilence9600 = 3646; // 8N1

    // notifies chooses whether the fake announces arriving bytes or the engine has to poll for
    // them.
    explicit EngineRig(bool notifies = false, engine::Settings settings = {})
    {
        lib.notifiesArrival = notifies;
        // Members are built in declaration order: clock, lib and pollTimer come before comm, so
        // the timer already exists here.
        comm.InitObject(*pollTimer);
        comm.OpenComm(kPort, 9600, 0, 0);
        line.emplace(lib, comm);
        settings.silenceMicros = kSilence9600;
        engine.emplace(clock, *line, settings);
    }

    void submit(engine::Request r)
    {
        engine->submit(std::move(r), [this](const engine::Outcome& o) {
            outcomes.push_back(o);
            finishedAt.push_back(clock.now());
        });
    }
    void reply(std::string_view text) { lib.queueRead(kPort, hex(text)); }
    void reply(protocol::Bytes bytes) { lib.queueRead(kPort, std::move(bytes)); }
    std::string sent() const
    {
        const auto it = lib.written.find(kPort);
        return it == lib.written.end() ? std::string() : protocol::BytesToHex(it->second);
    }
    // One sio_write per frame put on the line, so retries count too.
    std::size_t sends() const { return lib.callsNamed("sio_write").size(); }

    VirtualClock clock;
    FakeSerialLibrary lib;
    std::unique_ptr<Timer> pollTimer = clock.createTimer();
    serial::cComm comm{lib, clock};
    std::optional<engine::SerialLine> line;
    std::optional<engine::TransactionEngine> engine;
    std::vector<engine::Outcome> outcomes;
    std::vector<std::uint64_t> finishedAt;
};

} // namespace velt::test
