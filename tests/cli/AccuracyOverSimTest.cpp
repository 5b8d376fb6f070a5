// velt4630 accuracy against the simulator's module and calibrator
// (--calibrator, --channel-error): every point's verdict as the planted
// errors make it, the exit code for a failed point and for a test that
// could not be completed, and the calibrator's own log showing its output
// switched off at every end.
#include "CliRun.h"
#include "support/SimProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>

namespace velt::test {
namespace {

// The simulator with its calibrator; the command's --calibrator for it.
struct Bench {
    // where: its TCP port, or "pty" for a pseudo-terminal as its serial port.
    explicit Bench(QStringList extra = {}, const QString& where = QStringLiteral("0"))
        : sim(QStringList{"--calibrator", where} + extra)
    {
        const QString line = sim.ready() ? sim.nextLine() : QString();
        if (line.startsWith(QStringLiteral("CALIBRATOR "))) calibrator = QStringLiteral("scpi+tcp://") + line.mid(11);
        if (line.startsWith(QStringLiteral("CALIBRATOR-PTY "))) calibrator = QStringLiteral("scpi:") + line.mid(15);
    }
    // Empty unless the simulator announced its calibrator in one of the two forms above.
    bool ready() const { return !calibrator.isEmpty(); }

    // Writes the text into the temporary directory and returns the path even if the write did not
    // happen.
    QString file(const QString& name, const std::string& text)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(QByteArray::fromStdString(text));
        return path;
    }
    // JSON output with a 300 timeout and the simulator's own description file. Tests change
    // individual entries by position, or add to them through more.
    QStringList args(const QString& plan, QStringList more = {}) const
    {
        return QStringList{"accuracy",
                           plan,
                           "--port",
                           sim.path(),
                           "--calibrator",
                           calibrator,
                           "--json",
                           "--timeout",
                           "300",
                           "--calibrator-file",
                           QStringLiteral(VELT_CALIBRATORS_DIR "/velt4630-sim.json")}
        + more;
    }
    // The last output command the calibrator got was "off".
    bool outputLeftOff()
    {
        // Scans the simulator's frame log from the end for the last output command the calibrator
        // received. A log with none counts as not off.
        const QStringList lines = sim.frameLog().split(QLatin1Char('\n'));
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (it->startsWith(QStringLiteral("calibrator RX OUTP:STAT ")))
                return *it == QStringLiteral("calibrator RX OUTP:STAT OFF");
        }
        return false;
    }

    SimProcess sim;
    QString calibrator;
    QTemporaryDir dir;
};

// top is spliced in just before "channels", so it must end with a comma and a space, as the
// default does.
std::string plan(const std::string& channels, const std::string& top = R"("settle-seconds": 0, )")
{
    return R"({"format": "velt4630-accuracy-plan", "version": 1, "samples": 2, )" + top + R"("channels": {)" + channels
        + "}}";
}

// Collected from the command's JSON lines, with one letter per point in the order the points were
// printed.
struct Outcome {
    std::map<int, std::string> verdicts; // per channel (1..8): P passed, F failed, C the calibrator's
    std::map<int, std::string> channels; // per channel: its result
    std::map<int, std::string> firstWhy; // per channel: why its first point that failed did
    QJsonObject summary;
};

