// The accuracy test on virtual time against the simulated module and the
// simulated calibrator wired to it: planted channel errors fail exactly the
// points they should; the settle time and the samples keep to the
// channel's conversion period; a calibrator that refuses, errs or falls
// silent fails the point as its own failure; and every way the test ends
// leaves the calibrator's output off, as the calibrator's own log shows.

#include "accuracy/AccuracyRig.h"

#include <gtest/gtest.h>

namespace velt::test {
namespace {

using accuracy::EndReason;
using accuracy::Phase;
using accuracy::RestoreState;
using accuracy::StandbyState;
using accuracy::Verdict;

// The fixed plan settles 0.5 s and takes 3 samples 0.1 s apart. `top` is spliced in just before
// "channels", so it must end in ", " as every caller's text does.
std::string planText(const std::string& channels, const std::string& top = "")
{
    return R"({"format": "velt4630-accuracy-plan", "version": 1, "settle-seconds": 0.5, "samples": 3,
               "sample-interval-seconds": 0.1, )"
        + top + R"("channels": {)" + channels + "}}";
}

// CH8 in the plan is channel index 7 in the module model and in the results. With a span of 100,
// 0.1 % of span allows 0.1.
const std::string kLoopChannel = R"("CH8": {"input-type": "4-20mA", "lower-limit": 0, "upper-limit": 100,
                                             "tolerance": {"percent-of-span": 0.1}})";

// P passed, F out of tolerance, E error mark, N no reading, C the calibrator's failure.
std::string letters(const std::vector<Verdict>& verdicts)
{
    std::string out;
    for (const Verdict v : verdicts) {
        switch (v) {
        case Verdict::Pass: out += 'P'; break;
        case Verdict::OutOfTolerance: out += 'F'; break;
        case Verdict::ErrorMark: out += 'E'; break;
        case Verdict::NoReading: out += 'N'; break;
        case Verdict::CalibratorFailed: out += 'C'; break;
        // Only points never reached have this verdict; a case string holds only the points that
        // finished.
        case Verdict::NotTested: out += '-'; break;
        }
    }
    return out;
}

