#pragma once
// An accuracy bench on virtual time: the simulator's module session on a
// line to our engine, and the simulator's calibrator wired to that module,
// reached through its description over a scripted line whose answers can
// be spoiled. Every calibrator line received is logged with its time, so a
// test can tell what the output was left doing.

#include "calibrator/ScriptedLink.h"
#include "accuracy/AccuracyRun.h"
#include "base/VirtualClock.h"
#include "calibrator/ManualCalibrator.h"
#include "calibrator/ScpiCalibrator.h"
#include "engine/Line.h"
#include "sim/SimCalibrator.h"
#include "sim/SimSession.h"
#include "support/SessionLine.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace velt::test {

struct AccuracyRig {
    AccuracyRig()
    {
        session = std::make_unique<sim::SimSession>(modules, clock, sim::SessionOptions{},
                                                    [this](std::span<const std::uint8_t> b) { line.reply(b); });
        line.session = session.get();
        engine::Settings settings;
        settings.timeoutMs = 100;
        settings.retries = 1;
        settings.silenceMicros = 0;
        engine = std::make_unique<engine::TransactionEngine>(clock, line, settings);
    }

    // The plan's text, read as the command reads it.
    static accuracy::Plan planOf(const std::string& text)
    {
        auto plan = accuracy::parsePlan(text);
        EXPECT_TRUE(plan) << (plan ? "" : plan.error().front().text());
        return plan ? *plan : accuracy::Plan{};
    }

    // The run over the simulated calibrator (or the one given), its events gathered.
    accuracy::AccuracyRun& start(const accuracy::Plan& plan, calibrator::Calibrator* other = nullptr)
    {
        run = std::make_unique<accuracy::AccuracyRun>(*engine, clock, other ? *other : scpi, plan, 1);
        subs.push_back(run->PointFinished.subscribe([this](const accuracy::PointResult& r) { results.push_back(r); }));
        subs.push_back(run->Ended.subscribe([this](const accuracy::Summary& s) { summary = s; }));
        subs.push_back(run->StatusChanged.subscribe(
            [this](const accuracy::Status& s) { phases.emplace_back(s.phase, clock.now()); }));
        run->start();
        return *run;
    }

    // Until it has ended (or the limit, which only guards against a hang).
    void runToEnd(std::uint64_t limitMs = 3'600'000)
    {
        for (std::uint64_t t = 0; t < limitMs && !summary; t += 10) clock.advance(10);
    }

    std::vector<accuracy::Verdict> verdicts() const
    {
        std::vector<accuracy::Verdict> out;
        for (const auto& r : results) out.push_back(r.verdict);
        return out;
    }

    // The last output command the calibrator got was "off", and it is off.
    bool outputLeftOff() const
    {
        for (auto it = calibratorLog.rbegin(); it != calibratorLog.rend(); ++it) {
            if (it->rfind("calibrator RX OUTP:STAT ", 0) == 0)
                return *it == "calibrator RX OUTP:STAT OFF" && !peer.outputOn();
        }
        return !peer.outputOn();
    }

    VirtualClock clock;
    std::vector<sim::ModuleModel> modules{sim::ModuleModel(sim::ModuleConfig{}, {})};
    SessionLine line{clock};
    std::unique_ptr<sim::SimSession> session;
    std::unique_ptr<engine::TransactionEngine> engine;

    std::vector<std::string> calibratorLog;
    sim::SimCalibrator peer{modules, [this](const std::string& l) { calibratorLog.push_back(l); }};
    // What the calibrator answers; a test may spoil it.
    std::function<std::optional<std::string>(const std::string&)> responder
        = [this](const std::string& l) { return peer.command(l); };
    ScriptedLink link{clock, [this](const std::string& l) { return responder(l); }};
    calibrator::Operator person;
    calibrator::ScpiCalibrator scpi{*calibrator::parseDescription(calibrator::simulatedDescriptionText()), link, clock,
                                    person};

    std::unique_ptr<accuracy::AccuracyRun> run;
    std::vector<Connection> subs;
    std::vector<accuracy::PointResult> results;
    std::optional<accuracy::Summary> summary;
    std::vector<std::pair<accuracy::Phase, std::uint64_t>> phases; // and when
};

} // namespace velt::test
