#pragma once
// What both throughput figures share: a figure of reads done and failed
// in a time, the transaction engine's loop of one-register reads on a port
// opened as the command opens it (a device or a network line), and
// libmodbus's loop of the same reads (a peer for the figures only).

#include "cli/ModuleSession.h"
#include "engine/TransactionEngine.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <modbus.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

inline constexpr std::uint16_t kRegister = 0x1E;

struct Figure {
    std::string master;
    int done = 0;
    int failed = 0;
    int sends = 0; // for the engine: retries show here
    double seconds = 0;
    double perSecond() const { return seconds > 0 ? done / seconds : 0; }
    Figure& operator+=(const Figure& more)
    {
        done += more.done;
        failed += more.failed;
        sends += more.sends;
        seconds += more.seconds;
        return *this;
    }
};

// Reads of kRegister from station 1, each sent when the last one ended, on
// a port the command's own way opens (the port, its line settings and the
// engine's settings as velt4630 gives them for line); silenceOverride only
// for a figure beside that one, never in its place.
inline Figure engineLoop(const velt::cli::LineOptions& line, int reads, const std::string& name,
                         std::optional<std::uint32_t> silenceOverride = std::nullopt)
{
    Figure f{name};
    auto session = velt::cli::ModuleSession::open(line);
    if (!session) {
        std::printf("%s: %s\n", name.c_str(), session.error().message.c_str());
        return f;
    }
    velt::engine::TransactionEngine& engine = (*session)->engine();
    if (silenceOverride) engine.settings().silenceMicros = *silenceOverride;
    const velt::engine::Request request = *velt::engine::readRegisters(1, velt::engine::kReadHolding, kRegister, 1);
    QEventLoop loop;
    int remaining = reads;
    std::function<void(const velt::engine::Outcome&)> next = [&](const velt::engine::Outcome& o) {
        (o.ok() ? f.done : f.failed)++;
        f.sends += o.attempts;
        if (--remaining == 0) return loop.quit();
        engine.submit(request, next);
    };
    QElapsedTimer t;
    t.start();
    engine.submit(request, next);
    loop.exec();
    f.seconds = t.nsecsElapsed() / 1e9;
    return f;
}

// The command's line options for a port at a rate, all else its defaults.
inline velt::cli::LineOptions commandLine(const std::string& port, int baud)
{
    velt::cli::LineOptions line;
    line.port = port;
    line.baud = baud;
    return line;
}

// The same reads by a libmodbus master already set up (RTU or TCP); it is
// connected, used and freed here.
inline Figure libmodbusLoop(modbus_t* ctx, int reads, const std::string& name)
{
    Figure f{name};
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        if (ctx) modbus_free(ctx);
        return f;
    }
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < reads; ++i) {
        std::uint16_t value = 0;
        (modbus_read_registers(ctx, kRegister, 1, &value) == 1 ? f.done : f.failed)++;
    }
    f.seconds = t.nsecsElapsed() / 1e9;
    modbus_close(ctx);
    modbus_free(ctx);
    return f;
}