TEST(AccuracyRun, PlantedChannelErrorsFailExactlyThePointsTheyShould)
{
    // channel is the zero-based module index. The error's two numbers are an offset and a gain, as
    // the case names read them. Without a direction in the plan there are 10 points: 5 rising,
    // then 5 falling.
    const struct {
        const char* name;
        std::string channels;
        std::string top;
        int channel;
        sim::ChannelError error;
        bool brokenSensor;
        std::string verdicts;
    } cases[] = {
        {"4-20mA as it should be", kLoopChannel, "", 7, {}, false, "PPPPPPPPPP"},
        {"4-20mA 0.5 high, 0.2 % allowed",
         R"("CH8": {"input-type": "4-20mA", "lower-limit": 0, "upper-limit": 100,
            "tolerance": {"percent-of-span": 0.2}})",
         "",
         7,
         {0.5, 1},
         false,
         "FFFFFFFFFF"},
        // 0.4 % of gain: 0.1 high at a quarter, 0.3 at three quarters.
        {"4-20mA gain 1.004, 0.25 % allowed",
         R"("CH8": {"input-type": "4-20mA", "lower-limit": 0, "upper-limit": 100,
            "tolerance": {"percent-of-span": 0.25}})",
         "",
         7,
         {0, 1.004},
         false,
         "PPPFFFFPPP"},
        {"K 1.5 °C low, 1 °C allowed",
         R"("CH1": {"input-type": "K", "lower-limit": 0, "upper-limit": 400, "points": [0, 100, 200, 300, 400],
                    "points-in": "°C", "tolerance": {"absolute": 1.0}})",
         "",
         0,
         {-1.5, 1},
         false,
         "FFFFFFFFFF"},
        {"K 1.5 °C low, 2 °C allowed",
         R"("CH1": {"input-type": "K", "lower-limit": 0, "upper-limit": 400, "points": [0, 100, 200, 300, 400],
                    "points-in": "°C", "tolerance": {"absolute": 2.0}})",
         "",
         0,
         {-1.5, 1},
         false,
         "PPPPPPPPPP"},
        {"0-100mV exactly on its limit",
         R"("CH5": {"input-type": "0-100mV", "lower-limit": 0, "upper-limit": 100, "tolerance": {"absolute": 0.1}})",
         "",
         4,
         {0.1, 1},
         false,
         "PPPPPPPPPP"},
        {"+-1V scaled -50 to 50, rising only, points in V",
         R"("CH6": {"input-type": "+-1V", "lower-limit": -50, "upper-limit": 50, "points": [-1, 0, 0.6],
            "points-in": "V",
                    "tolerance": {"percent-of-span": 0.5}})",
         R"("direction": "rising", "write-settings": true, )",
         5,
         {0.3, 1},
         false,
         "PPP"},
        {"+-1V 0.6 high, 0.5 % allowed",
         R"("CH6": {"input-type": "+-1V", "lower-limit": -50, "upper-limit": 50, "points": [0, 50, 100],
                    "tolerance": {"percent-of-span": 0.5}})",
         R"("direction": "rising", "write-settings": true, )",
         5,
         {0.6, 1},
         false,
         "FFF"},
        {"4-20mA with its sensor open", kLoopChannel, "", 7, {}, true, "EEEEEEEEEE"},
    };
    // Each case uses a fresh rig, so planted errors and sensor states never carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccuracyRig rig;
        rig.modules[0].setChannelError(c.channel, c.error);
        if (c.brokenSensor) rig.modules[0].setSensor(c.channel, sim::SensorState::Open);
        rig.start(AccuracyRig::planOf(planText(c.channels, c.top)));
        rig.runToEnd();
        ASSERT_TRUE(rig.summary);
        EXPECT_EQ(rig.summary->reason, EndReason::Done);
        EXPECT_EQ(letters(rig.verdicts()), c.verdicts);
        // Only 'P' counts as passed. 'F' and 'E' both count as the module's failures, and none
        // here is the calibrator's.
        const auto passes = std::count(c.verdicts.begin(), c.verdicts.end(), 'P');
        EXPECT_EQ(rig.summary->passed, passes);
        EXPECT_EQ(rig.summary->failed, static_cast<int>(c.verdicts.size()) - passes);
        EXPECT_EQ(rig.summary->calibratorFailed, 0);
        // Every case runs to Done, so standby is always sent and confirmed.
        EXPECT_EQ(rig.summary->standby, StandbyState::Confirmed);
        EXPECT_TRUE(rig.outputLeftOff());
    }
}