// Each output line is parsed as its own JSON object. The line holding "summary" fills the summary
// and the per-channel results, and every other line counts as one point.
Outcome outcomeOf(const std::string& out)
{
    Outcome o;
    for (const QString& line : QString::fromStdString(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        if (object.contains(QStringLiteral("summary"))) {
            o.summary = object[QStringLiteral("summary")].toObject();
            for (const auto c : o.summary[QStringLiteral("channels")].toArray())
                o.channels[c.toObject()[QStringLiteral("channel")].toInt()]
                    = c.toObject()[QStringLiteral("result")].toString().toStdString();
            continue;
        }
        const QString result = object[QStringLiteral("result")].toString();
        const int ch = object[QStringLiteral("channel")].toInt();
        // Only the first reason per channel is kept, so later failures do not replace it.
        if (object.contains(QStringLiteral("why")) && !o.firstWhy.count(ch))
            o.firstWhy[ch] = object[QStringLiteral("why")].toString().toStdString();
        // Any result other than "pass" or "calibrator-failed" counts as F.
        o.verdicts[object[QStringLiteral("channel")].toInt()] += result == QStringLiteral("pass") ? 'P'
            : result == QStringLiteral("calibrator-failed")                                       ? 'C'
                                                                                                  : 'F';
    }
    return o;
}

// (input type, points, planted error, tolerance) against every point's verdict.
TEST(AccuracyOverSim, PlantedErrorsFailExactlyThePointsTheyShould)
{
    // Exit code 0 means every point passed; 7 means at least one point failed. A 0.5 offset
    // against 0.2 allowed on a span of 100 fails everywhere. A gain of 1.004 errs by 0.004 times
    // the value, which is over 0.25 only above 62.5, hence passes around the failures. Two points
    // in °C give four verdicts here.
    const struct {
        const char* name;
        QStringList planted;
        std::string channels;
        std::map<int, std::string> verdicts;
        int exitCode;
    } cases[] = {
        {"4-20mA as it should be",
         {},
         R"("CH8": {"input-type": "4-20mA", "lower-limit": 0, "upper-limit": 100,
            "tolerance": {"percent-of-span": 0.1}})",
         {{8, "PPPPPPPPPP"}},
         0},
        {"4-20mA 0.5 high, 0.2 % allowed",
         {"--channel-error", "8:0.5"},
         R"("CH8": {"input-type": "4-20mA", "lower-limit": 0, "upper-limit": 100,
            "tolerance": {"percent-of-span": 0.2}})",
         {{8, "FFFFFFFFFF"}},
         7},
        {"0-100mV gain 1.004, 0.25 % allowed",
         {"--channel-error", "5:0:1.004"},
         R"("CH5": {"input-type": "0-100mV", "lower-limit": 0, "upper-limit": 100,
            "tolerance": {"percent-of-span": 0.25}})",
         {{5, "PPPFFFFPPP"}},
         7},
        {"K 1.5 °C low, 1 °C allowed, points in °C",
         {"--channel-error", "1:-1.5"},
         R"("CH1": {"input-type": "K", "lower-limit": 0, "upper-limit": 400, "points": [50, 250], "points-in": "°C",
                    "tolerance": {"absolute": 1}})",
         {{1, "FFFF"}},
         7},
        // One bad channel among good ones: that channel alone fails.
        {"one bad channel of three",
         {"--channel-error", "6:0.8"},
         R"("CH1": {"input-type": "K", "lower-limit": 0, "upper-limit": 400, "tolerance": {"absolute": 1}},
            "CH6": {"input-type": "+-1V", "lower-limit": 0, "upper-limit": 100, "tolerance": {"percent-of-span": 0.5}},
            "CH8": {"input-type": "4-20mA", "lower-limit": 0, "upper-limit": 100,
                "tolerance": {"percent-of-span": 0.1}})",
         {{1, "PPPPPPPPPP"}, {6, "FFFFFFFFFF"}, {8, "PPPPPPPPPP"}},
         7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own simulator with that case's planted channel errors.
        Bench bench(QStringList{"--verbose"} + c.planted);
        ASSERT_TRUE(bench.ready());
        const CliResult r = runCli(bench.args(bench.file(QStringLiteral("plan.json"), plan(c.channels))));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        const Outcome o = outcomeOf(r.out);
        EXPECT_EQ(o.verdicts, c.verdicts) << r.out;
        for (const auto& [channel, letters] : c.verdicts)
            EXPECT_EQ(o.channels.at(channel), letters.find('F') == std::string::npos ? "pass" : "fail") << channel;
        EXPECT_EQ(o.summary[QStringLiteral("ended")].toString(), QStringLiteral("done"));
        EXPECT_EQ(o.summary[QStringLiteral("standby")].toString(), QStringLiteral("confirmed"));
        EXPECT_TRUE(
            o.summary[QStringLiteral("calibrator")].toString().startsWith(QStringLiteral("velt4630-sim,calibrator,")));
        EXPECT_TRUE(bench.outputLeftOff());
    }
}

