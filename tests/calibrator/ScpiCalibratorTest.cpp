// The calibrator worked over its remote interface, on virtual time: the
// lines its description makes for each kind of command set, against the
// simulator's own calibrator and a scripted one; and each way it can fail
// (an error in its queue, no answer, a lost line) comes out as its own kind.

#include "ScriptedLink.h"
#include "calibrator/ScpiCalibrator.h"
#include "sim/SimCalibrator.h"

#include <QFile>

#include <gtest/gtest.h>

namespace velt::test {
namespace {

using calibrator::Failure;
using calibrator::Quantity;
using calibrator::Setpoint;
using Lines = std::vector<std::string>;

// Reads a calibrator description from the calibrators directory and parses it. A file that will
// not open is reported under its name, but the read and parse still go on.
calibrator::Description description(const char* file)
{
    QFile f(QStringLiteral(VELT_CALIBRATORS_DIR "/") + QString::fromLatin1(file));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    return *calibrator::parseDescription(f.readAll().toStdString());
}

// The result of a call, once virtual time has let it end.
struct Outcome {
    bool ended = false;
    Result<void, Failure> result;
    // The callback captures this, so the Outcome must outlive the call it is given to. Handing
    // done() to a second call lets the later result overwrite the first.
    calibrator::Done done()
    {
        return [this](const Result<void, Failure>& r) {
            ended = true;
            result = r;
        };
    }
};

// Member order matters: peer is built from modules, link's responder forwards every line to peer,
// and the calibrator holds link, clock and person. Each member must therefore be declared before
// the ones that use it.
struct SimRig {
    VirtualClock clock;
    // One simulated module with its default configuration; the simulated calibrator drives its
    // channels.
    std::vector<sim::ModuleModel> modules{sim::ModuleModel(sim::ModuleConfig{}, {})};
    sim::SimCalibrator peer{modules};
    ScriptedLink link{clock, [this](const std::string& line) { return peer.command(line); }};
    calibrator::Operator person;
    calibrator::ScpiCalibrator calibrator{*calibrator::parseDescription(calibrator::simulatedDescriptionText()), link,
                                          clock, person};
};

TEST(ScpiCalibrator, WorksTheSimulatorsCalibratorThroughItsDescription)
{
    SimRig rig;
    std::optional<std::string> identity;
    rig.calibrator.open([&](const Result<std::string, Failure>& r) { identity = r.value_or("failed"); });
    rig.clock.advance(100);
    ASSERT_TRUE(identity);
    // rfind with position 0 only matches at the start, so this is a starts-with check on the
    // identity.
    EXPECT_EQ(identity->rfind("velt4630-sim,calibrator,0,", 0), 0u) << *identity;

    Outcome routed, sourced, hot, off;
    // connect and source each get 100 ms of virtual time, which is enough for their error queries
    // to be answered.
    rig.calibrator.connect(7, routed.done());
    rig.clock.advance(100);
    rig.calibrator.source({Quantity::Milliamps, 12, "", {}, 7}, sourced.done());
    rig.clock.advance(100);
    ASSERT_TRUE(routed.ended && routed.result && sourced.ended && sourced.result);
    // 12 mA sourced while routed to channel 7 must show up as 500 in that channel's physical
    // reading.
    EXPECT_EQ(rig.modules[0].reading(7, 0).physical, 500);

    // Cleared so that the expected list below holds only this round's lines.
    rig.link.sent.clear();
    // connect and source are queued back to back with no time between them; their lines still go
    // out in call order. Channel 0 goes out as "ROUT:CHAN 1", so channels count from zero here and
    // from one on the wire.
    rig.calibrator.connect(0, routed.done());
    // The reference junction {false, 25} produces the manual-mode and "RJUN 25" lines. 250.5 °C is
    // expected to read back as 2505.
    rig.calibrator.source({Quantity::Thermocouple, 250.5, "K", {false, 25}, 0}, hot.done());
    rig.clock.advance(100);
    ASSERT_TRUE(hot.ended && hot.result);
    EXPECT_EQ(rig.modules[0].reading(0, 0).physical, 2505);
    // The output is on already: not switched on again.
    EXPECT_EQ(rig.link.sent,
              (Lines{"ROUT:CHAN 1", "SYST:ERR?", "SOUR:TC:RJUN:MODE MAN", "SOUR:TC:RJUN 25", "SOUR:FUNC TC",
                     "SOUR:TC:TYPE K", "SOUR:TEMP 250.5", "SYST:ERR?"}));

    rig.calibrator.standby(off.done());
    rig.clock.advance(100);
    ASSERT_TRUE(off.ended && off.result);
    EXPECT_FALSE(rig.peer.outputOn());
    // The simulator's description ends its lines with a bare LF.
    EXPECT_EQ(rig.link.endings.front(), "\n");
}

TEST(ScpiCalibrator, SpeaksTheMultifunctionKindAsItsDescriptionSays)
{
    VirtualClock clock;
    // Scripted multifunction instrument: it answers only the identity and "ERR?" queries, and
    // every other line gets no answer.
    ScriptedLink link(clock, [](const std::string& line) -> std::optional<std::string> {
        if (line == "*IDN?") return "MAKER,MODEL 7,0,2.1";
        if (line == "ERR?") return "0,No Error";
        return std::nullopt;
    });
    calibrator::Operator person;
    std::vector<std::pair<calibrator::Instruction::Kind, bool>> asked;
    // Records each instruction the operator is given, together with whether the calibrator waits
    // for a confirmation.
    const auto subscription = person.Asked.subscribe(
        [&](const calibrator::Instruction& i, bool awaits) { asked.emplace_back(i.kind, awaits); });
    calibrator::ScpiCalibrator calibrator(description("multifunction-example.json"), link, clock, person);
    std::string identity;
    calibrator.open([&](const Result<std::string, Failure>& r) { identity = r.value_or("failed"); });
    clock.advance(50);
    EXPECT_EQ(identity, "MAKER,MODEL 7,0,2.1");

    // No route: the person at the bench connects it, and says so.
    Outcome connected, first, second, off;
    // This description has no route command, so connect hands the job to the person. A full second
    // of virtual time does not end the call; only confirm() does. confirm() ends it at once, with
    // no time advanced.
    calibrator.connect(2, connected.done());
    clock.advance(1000);
    EXPECT_FALSE(connected.ended);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(calibrator::Instruction::Kind::Connect, true));
    person.confirm();
    EXPECT_TRUE(connected.ended && connected.result);