// With "direction": "rising" there are only the 5 rising points (0, 25, 50, 75, 100 %), so
// results[2] is the 50 % point, numbered 3 counting from 1.
TEST(AccuracyRun, APointsNumbersAreItsReadingsAgainstWhatWasSourced)
{
    AccuracyRig rig;
    rig.modules[0].setChannelError(7, {0.2, 1});
    rig.start(AccuracyRig::planOf(planText(kLoopChannel, R"("direction": "rising", )")));
    rig.runToEnd();
    ASSERT_EQ(rig.results.size(), 5u);
    const accuracy::PointResult& half = rig.results[2];
    EXPECT_EQ(half.point.channel, 7);
    EXPECT_EQ(half.point.number, 3);
    EXPECT_FALSE(half.point.falling);
    EXPECT_DOUBLE_EQ(half.point.percent, 50);
    // 4 mA + 50 % × 16 mA = 12 mA.
    EXPECT_DOUBLE_EQ(half.point.setpoint.value, 12); // mA
    EXPECT_DOUBLE_EQ(half.point.nominal, 50);
    EXPECT_EQ(half.values, (std::vector<double>{50.2, 50.2, 50.2}));
    EXPECT_EQ(half.ad.size(), 3u);
    EXPECT_EQ(half.ad[0], 32768); // 12 mA, half the 4-20 mA protocol 1 scale
    EXPECT_NEAR(half.mean, 50.2, 1e-9);
    // Each reading is 50 + 0.2 offset = 50.2. The error 0.2 exceeds the allowed 0.1 (0.1 % of a
    // span of 100), hence OutOfTolerance. As a percent of span it is 0.2 / 100 × 100 = 0.2.
    EXPECT_NEAR(half.error, 0.2, 1e-9);
    EXPECT_NEAR(half.errorPercent, 0.2, 1e-9);
    EXPECT_DOUBLE_EQ(half.spread, 0);
    EXPECT_DOUBLE_EQ(half.allowed, 0.1);
    EXPECT_EQ(half.verdict, Verdict::OutOfTolerance);
    // What the calibrator was told for it, in its own unit (A).
    EXPECT_NE(std::find(rig.calibratorLog.begin(), rig.calibratorLog.end(), "calibrator RX SOUR:CURR 0.012"),
              rig.calibratorLog.end());
}

// The settle time and the gap between samples are never shorter than one
// conversion of the channel at its rate: 8 samples/s is 125 ms.
TEST(AccuracyRun, SettleAndSamplesKeepToTheChannelsConversionPeriod)
{
    // The settle and gap times are the larger of the plan's time and one conversion. Rate code 1
    // gives the 125 ms conversion; with code 5, the plan's 2 s and 0.2 s are the larger.
    const struct {
        const char* name;
        std::uint16_t rateCode;
        std::string timing;
        std::uint64_t settleMs;
        std::uint64_t gapMs;
    } cases[] = {
        {"the plan's times, longer than a conversion", 5, R"("settle-seconds": 2, "sample-interval-seconds": 0.2, )",
         2000, 200},
        {"a conversion, longer than the plan's times", 1,
         R"("settle-seconds": 0.05, "sample-interval-seconds": 0.01, )", 125, 125},
        {"each conversion as it comes", 1, R"("settle-seconds": 0, "sample-interval-seconds": 0, )", 125, 125},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccuracyRig rig;
        // The rate is written straight into the model's register for channel index 7 before the
        // run starts. A falsy result from write means success.
        const std::uint16_t rate[] = {c.rateCode};
        ASSERT_FALSE(
            rig.modules[0].write(protocol::schema::registerOf(*protocol::schema::findSetting("rate"), 7), rate, 0));
        const std::string text
            = R"({"format": "velt4630-accuracy-plan", "version": 1, "samples": 3, "direction": "rising", )" + c.timing
            + R"("channels": {)" + kLoopChannel + "}}";
        rig.start(AccuracyRig::planOf(text));
        rig.runToEnd();
        ASSERT_TRUE(rig.summary);
        EXPECT_EQ(letters(rig.verdicts()), "PPPPP");
        int settles = 0;
        // After each Settling status come three Sampling statuses, one per sample. Settling to the
        // first sample is the settle time, and the next two steps are the gaps between samples.
        // The i + 3 bound keeps all four in range.
        for (std::size_t i = 0; i + 3 < rig.phases.size(); ++i) {
            if (rig.phases[i].first != Phase::Settling) continue;
            ++settles;
            ASSERT_EQ(rig.phases[i + 1].first, Phase::Sampling);
            EXPECT_EQ(rig.phases[i + 1].second - rig.phases[i].second, c.settleMs);
            EXPECT_EQ(rig.phases[i + 2].second - rig.phases[i + 1].second, c.gapMs);
            EXPECT_EQ(rig.phases[i + 3].second - rig.phases[i + 2].second, c.gapMs);
        }
        // Five rising points, so five settle periods.
        EXPECT_EQ(settles, 5);
    }
}