// The calibrator on its serial port (the simulator's pseudo-terminal): the same test, the same verdicts.
TEST(AccuracyOverSim, TheCalibratorsSerialPortCarriesTheSameTest)
{
    // Same gain error on channel 5 as above, so the same PPPFFFFPPP pattern is expected over the
    // serial path.
    Bench bench({"--verbose", "--channel-error", "5:0:1.004"}, QStringLiteral("pty"));
    ASSERT_TRUE(bench.ready());
    // Over the pseudo-terminal, the calibrator address is a device path.
    ASSERT_TRUE(bench.calibrator.startsWith(QStringLiteral("scpi:/")));
    const CliResult r = runCli(bench.args(bench.file(QStringLiteral("plan.json"), plan(R"(
        "CH5": {"input-type": "0-100mV", "lower-limit": 0, "upper-limit": 100, "tolerance": {"percent-of-span": 0.25}},
        "CH8": {"input-type": "4-20mA", "lower-limit": 0, "upper-limit": 100,
                "tolerance": {"percent-of-span": 0.1}})"))));
    EXPECT_EQ(r.exitCode, 7) << r.err;
    const Outcome o = outcomeOf(r.out);
    EXPECT_EQ(o.verdicts, (std::map<int, std::string>{{5, "PPPFFFFPPP"}, {8, "PPPPPPPPPP"}})) << r.out;
    EXPECT_EQ(o.summary[QStringLiteral("standby")].toString(), QStringLiteral("confirmed"));
    // The address the calibrator was reached at must be named on stderr after "at ".
    EXPECT_NE(r.err.find("at " + bench.calibrator.toStdString()), std::string::npos) << r.err;
    EXPECT_TRUE(bench.outputLeftOff());
}

// A calibrator that refuses every value, or never answers its error query:
// the points are the calibrator's failures, not the module's, and the test
// could not be completed.
TEST(AccuracyOverSim, ACalibratorThatRefusesOrAnswersNothingIsNotTheModulesFailure)
{
    // Only channel 8 is tested, so verdicts for it alone are compared.
    const std::string channel
        = R"("CH8": {"input-type": "4-20mA", "lower-limit": 0, "upper-limit": 100,
             "tolerance": {"percent-of-span": 0.1}})";
    // The mA source sends the value unscaled, so the first point's 4 mA goes out as "SOUR:CURR 4",
    // which the simulator rejects as out of range.
    std::string sim(
        R"({"format": "velt4630-calibrator", "version": 1, "name": "spoilt", "on-open": "*CLS", "identify": "*IDN?",
        "error-query": "SYST:ERR?", "no-error": "^[+]?0,", "answer-timeout-ms": 300, "route": "ROUT:CHAN {channel}",
        "output-on": "OUTP:STAT ON", "output-off": "OUTP:STAT OFF",
        "sources": {"mA": {"unit": "mA", "commands": "SOUR:CURR {value}"}}})");
    const struct {
        const char* name;
        std::string description;
        std::string verdicts;
        std::string ended;
        const char* why;
    } cases[] = {
        // The value in mA where the calibrator takes amperes: every one out of its range.
        {"refuses every value", sim, "CCCCCCCCCC", "done",
         "calibrator error: -222,\"Data out of range\" (after SOUR:CURR 4; OUTP:STAT ON)"},
        {"answers nothing", std::string(sim).replace(sim.find("SYST:ERR?"), 9, "SYST:ERRX?"), "",
         "calibrator-unavailable", "no answer to SYST:ERRX? in time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench({"--verbose"});
        ASSERT_TRUE(bench.ready());
        QStringList args = bench.args(bench.file(QStringLiteral("plan.json"), plan(channel)));
        // Swaps the value after --calibrator-file for the spoilt description written to the
        // temporary directory.
        args.replace(args.indexOf(QStringLiteral("--calibrator-file")) + 1,
                     bench.file(QStringLiteral("cal.json"), c.description));
        const CliResult r = runCli(args);
        // Both ways end with 8, and none of the points is counted as a module failure.
        EXPECT_EQ(r.exitCode, 8) << r.err;
        const Outcome o = outcomeOf(r.out);
        EXPECT_EQ(o.verdicts.count(8) ? o.verdicts.at(8) : std::string(), c.verdicts);
        EXPECT_EQ(o.summary[QStringLiteral("failed")].toInt(), 0);
        EXPECT_EQ(o.summary[QStringLiteral("ended")].toString().toStdString(), c.ended);
        if (!c.verdicts.empty()) {
            EXPECT_EQ(o.channels.at(8), "not-proven");
            EXPECT_EQ(o.firstWhy.count(8) ? o.firstWhy.at(8) : std::string(), c.why) << r.out;
        } else {
            EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        }
        EXPECT_TRUE(bench.outputLeftOff());
    }
}

// Ctrl-C, SIGTERM and a module taken away mid-test: what was tested is
// reported, the exit code says how it ended, and the output is off.
TEST(AccuracyOverSim, EveryEndLeavesTheCalibratorInStandby)
{
    // The exit codes follow the shell convention of 128 plus the signal: SIGINT (2) gives 130 and
    // SIGTERM (15) gives 143. The module leaving gives 4.
    const struct {
        const char* name;
        int signal; // 0: the module leaves
        int exitCode;
        const char* ended;
    } cases[] = {
        {"Ctrl-C", SIGINT, 130, "interrupted"},
        {"SIGTERM", SIGTERM, 143, "interrupted"},
        {"the module gone", 0, 4, "module-lost"},
    };
    const std::string channel
        = R"("CH8": {"input-type": "4-20mA", "lower-limit": 0, "upper-limit": 100,
             "tolerance": {"percent-of-span": 0.1}})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench({"--verbose", "--control"});
        ASSERT_TRUE(bench.ready());
        // A settle time of 0.3 s keeps the run going long enough to be stopped partway through.
        RunningCli cli(
            bench.args(bench.file(QStringLiteral("plan.json"), plan(channel, R"("settle-seconds": 0.3, )"))));
        // After three lines have been printed, at least three verdicts exist. The end comes before
        // all ten, which is what the bounds below check.
        cli.waitForLines(3);
        ASSERT_TRUE(cli.running() && cli.pid() > 0) << cli.finish().err;
        if (c.signal) ::kill(static_cast<pid_t>(cli.pid()), c.signal);
        else EXPECT_EQ(bench.sim.control(QStringLiteral("leave")), QStringLiteral("left"));
        const CliResult r = cli.finish();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        const Outcome o = outcomeOf(r.out);
        EXPECT_GE(o.verdicts.at(8).size(), 3u);
        EXPECT_LT(o.verdicts.at(8).size(), 10u);
        EXPECT_EQ(o.summary[QStringLiteral("ended")].toString().toStdString(), c.ended);
        EXPECT_EQ(o.summary[QStringLiteral("standby")].toString(), QStringLiteral("confirmed"));
        EXPECT_TRUE(bench.outputLeftOff());
    }
}