    link.sent.clear();
    // The first value switches the output on ("OPER") and the second does not. A thermocouple with
    // no reference junction given sends "TC_REF INT". second.done() is handed out twice, so only
    // the thermocouple call's result is checked.
    calibrator.source({Quantity::Milliamps, 12, "", {}, 2}, first.done());
    clock.advance(50);
    calibrator.source({Quantity::Millivolts, -20.25, "", {}, 2}, second.done());
    clock.advance(50);
    calibrator.source({Quantity::Thermocouple, 300, "J", {}, 2}, second.done());
    clock.advance(50);
    calibrator.standby(off.done());
    clock.advance(50);
    EXPECT_TRUE(first.result && second.result && off.ended && off.result);
    EXPECT_EQ(link.sent,
              (Lines{"OUT 12 MA", "OPER", "ERR?", "OUT -20.25 MV", "ERR?", "TC_REF INT", "TC_TYPE J", "OUT 300 CEL",
                     "ERR?", "STBY", "ERR?"}));
    // The multifunction description ends its lines with CR LF.
    EXPECT_EQ(link.endings.back(), "\r\n");
}

TEST(ScpiCalibrator, EachWayItFailsComesOutAsItsOwnKind)
{
    // Each case sets the requested current, the responder standing in for the instrument, whether
    // the line drops, and the expected failure. endsAtMs is the exact virtual millisecond at which
    // the call must end.
    const struct {
        const char* name;
        double milliamps;
        std::function<std::optional<std::string>(sim::SimCalibrator&, const std::string&)> responder;
        bool loseLine;
        Failure::Kind kind;
        std::string command;
        std::string answer;
        std::uint64_t endsAtMs;
    } cases[] = {
        {"out of its range", 50, [](sim::SimCalibrator& peer, const std::string& l) { return peer.command(l); }, false,
         Failure::Kind::Refused, "SOUR:FUNC CURR; SOUR:CURR 0.05; OUTP:STAT ON", "-222,\"Data out of range\"", 10},
        {"a command it does not know", 12,
         [](sim::SimCalibrator& peer, const std::string& l) {
             // Rewrites the output-on line before it reaches the simulator, which then queues
             // -113. The failure still names the command the calibrator actually sent.
             return peer.command(l == "OUTP:STAT ON" ? "OUTPUT ON" : l);
         },
         false, Failure::Kind::Refused, "SOUR:FUNC CURR; SOUR:CURR 0.012; OUTP:STAT ON", "-113,\"Undefined header\"",
         10},
        {"no answer", 12, [](sim::SimCalibrator&, const std::string&) { return std::optional<std::string>(); }, false,
         Failure::Kind::NoAnswer, "SYST:ERR?", "", 2000},
        {"the line lost", 12, [](sim::SimCalibrator&, const std::string&) { return std::optional<std::string>(); },
         true, Failure::Kind::Lost, "SYST:ERR?", "connection reset", 3},
    };
    // Each case gets a fresh clock, simulator, link and calibrator, so no queued error or lost
    // state carries over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        std::vector<sim::ModuleModel> modules{sim::ModuleModel(sim::ModuleConfig{}, {})};
        sim::SimCalibrator peer(modules);
        ScriptedLink link(clock, [&](const std::string& l) { return c.responder(peer, l); });
        calibrator::Operator person;
        calibrator::ScpiCalibrator calibrator(*calibrator::parseDescription(calibrator::simulatedDescriptionText()),
                                              link, clock, person);
        // The simulator is routed directly, without the calibrator. The calibrator is never opened
        // or connected in these cases.
        peer.command("ROUT:CHAN 8");
        Outcome sourced;
        calibrator.source({Quantity::Milliamps, c.milliamps, "", {}, 7}, sourced.done());
        // The line drops at 3 ms, while the calibrator is waiting for the answer to its error
        // query.
        if (c.loseLine) clock.schedule(3, [&] { link.lose("connection reset"); });
        // Advancing to one millisecond short of the end and then taking the last millisecond pins
        // the failure to exactly endsAtMs.
        clock.advance(c.endsAtMs - 1);
        EXPECT_FALSE(sourced.ended) << "ended before its time";
        clock.advance(1);
        ASSERT_TRUE(sourced.ended);
        ASSERT_FALSE(sourced.result);
        EXPECT_EQ(sourced.result.error().kind, c.kind);
        // For a refusal, the command field lists every line sent since the previous error query,
        // joined by "; ".
        EXPECT_EQ(sourced.result.error().command, c.command);
        EXPECT_EQ(sourced.result.error().answer, c.answer);
        // Whatever happened, no error is left queued for the next run.
        EXPECT_EQ(peer.command("SYST:ERR?"), "0,\"No error\"");
        // Once lost, nothing more goes out and every call fails at once.
        if (c.loseLine) {
            Outcome off;
            const auto sentBefore = link.sent.size();
            // Once the line is lost, standby fails synchronously with Lost, before any time is
            // advanced, and sends nothing.
            calibrator.standby(off.done());
            EXPECT_TRUE(off.ended && !off.result && off.result.error().kind == Failure::Kind::Lost);
            EXPECT_EQ(link.sent.size(), sentBefore);
        }
    }
}