// A refused command and a reported error fail that point alone, as the
// calibrator's; a calibrator gone silent fails its point and ends the test.
// The module is blamed for none of them.
TEST(AccuracyRun, ACalibratorThatRefusesErrsOrFallsSilentFailsThePointAsItsOwn)
{
    const struct {
        const char* name;
        // The bool is shared across calls, so a case can latch a state such as falling silent.
        std::function<std::optional<std::string>(sim::SimCalibrator&, const std::string&, bool&)> responder;
        std::string verdicts;
        EndReason reason;
        calibrator::Failure::Kind kind;
        std::string answer;
    } cases[] = {
        {"refuses the command for 12 mA",
         [](sim::SimCalibrator& peer, const std::string& l, bool&) {
             // The 12 mA command is sent to the simulated calibrator with a misspelled header, so
             // it refuses. 12 mA is the 50 % point: third rising and eighth overall (falling order
             // is 100, 75, 50, 25, 0), hence C at positions 3 and 8.
             return peer.command(l == "SOUR:CURR 0.012" ? "SOUR:CURX 0.012" : l);
         },
         "PPCPPPPCPP", EndReason::Done, calibrator::Failure::Kind::Refused, "-113,\"Undefined header\""},
        {"reports an error for 16 mA",
         [](sim::SimCalibrator& peer, const std::string& l, bool&) {
             // 16 mA (75 %) is replaced by 0.5 A, which the calibrator reports out of range. That
             // point is 4th rising and 7th falling.
             return peer.command(l == "SOUR:CURR 0.016" ? "SOUR:CURR 0.5" : l);
         },
         "PPPCPPCPPP", EndReason::Done, calibrator::Failure::Kind::Refused, "-222,\"Data out of range\""},
        {"falls silent at 12 mA",
         [](sim::SimCalibrator& peer, const std::string& l, bool& silent) {
             // Once 12 mA has been sent, every later line gets no answer, standby included. The
             // run stops after its third point with CalibratorLost.
             silent = silent || l == "SOUR:CURR 0.012";
             // The line still reaches the simulated calibrator, which acts on it; only the answer
             // is dropped. So standby still switches its output off even when silent.
             const auto answer = peer.command(l);
             return silent ? std::nullopt : answer;
         },
         "PPC", EndReason::CalibratorLost, calibrator::Failure::Kind::NoAnswer, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccuracyRig rig;
        bool silent = false;
        rig.responder = [&](const std::string& l) { return c.responder(rig.peer, l, silent); };
        rig.start(AccuracyRig::planOf(planText(kLoopChannel)));
        rig.runToEnd();
        ASSERT_TRUE(rig.summary);
        EXPECT_EQ(rig.summary->reason, c.reason);
        EXPECT_EQ(letters(rig.verdicts()), c.verdicts);
        // Calibrator failures are counted apart from the module's own failures.
        EXPECT_EQ(rig.summary->failed, 0) << "the module is not to blame";
        EXPECT_EQ(rig.summary->calibratorFailed,
                  static_cast<int>(std::count(c.verdicts.begin(), c.verdicts.end(), 'C')));
        // All 10 points are accounted for: those that never ran are notTested.
        EXPECT_EQ(rig.summary->notTested, 10 - static_cast<int>(c.verdicts.size()));
        const auto failed = std::find_if(rig.results.begin(), rig.results.end(), [](const accuracy::PointResult& r) {
            return r.verdict == Verdict::CalibratorFailed;
        });
        ASSERT_NE(failed, rig.results.end());
        ASSERT_TRUE(failed->calibratorFailure);
        EXPECT_EQ(failed->calibratorFailure->kind, c.kind);
        EXPECT_EQ(failed->calibratorFailure->answer, c.answer);
        EXPECT_TRUE(failed->values.empty()) << "nothing is read for a point the calibrator did not confirm";
        // Even silent, it was told to switch off.
        EXPECT_TRUE(rig.outputLeftOff());
    }
}

// Every way the test ends sends the output to standby; the log of the
// calibrator shows it was the last thing it was told about its output.
TEST(AccuracyRun, EveryEndLeavesTheOutputOff)
{
    enum class Trigger { None, StopSettling, StopSampling, StopSetting, ModuleGone, CalibratorSilent, StopTwice };
    const struct {
        const char* name;
        Trigger trigger;
        EndReason reason;
        StandbyState standby;
        std::string verdicts;
    } cases[] = {
        {"done", Trigger::None, EndReason::Done, StandbyState::Confirmed, "PPPPPPPPPP"},
        {"stopped while it settles", Trigger::StopSettling, EndReason::Stopped, StandbyState::Confirmed, "PP"},
        {"stopped while it samples", Trigger::StopSampling, EndReason::Stopped, StandbyState::Confirmed, "PP"},
        {"stopped while the calibrator sets", Trigger::StopSetting, EndReason::Stopped, StandbyState::Confirmed, "PP"},
        {"the module lost", Trigger::ModuleGone, EndReason::ModuleLost, StandbyState::Confirmed, "PPN"},
        {"the calibrator silent", Trigger::CalibratorSilent, EndReason::CalibratorLost, StandbyState::NotConfirmed,
         "PPC"},
        {"stopped again in standby", Trigger::StopTwice, EndReason::Stopped, StandbyState::NotConfirmed, "PP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccuracyRig rig;
        bool silent = false;
        rig.responder = [&](const std::string& l) {
            const auto answer = rig.peer.command(l);
            return silent ? std::nullopt : answer;
        };
        // Each trigger acts at point 3 in the wanted phase, so the two points before it have
        // already passed.
        const auto trigger = [&](Phase wanted) {
            return rig.run && rig.run->status().point == 3 && rig.run->status().phase == wanted;
        };
        bool fired = false;
        const auto watch = rig.person.Asked.subscribe([](const calibrator::Instruction&, bool) {});
        std::vector<Connection> hooks;
        // A plain pointer is captured by value, so the clock callback scheduled below refers to
        // the rig itself and not to the handler's captures.
        AccuracyRig* r = &rig;
        auto& run = rig.start(AccuracyRig::planOf(planText(kLoopChannel)));
        hooks.push_back(run.StatusChanged.subscribe([&, r](const accuracy::Status& s) {
            // The fired latch makes each trigger act only once, although StatusChanged keeps
            // firing afterwards.
            if (fired) return;
            switch (c.trigger) {
            case Trigger::None: return;
            case Trigger::StopSettling:
                if (!trigger(Phase::Settling)) return;
                break;
            case Trigger::StopSampling:
                // Waits for the second sample of point 3, so the stop comes in the middle of
                // sampling.
                if (!(trigger(Phase::Sampling) && s.sample == 2)) return;
                break;
            case Trigger::StopSetting:
                if (!trigger(Phase::Setting)) return;
                break;
            case Trigger::ModuleGone:
                if (!trigger(Phase::Sampling)) return;
                // The module stops answering mid-sampling. Point 3 gets NoReading and the run ends
                // ModuleLost, yet the calibrator still answers, so standby is confirmed.
                r->line.silent = true;
                fired = true;
                return;
            case Trigger::CalibratorSilent:
                if (!trigger(Phase::Setting)) return;
                // The calibrator still hears and applies standby but its answers are dropped, so
                // standby stays NotConfirmed while outputLeftOff still holds.
                silent = true;
                fired = true;
                return;
            case Trigger::StopTwice:
                if (!trigger(Phase::Settling)) return;
                break;
            }
            fired = true;
            // The stop is put on the clock 1 ms later instead of being called from inside the
            // run's own StatusChanged emission. Point 3 never finishes, so only "PP" results
            // remain.
            r->clock.schedule(1, [r, &c] {
                r->run->stop();
                // The first stop puts the run in Standby. A second stop there leaves standby
                // NotConfirmed, as the case table expects.
                if (c.trigger == Trigger::StopTwice) {
                    EXPECT_EQ(r->run->status().phase, Phase::Standby);
                    r->run->stop();
                }
            });
        }));
        rig.runToEnd();
        ASSERT_TRUE(rig.summary);
        EXPECT_EQ(rig.summary->reason, c.reason);
        EXPECT_EQ(rig.summary->standby, c.standby);
        EXPECT_EQ(letters(rig.verdicts()), c.verdicts);
        EXPECT_EQ(rig.summary->notTested, 10 - static_cast<int>(c.verdicts.size()));
        EXPECT_TRUE(rig.outputLeftOff());
        EXPECT_FALSE(rig.run->running());
        // Nothing more is sent once it has ended.
        const auto told = rig.link.sent.size();
        // A further 60 s of virtual time must add nothing to what was sent to the calibrator.
        rig.clock.advance(60000);
        EXPECT_EQ(rig.link.sent.size(), told);
    }
}

// A line to the calibrator that breaks cannot carry standby: the test says
// so rather than claim the output is off.
TEST(AccuracyRun, ACalibratorWhoseLineBrokeIsNotClaimedToBeOff)
{
    AccuracyRig rig;
    auto& run = rig.start(AccuracyRig::planOf(planText(kLoopChannel)));
    const auto hook = run.StatusChanged.subscribe([&](const accuracy::Status& s) {
        // The gone check keeps the link from being lost again on later status changes.
        if (s.point == 3 && s.phase == Phase::Settling && !rig.link.gone) rig.link.lose("connection reset by peer");
    });
    rig.runToEnd();
    ASSERT_TRUE(rig.summary);
    EXPECT_EQ(rig.summary->reason, EndReason::CalibratorLost);
    EXPECT_EQ(rig.summary->standby, StandbyState::NotConfirmed);
    ASSERT_TRUE(rig.summary->standbyFailure);
    EXPECT_EQ(rig.summary->standbyFailure->kind, calibrator::Failure::Kind::Lost);
    EXPECT_EQ(rig.summary->standbyFailure->answer, "connection reset by peer");
    EXPECT_TRUE(rig.peer.outputOn()) << "the simulated calibrator never heard standby";
}

// Without write-settings the module must already be as the plan says; with
// it, the plan's input type and range are written, read back, and put back
// at the end, also when the test is stopped; a module lost cannot get them back.
TEST(AccuracyRun, SettingsAreCheckedOrWrittenAndPutBack)
{
    namespace schema = protocol::schema;
    // CH2 is channel index 1. Its type and limits differ from the module's, so without
    // write-settings all three mismatch.
    const std::string ch2 = R"("CH2": {"input-type": "4-20mA", "lower-limit": -10, "upper-limit": 50,
                                       "tolerance": {"percent-of-span": 0.1}})";
    // Reads the model's register directly and not over the line, so it works even after the line
    // goes silent; a failed read yields 0.
    const auto moduleValue = [](AccuracyRig& rig, const char* key) {
        std::vector<std::uint16_t> out;
        EXPECT_FALSE(rig.modules[0].readHolding(schema::registerOf(*schema::findSetting(key), 1), 1, 0, out));
        return out.empty() ? 0 : out[0];
    };
    {
        SCOPED_TRACE("not as the plan, nothing written");
        AccuracyRig rig;
        rig.start(AccuracyRig::planOf(planText(ch2)));
        rig.runToEnd();
        ASSERT_TRUE(rig.summary);
        // A mismatch found before any point ends the run with Setup, lists each differing setting,
        // and writes nothing to the module.
        EXPECT_EQ(rig.summary->reason, EndReason::Setup);
        ASSERT_EQ(rig.summary->setup.size(), 3u);
        EXPECT_EQ(rig.summary->setup[0].key, "input-type");
        EXPECT_EQ(rig.summary->setup[0].channel, 1);
        EXPECT_EQ(rig.summary->setup[0].moduleWord, 0x11); // J
        EXPECT_EQ(rig.summary->setup[0].planWord, 0x42);   // 4-20mA
        EXPECT_EQ(rig.summary->setup[1].key, "lower-limit");
        EXPECT_EQ(rig.summary->setup[2].key, "upper-limit");
        EXPECT_TRUE(rig.results.empty());
        EXPECT_EQ(moduleValue(rig, "input-type"), 0x11);
        // No output command was ever sent here, so this rests on the simulated output being off.
        EXPECT_TRUE(rig.outputLeftOff());
    }
    const struct {
        const char* name;
        bool stop;
        bool loseModule;
        RestoreState restore;
        std::uint16_t typeAfter;
    } cases[] = {
        {"written and put back", false, false, RestoreState::Restored, 0x11},
        {"stopped, put back", true, false, RestoreState::Restored, 0x11},
        {"module lost, left", false, true, RestoreState::NotRestored, 0x42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccuracyRig rig;
        auto& run = rig.start(AccuracyRig::planOf(planText(ch2, R"("write-settings": true, )")));
        std::uint16_t typeDuring = 0;
        // At point 4 the plan's type must be in the module; the stop or the module loss happens
        // there too.
        const auto hook = run.StatusChanged.subscribe([&](const accuracy::Status& s) {
            if (s.point != 4 || s.phase != Phase::Settling) return;
            typeDuring = moduleValue(rig, "input-type");
            if (c.stop) rig.clock.schedule(1, [&] { rig.run->stop(); });
            if (c.loseModule) rig.line.silent = true;
        });
        rig.runToEnd();
        ASSERT_TRUE(rig.summary);
        EXPECT_EQ(typeDuring, 0x42);
        EXPECT_EQ(rig.summary->restore, c.restore);
        EXPECT_EQ(moduleValue(rig, "input-type"), c.typeAfter);
        if (c.restore == RestoreState::Restored) {
            // The module's own limits return after the run, and nothing is left on the
            // not-restored list.
            EXPECT_EQ(moduleValue(rig, "lower-limit"), 0);
            EXPECT_EQ(moduleValue(rig, "upper-limit"), 1000);
            EXPECT_TRUE(rig.summary->notRestored.empty());
        } else {
            // A lost module keeps all three written settings, and each is listed.
            EXPECT_EQ(rig.summary->notRestored.size(), 3u);
        }
        if (!c.stop && !c.loseModule) {
            EXPECT_EQ(letters(rig.verdicts()), "PPPPPPPPPP");
        }
        EXPECT_TRUE(rig.outputLeftOff());
    }
}

// The calibrator is asked nothing when its description cannot source an input the plan has.
TEST(AccuracyRun, ACalibratorThatCannotSourceAnInputIsNeverCommanded)
{
    AccuracyRig rig;
    std::string text(calibrator::simulatedDescriptionText());
    // Cuts the "V" section up to the thermocouple section. This assumes the two sections sit in
    // that order in the text; the result is a description that cannot source volts.
    text.erase(text.find(R"(    "V": {)"), text.find(R"(    "thermocouple")") - text.find(R"(    "V": {)"));
    auto description = calibrator::parseDescription(text);
    ASSERT_TRUE(description) << description.error().front().text();
    calibrator::ScpiCalibrator noVolts(*description, rig.link, rig.clock, rig.person);
    rig.start(
        AccuracyRig::planOf(planText(
            R"("CH6": {"input-type": "+-1V", "lower-limit": 0, "upper-limit": 100, "tolerance": {"absolute": 1}})")),
        &noVolts);
    rig.runToEnd();
    ASSERT_TRUE(rig.summary);
    EXPECT_EQ(rig.summary->reason, EndReason::Setup);
    ASSERT_EQ(rig.summary->setup.size(), 1u);
    EXPECT_EQ(rig.summary->setup[0].kind, accuracy::SetupProblem::Kind::CannotSource);
    EXPECT_EQ(rig.summary->setup[0].channel, 5);
    EXPECT_EQ(rig.summary->standby, StandbyState::NotNeeded);
    // The setup check fails before anything is sent: the link never carries a line and standby is
    // not needed.
    EXPECT_TRUE(rig.link.sent.empty());
}

// By hand: the person is told each value and channel and says when it is
// set (here by working the simulated calibrator); at the end, and when
// stopped while a value is asked for, standby is said.
TEST(AccuracyRun, ByHandThePersonSetsEachPointAndIsToldStandby)
{
    for (const bool stopWhileAsked : {false, true}) {
        SCOPED_TRACE(stopWhileAsked ? "stopped while a value is asked for" : "to the end");
        AccuracyRig rig;
        calibrator::ManualCalibrator manual(rig.person);
        std::vector<std::pair<calibrator::Instruction, bool>> asked;
        int withdrawn = 0;
        const auto asking = rig.person.Asked.subscribe([&](const calibrator::Instruction& i, bool awaits) {
            asked.emplace_back(i, awaits);
            // For a standby instruction the person switches the simulated output off directly. It
            // awaits no confirmation, so there is nothing to confirm.
            if (i.kind == calibrator::Instruction::Kind::Standby) return void(rig.peer.command("OUTP:STAT OFF"));
            // The 4th instruction is the third Set (after the opening standby), the 50 % point. It
            // is never confirmed; a stop 5 s later withdraws the request, so only two points
            // finish.
            if (stopWhileAsked && asked.size() == 4) return rig.clock.schedule(5000, [&] { rig.run->stop(); });
            // A person takes a while, then sets it.
            rig.clock.schedule(3000, [&rig, i] {
                rig.peer.command("ROUT:CHAN " + std::to_string(i.setpoint.channel + 1));
                rig.peer.command("SOUR:CURR " + calibrator::commandNumber(i.setpoint.value / 1000));
                rig.peer.command("OUTP:STAT ON");
                rig.person.confirm();
            });
        });
        const auto withdrawing = rig.person.Withdrawn.subscribe([&] { ++withdrawn; });
        rig.start(AccuracyRig::planOf(planText(kLoopChannel, R"("direction": "rising", )")), &manual);
        rig.runToEnd();
        ASSERT_TRUE(rig.summary);
        EXPECT_EQ(rig.summary->reason, stopWhileAsked ? EndReason::Stopped : EndReason::Done);
        EXPECT_EQ(letters(rig.verdicts()), stopWhileAsked ? "PP" : "PPPPP");
        // Standby before the first value, and at the end.
        ASSERT_GE(asked.size(), 4u);
        for (const auto& standby : {asked.front(), asked.back()}) {
            EXPECT_EQ(standby.first.kind, calibrator::Instruction::Kind::Standby);
            EXPECT_FALSE(standby.second);
        }
        EXPECT_EQ(withdrawn, stopWhileAsked ? 1 : 0);
        // Every instruction between the two standbys is a Set for channel index 7 that waits for
        // the person's confirmation.
        for (std::size_t i = 1; i + 1 < asked.size(); ++i) {
            EXPECT_EQ(asked[i].first.kind, calibrator::Instruction::Kind::Set);
            EXPECT_TRUE(asked[i].second);
            EXPECT_EQ(asked[i].first.channel, 7);
        }
        // asked[3] is the third Set, the 50 % point, so 12 mA.
        EXPECT_DOUBLE_EQ(asked[3].first.setpoint.value, 12);
        EXPECT_TRUE(rig.outputLeftOff());
    }
}

} // namespace
} // namespace velt::test