// By hand: each value is asked for on stderr and taken when a line comes.
TEST(AccuracyOverSim, ByHandEachValueIsAskedForAndStandbySaid)
{
    Bench bench;
    ASSERT_TRUE(bench.ready());
    // An absolute tolerance of 100 lets any reading pass. A rising direction with two points
    // should give exactly two prompts.
    const QString planFile = bench.file(QStringLiteral("plan.json"),
                                        plan(R"("CH8": {"input-type": "4-20mA", "lower-limit": 0, "upper-limit": 100,
                                                        "points": [12, 20], "points-in": "mA",
                                                            "tolerance": {"absolute": 100}})",
                                             R"("settle-seconds": 0, "direction": "rising", )"));
    QProcess process;
    process.setProcessEnvironment(cliEnvironment());
    // Without --calibrator, the values are set by hand and each one is confirmed by a line on
    // stdin.
    process.start(QStringLiteral(VELT_CLI_EXE), {"accuracy", planFile, "--port", bench.sim.path()});
    // One newline for each of the two points, then end of input. The standby notice after the last
    // point is only printed and needs no Enter.
    process.write("\n\n");
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(30000));
    const std::string err = process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitCode(), 0) << err;
    EXPECT_NE(err.find("velt4630: set 12.000 mA on CH8, output on, then press Enter\n"
                       "velt4630: set 20.000 mA on CH8, output on, then press Enter\n"
                       "velt4630: switch the calibrator's output off (standby)\n"),
              std::string::npos)
        << err;
}

} // namespace
} // namespace velt::test
