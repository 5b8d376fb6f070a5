#pragma once
// Our end of a line for interoperability tests: a port of the engine's own
// (COM1, mapped for this run to a device or a network line) at 9600 8N1,
// with a transaction engine on it and its requests run to completion.

#include "base/QtClock.h"
#include "engine/OwnPort.h"
#include "engine/QtEventLoopRun.h"
#include "serial/QtSerialLibrary.h"

#include <memory>
#include <optional>
#include <string>

namespace velt::test {

struct EngineEnd {
    explicit EngineEnd(const std::string& device, engine::Settings settings = {})
    {
        lib.portMap().setOverride(1, device);
        openCode = port.open(1, 9600, engine::Parity::None, 1);
        if (openCode != 0) return;
        settings.silenceMicros = port.silenceMicros();
        engine = std::make_unique<engine::TransactionEngine>(clock, port.line(), settings);
    }
    engine::Outcome run(std::optional<engine::Request> r) { return engine::runOnEventLoop(*engine, *r); }

    QtClock clock;
    serial::QtSerialLibrary lib{serial::PortMap{}};
    engine::OwnPort port{lib, clock};
    std::int32_t openCode = -1;
    std::unique_ptr<engine::TransactionEngine> engine;
};

} // namespace velt::test
