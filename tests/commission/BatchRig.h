#pragma once
// A commissioning bench on virtual time: the simulator's own session on a
// line of our end's settings (a module hears only a master at its own), its
// modules put on and taken off as the simulator's --control does, the batch
// over an engine on that line, and the record in memory. An operator takes
// each module off a while after the batch has done it and puts the next on.

#include "base/VirtualClock.h"
#include "commission/BatchStation.h"
#include "engine/Line.h"
#include "profile/Profile.h"
#include "sim/BenchControl.h"
#include "sim/LineSettings.h"
#include "sim/SimSession.h"
#include "support/SessionLine.h"
#include "support/MemoryCommissionStore.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace velt::test {

struct BatchRig : commission::LineControl {
    explicit BatchRig(std::vector<sim::FaultRule> faults = {})
    {
        sim::SessionOptions options;
        options.faults = std::move(faults);
        session = std::make_unique<sim::SimSession>(modules, clock, options,
                                                    [this](std::span<const std::uint8_t> b) { line.reply(b); });
        session->setLog([this](const std::string& text) { log.push_back(text); });
        session->setLineCheck([this](const sim::ModuleModel& m) -> std::optional<std::string> {
            if (auto away = sim::BenchControl::absence(bench.present())) return away;
            return sim::lineMismatch(master, m);
        });
        line.session = session.get();
        bench.command("leave", {}, 0);
        engine::Settings settings;
        settings.timeoutMs = 100;
        settings.retries = 1;
        settings.silenceMicros = 4000;
        engine = std::make_unique<engine::TransactionEngine>(clock, line, settings);
    }

    // LineControl: our end reopened at other settings.
    void moveTo(const protocol::LineSettings& to, Done done) override
    {
        moves.push_back(to);
        clock.schedule(5, [this, to, done] {
            master.baud = static_cast<int>(to.baud);
            master.stopBits = to.stopBits;
            master.parity = to.parity == 1 ? sim::LineParity::Odd : to.parity == 2 ? sim::LineParity::Even
                                                                                   : sim::LineParity::None;
            done({});
        });
    }

    void arrive(std::uint16_t id) { control("arrive " + std::to_string(id)); }
    void leave() { control("leave"); }
    void control(const std::string& command) { log.push_back("-- " + bench.command(command, {}, session->nowMs())); }

    static profile::Profile profileOf(const std::string& text)
    {
        return *profile::parseProfile(text);
    }

    commission::BatchOptions options(const std::string& profileText) const
    {
        commission::BatchOptions o;
        o.profile = profileOf(profileText);
        o.profileName = "bench.json";
        o.profileText = profileText;
        o.port = "COM5";
        o.host = "bench-1";
        o.user = "tester";
        o.version = "1.1";
        o.timestamp = [this] { return "2026-12-14T10:" + std::to_string(32 + clock.now() / 60000 % 10) + ":00+01:00"; };
        return o;
    }

    // The batch, with an operator who takes each module off `stayMs` after
    // the batch has done it and puts the next of `arrivals` on `gapMs` later.
    commission::BatchStation& startBatch(commission::BatchOptions o)
    {
        station = std::make_unique<commission::BatchStation>(*engine, clock, store, *this, std::move(o));
        subs.push_back(station->RowFinished.subscribe([this](const record::ModuleRow& r) { rows.push_back(r); }));
        subs.push_back(station->Ended.subscribe([this](const commission::Summary& s) { summary = s; }));
        subs.push_back(station->StatusChanged.subscribe([this](const commission::Status& s) {
            if (s.phase == commission::Phase::WaitingForDeparture) {
                clock.schedule(stayMs, [this] {
                    leave();
                    putNextOn(gapMs);
                });
            }
        }));
        station->start();
        putNextOn(gapMs);
        return *station;
    }

    void putNextOn(std::uint64_t afterMs)
    {
        if (arrivals.empty()) return;
        const std::uint16_t id = arrivals.front();
        arrivals.pop_front();
        clock.schedule(afterMs, [this, id] { arrive(id); });
    }

    // The log's write requests answered (or not) per arrival: "W" for a
    // write stored, "I" for one answered but not stored, "-" for one not heard.
    std::vector<std::string> writesPerArrival() const
    {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i].rfind("-- arrived", 0) == 0) out.emplace_back();
            if (out.empty() || log[i].rfind("RX ", 0) != 0 || log[i].substr(6, 2) != "06") continue;
            const std::string next = i + 1 < log.size() ? log[i + 1] : "";
            out.back() += next.find("not heard") != std::string::npos ? "-"
                          : next.find("not stored") != std::string::npos ? "I"
                                                                          : "W";
        }
        return out;
    }

    VirtualClock clock;
    std::vector<sim::ModuleModel> modules{sim::ModuleModel(sim::ModuleConfig{}, {})};
    sim::BenchControl bench{modules, {sim::ModuleConfig{}}};
    sim::LineSettings master{9600, 1, sim::LineParity::None};
    SessionLine line{clock};
    std::unique_ptr<sim::SimSession> session;
    std::unique_ptr<engine::TransactionEngine> engine;
    MemoryCommissionStore store;
    std::vector<std::string> log;
    std::vector<protocol::LineSettings> moves;

    std::unique_ptr<commission::BatchStation> station;
    std::vector<Connection> subs;
    std::vector<record::ModuleRow> rows;
    std::optional<commission::Summary> summary;
    std::deque<std::uint16_t> arrivals;
    std::uint64_t stayMs = 300;
    std::uint64_t gapMs = 2000; // longer than the batch takes to see a module gone
};

} // namespace velt::test