// Stopped while it waited for an answer, it switches to standby at once; the
// answer that was given up on, when it comes, is not taken for standby's.
TEST(ScpiCalibrator, AnAnswerGivenUpOnIsNotTakenForTheNextOne)
{
    VirtualClock clock;
    int errorQueries = 0;
    // Only the error query is answered. The first one sent gets -222 and every later one gets "no
    // error", so a mix-up would show as a refused standby.
    ScriptedLink link(clock, [&](const std::string& l) -> std::optional<std::string> {
        if (l != "SYST:ERR?") return std::nullopt;
        return ++errorQueries == 1 ? "-222,\"Data out of range\"" : "0,\"No error\"";
    });
    // Answers take 50 ms. The source call is therefore still waiting on its error query when it is
    // cancelled at 10 ms.
    link.answerDelayMs = 50;
    calibrator::Operator person;
    calibrator::ScpiCalibrator calibrator(*calibrator::parseDescription(calibrator::simulatedDescriptionText()), link,
                                          clock, person);
    Outcome sourced, off;
    calibrator.source({Quantity::Volts, 0.5, "", {}, 5}, sourced.done());
    clock.advance(10);
    calibrator.cancel();
    calibrator.standby(off.done());
    clock.advance(200);
    EXPECT_FALSE(sourced.ended) << "a cancelled call ends without its done";
    ASSERT_TRUE(off.ended);
    // The -222 answer arrives first, about 50 ms after the first query. If standby took it as its
    // own answer, this result would be a refusal.
    EXPECT_TRUE(off.result) << off.result.error().answer;
    EXPECT_EQ(link.sent,
              (Lines{"SOUR:FUNC VOLT", "SOUR:VOLT 0.5", "OUTP:STAT ON", "SYST:ERR?", "OUTP:STAT OFF", "SYST:ERR?"}));
}

} // namespace
} // namespace velt::test
