// velt4630 commission against the simulator with modules put on and taken
// off the line (--control): each row of the record must say what the
// simulator's frame log says happened to that module.
#include "CliRun.h"
#include "protocol/ModuleSchema.h"
#include "record/SqlRecord.h"
#include "support/PostgresServer.h"
#include "support/SimProcess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QElapsedTimer>

#include <csignal>

#include <gtest/gtest.h>

namespace velt::test {
namespace {

// Per arrival in the log: the write requests that the module echoed.
std::vector<int> echoedWritesPerArrival(const QString& log)
{
    // Returns one count per "-- arrived" line, in log order. A write request is an RX line whose
    // second byte is 06. It counts for the latest arrival only if the next line is a TX frame with
    // the same bytes. Writes seen before the first arrival are dropped because out is still empty.
    std::vector<int> out;
    const QStringList lines = log.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QStringLiteral("-- arrived"))) out.push_back(0);
        // In "RX 01 06 00 3C 13 88", characters 6 and 7 are the byte after the station byte, so
        // only requests with 06 there count as writes.
        const bool write = lines[i].startsWith(QStringLiteral("RX ")) && lines[i].mid(6, 2) == QStringLiteral("06");
        // The echo, after the delay a fault may add ("TX +150ms 01 06 ...").
        static const QRegularExpression sent(QStringLiteral("^TX (\\+\\d+ms )?"));
        // Strips "TX " and any "+150ms " delay from a copy of the next line. For example, "TX
        // +150ms 01 06 00 3C 13 88" becomes "01 06 00 3C 13 88", which can then be compared with
        // the request minus its "RX ". The i + 1 check leaves echo empty on the last line.
        const QString echo = i + 1 < lines.size() && lines[i + 1].startsWith(QStringLiteral("TX ")) ? QString(lines[i + 1]).remove(sent) : QString();
        if (!out.empty() && write && echo == lines[i].mid(3)) ++out.back();
    }
    return out;
}

// Writes three channel settings: CH1's upper and lower limits and CH3's upper limit. This is why
// the tests expect three writes per module from this profile. The path is returned even if the
// file could not be opened.
QString writeProfile(const QTemporaryDir& dir)
{
    const QString profile = dir.filePath(QStringLiteral("bench.json"));
    QFile f(profile);
    if (f.open(QIODevice::WriteOnly))
        f.write(R"({"format": "velt4630-profile", "version": 1,
                   "channels": {"CH1": {"upper-limit": 500, "lower-limit": -10}, "CH3": {"upper-limit": 700}}})");
    return profile;
}

// Yields an empty vector when the store cannot be opened or its rows cannot be read, so the
// callers' size assertions fail instead of crashing on a missing row.
std::vector<record::ModuleRow> recordRows(const QString& file)
{
    auto target = record::parseRecordTarget(file.toStdString());
    auto store = record::SqlRecord::open(*target, record::SqlRecord::Opening::MustExist);
    if (!store) return {};
    auto rows = (*store)->rows({});
    return rows ? *rows : std::vector<record::ModuleRow>{};
}

// One batch of two modules on the same station. The second module is put on only after the first
// has printed its result, and the record must match the frame log row by row.
TEST(CommissionOverSim, TwoModulesComeAndGoEachRecordedAsTheLogSays)
{
    SimProcess sim({"--control", "--verbose"});
    ASSERT_TRUE(sim.ready());
    // The first module is already on the line before the command starts, so the batch finds it on
    // its first poll.
    ASSERT_EQ(sim.control(QStringLiteral("arrive 6325")), QStringLiteral("arrived ID 6325 at station 1"));
    QTemporaryDir dir;
    const QString profile = writeProfile(dir);
    const QString record = dir.filePath(QStringLiteral("record.sqlite"));

    // --count 2 ends the batch after two modules are done. --json prints one line per module and
    // then a summary line.
    RunningCli cli({"commission", profile, "--port", sim.path(), "--count", "2", "--record", record, "--json",
                    "--timeout", "300"});
    // Waits for the first module's JSON line, so the leave below cannot cut into that module's
    // writes.
    cli.waitForLines(1);
    // Taken off, and the next put on in its place.
    EXPECT_EQ(sim.control(QStringLiteral("leave")), QStringLiteral("left"));
    EXPECT_EQ(sim.control(QStringLiteral("arrive 6326")), QStringLiteral("arrived ID 6326 at station 1"));
    const CliResult r = cli.finish();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QString log = sim.frameLog();

    const QStringList out = QString::fromStdString(r.out).trimmed().split(QLatin1Char('\n'));
    // Two module lines plus the summary line, nothing else on stdout.
    ASSERT_EQ(out.size(), 3) << r.out;
    const QJsonObject summary = QJsonDocument::fromJson(out[2].toUtf8()).object()[QStringLiteral("summary")].toObject();
    EXPECT_EQ(summary[QStringLiteral("done")].toInt(), 2);
    EXPECT_EQ(summary[QStringLiteral("ended")].toString(), QStringLiteral("count"));

    auto target = record::parseRecordTarget(record.toStdString());
    ASSERT_TRUE(target);
    auto store = record::SqlRecord::open(*target, record::SqlRecord::Opening::MustExist);
    ASSERT_TRUE(store) << store.error();
    auto rows = (*store)->rows({});
    ASSERT_TRUE(rows) << rows.error();
    ASSERT_EQ(rows->size(), 2u);
    const std::vector<int> writes = echoedWritesPerArrival(log);
    ASSERT_EQ(writes.size(), 2u) << log.toStdString();
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const record::ModuleRow& row = (*rows)[i];
        // Rows are in arrival order: 6325 + 0 for the first module, then 6326.
        EXPECT_EQ(row.moduleId, std::optional<std::uint16_t>(6325 + i));
        EXPECT_EQ(row.result, record::ModuleResult::Verified);
        EXPECT_EQ(row.written, 3);
        // Ties the recorded count to the frame log: each recorded write must appear as a request
        // that the simulator echoed for that arrival.
        EXPECT_EQ(row.written, writes[i]);
        EXPECT_EQ(row.failed, 0);
        EXPECT_EQ(row.port, sim.path().toStdString());
        EXPECT_EQ(row.profileName, "bench.json");
        // Output line i and row i describe the same module when the JSON id equals the row id.
        const QJsonObject line = QJsonDocument::fromJson(out[static_cast<int>(i)].toUtf8()).object();
        EXPECT_EQ(line[QStringLiteral("id")].toInteger(), row.id);
        EXPECT_EQ(line[QStringLiteral("result")].toString(), QStringLiteral("verified"));
    }
}

// A module that does not take a write, and Ctrl-C in the middle of one:
// the row says so, the exit code too.
TEST(CommissionOverSim, AFailedOrInterruptedModuleEndsTheBatchWithItsCode)
{
    // The register of the upper-limit setting at channel index 2. The mismatch case gives it to
    // the simulator so that one write is ignored.
    const int ch3Upper = protocol::schema::registerOf(*protocol::schema::findSetting("upper-limit"), 2);
    const struct {
        const char* name;
        QStringList simArgs;
        bool interrupt;
        int exitCode;
        record::ModuleResult result;
        const char* line;
    } cases[] = {
        {"mismatch", {"--fault", QStringLiteral("ignore-write:%1").arg(ch3Upper)}, false, 1, record::ModuleResult::Mismatch,
         "MISMATCH: channels.CH3.upper-limit: wanted 700"},
        {"Ctrl-C", {"--fault", "delay:300"}, true, 130, record::ModuleResult::Interrupted, "FAILED (interrupted): stopped; cut off writing"},
    };
    // Each case gets its own simulator, directory and record, so the cases share no frame log or
    // rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess sim(QStringList{"--control", "--verbose"} + c.simArgs);
        ASSERT_TRUE(sim.ready());
        sim.control(QStringLiteral("arrive 6325"));
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("record.sqlite"));
        QProcess cli;
        cli.setProcessEnvironment(cliEnvironment());
        cli.start(QStringLiteral(VELT_CLI_EXE), {"commission", writeProfile(dir), "--port", sim.path(), "--count", "1",
                                                 "--record", record});
        ASSERT_TRUE(cli.waitForStarted());
        QString log;
        // Polls the frame log for up to 10 s until the first write request shows up. With
        // delay:300 the answer to that write is still pending when SIGINT is sent, so the
        // interrupt lands mid-write.
        if (c.interrupt) {
            QElapsedTimer waited;
            waited.start();
            while (!log.contains(QStringLiteral("RX 01 06")) && waited.elapsed() < 10000) log += sim.frameLog();
            ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
        }
        ASSERT_TRUE(cli.waitForFinished(30000));
        log += sim.frameLog();
        // 130 is 128 plus SIGINT's number 2; the mismatch case expects 1.
        EXPECT_EQ(cli.exitCode(), c.exitCode);
        const std::string out = cli.readAllStandardOutput().toStdString();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_NE(out.find("0 done, 1 failed, 0 skipped"), std::string::npos) << out;

        const auto rows = recordRows(record);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].result, c.result) << rows[0].detail;
        // All three profile settings are accounted for, either written or failed, whether the
        // module mismatched or was cut off.
        EXPECT_EQ(rows[0].written + rows[0].failed, 3);
        // Counts write requests that reached the simulator, whether or not they were echoed.
        const int sent = static_cast<int>(log.count(QStringLiteral("RX 01 06")));
        // The write cut off may have reached the module or not.
        if (c.interrupt) EXPECT_TRUE(sent == rows[0].written || sent == rows[0].written + 1) << log.toStdString();
        else EXPECT_EQ(sent, rows[0].written);
    }
}

// A rate the window cannot open would leave each module where no one can
// follow it: refused before the first module is touched.
TEST(CommissionOverSim, AProfileWithARateTheWindowNeverSendsTouchesNoModule)
{
    SimProcess sim({"--control", "--verbose"});
    ASSERT_TRUE(sim.ready());
    sim.control(QStringLiteral("arrive 6325"));
    QTemporaryDir dir;
    const QString profile = dir.filePath(QStringLiteral("fast.json"));
    QFile f(profile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The profile holds nothing but a module baud of 43000. With --include-line that baud becomes
    // a setting to write, and the command refuses it.
    f.write(R"({"format": "velt4630-profile", "version": 1, "module": {"baud": 43000}})");
    f.close();
    const CliResult r = runCli({"commission", profile, "--port", sim.path(), "--count", "1", "--include-line", "--record",
                                dir.filePath(QStringLiteral("record.sqlite"))});
    // Exit 2, with both the offending key and the "no module was touched" notice on stderr.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("module.baud"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no module was touched"), std::string::npos) << r.err;
    // Not a single request frame reached the simulator, so the refusal came before any polling.
    EXPECT_FALSE(sim.frameLog().contains(QStringLiteral("RX ")));
}

// A profile's station address and line settings (every dump has them) are
// written only with --include-line, as apply writes them; before the first
// module the command says where each module is left.
TEST(CommissionOverSim, TheProfilesStationAndLineAreWrittenOnlyWhenAsked)
{
    QTemporaryDir dir;
    const QString profile = dir.filePath(QStringLiteral("model.json"));
    QFile f(profile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The module section asks for station 5 at 19200 with no parity. The simulator's module starts
    // at station 1, 9600 8N1.
    f.write(R"({"format": "velt4630-profile", "version": 1, "module": {"address": 5, "baud": "19200", "parity": "none"},
               "channels": {"CH1": {"upper-limit": 500}}})");
    f.close();
    const struct {
        QStringList args;
        std::string said; // on stderr before the first module
        bool lineWritten;
        int stationAfter;
    } cases[] = {
        {{},
         "velt4630: each module found at station 1, 9600 8N1 on PORT is left at\n"
         "  station 1: kept; the profile's module.address 5 is written only with --include-line\n"
         "  line 9600 8N1: kept; the profile's line 19200 8N1 is written only with --include-line\n",
         false, 1},
        {{"--include-line"},
         "velt4630: each module found at station 1, 9600 8N1 on PORT is left at\n"
         "  station 5: the profile's (--include-line)\n"
         "  line 19200 8N1: the profile's (--include-line)\n",
         true, 5},
        {{"--assign-addresses", "20-30"},
         "velt4630: each module found at station 1, 9600 8N1 on PORT is left at\n"
         "  station 20-30: the next address of the range never handed out (--assign-addresses)\n"
         "  line 9600 8N1: kept; the profile's line 19200 8N1 is written only with --include-line\n",
         false, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        SimProcess sim({"--control", "--verbose"});
        ASSERT_TRUE(sim.ready());
        sim.control(QStringLiteral("arrive 6325"));
        // The record file is named by the expected station, so the three cases write r1, r5 and
        // r20 and never reuse a record.
        const QString record = dir.filePath(QStringLiteral("r%1.sqlite").arg(c.stationAfter));
        const CliResult r = runCli(QStringList{"commission", profile, "--port", sim.path(), "--count", "1", "--record", record,
                                               "--json", "--timeout", "300"}
                                   << c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string said = c.said;
        // The expected text names the port as PORT. It is swapped for the simulator's path, and
        // stderr must then match it exactly, so nothing else may be printed there.
        said.replace(said.find("PORT"), 4, sim.path().toStdString());
        EXPECT_EQ(r.err, said);
        const QString log = sim.frameLog();
        // A write request to register 00 1F at station 1 appears only when the line settings are
        // written, which happens only with --include-line.
        EXPECT_EQ(log.contains(QStringLiteral("RX 01 06 00 1F")), c.lineWritten) << "baud, " << log.toStdString();
        // 13 88 is 5000, ten times the profile's upper limit of 500. This write is expected in
        // every case.
        EXPECT_TRUE(log.contains(QStringLiteral("RX 01 06 00 3C 13 88"))) << "CH1's upper limit, " << log.toStdString();
        const auto rows = recordRows(record);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].result, record::ModuleResult::Verified) << rows[0].detail;
        // Station 1 is kept, 5 comes from the profile, and 20 is the first address of the 20-30
        // range.
        EXPECT_EQ(rows[0].stationAfter, c.stationAfter);
    }
}

// Waits until the simulator's frame log holds text; what came so far is kept in log.
bool waitForFrame(SimProcess& sim, QString& log, const QString& text, int ms = 20000)
{
    // Appends each read of the frame log to log without pausing, and returns whether text turned
    // up within ms milliseconds.
    QElapsedTimer waited;
    waited.start();
    while (!log.contains(text) && waited.elapsed() < ms) log += sim.frameLog();
    return log.contains(text);
}

QJsonObject summaryOf(const std::string& out)
{
    // The summary is taken from the last line of the trimmed output. If that line is not JSON, the
    // object is empty and each toInt() gives 0.
    const QStringList lines = QString::fromStdString(out).trimmed().split(QLatin1Char('\n'));
    return QJsonDocument::fromJson(lines.last().toUtf8()).object()[QStringLiteral("summary")].toObject();
}

// The module put on is changed for another while its settings are read:
// the first one's row says so, the one that got the writes has its own.
TEST(CommissionOverSim, AModuleSwappedInHandGetsItsOwnRow)
{
    // delay:150 slows every answer, which leaves time to swap the module while its settings are
    // being read.
    SimProcess sim({"--control", "--verbose", "--fault", "delay:150"});
    ASSERT_TRUE(sim.ready());
    sim.control(QStringLiteral("arrive 2001"));
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("r.sqlite"));
    RunningCli cli({"commission", writeProfile(dir), "--port", sim.path(), "--count", "1", "--record", record,
                    "--assign-addresses", "20-30", "--json"});
    QString log;
    // The ID was read; now its settings are.
    ASSERT_TRUE(waitForFrame(sim, log, QStringLiteral("RX 01 03 00 50"))) << log.toStdString();
    // The module is swapped after its ID was read and before any write, so the batch finds a
    // different ID answering at the same station.
    sim.control(QStringLiteral("leave"));
    sim.control(QStringLiteral("arrive 2002"));
    const CliResult r = cli.finish();
    const std::string& out = r.out;
    // Exit 1 because one of the two modules failed, even though the batch reached its count of one
    // done.
    EXPECT_EQ(r.exitCode, 1) << out << r.err;
    EXPECT_EQ(summaryOf(out)[QStringLiteral("done")].toInt(), 1) << out;
    EXPECT_EQ(summaryOf(out)[QStringLiteral("failed")].toInt(), 1) << out;

    const auto rows = recordRows(record);
    ASSERT_EQ(rows.size(), 2u) << out;
    EXPECT_EQ(rows[0].moduleId, std::optional<std::uint16_t>(2001));
    EXPECT_EQ(rows[0].result, record::ModuleResult::Swapped);
    EXPECT_NE(rows[0].detail.find("ID 2001 was taken, ID 2002 answered"), std::string::npos) << rows[0].detail;
    // The swapped-out module received no writes, so its row records none.
    EXPECT_EQ(rows[0].written, 0);
    EXPECT_EQ(rows[1].moduleId, std::optional<std::uint16_t>(2002));
    EXPECT_EQ(rows[1].result, record::ModuleResult::Verified) << rows[1].detail;
    EXPECT_EQ(rows[1].stationAfter, 20); // given back by the row that never wrote it
    log += sim.frameLog();
    // The first arrival got no echoed writes. The second got four, one more than the three profile
    // settings, and --assign-addresses is the only option added compared with the first test.
    EXPECT_EQ(echoedWritesPerArrival(log), (std::vector<int>{0, 4})) << log.toStdString();
}

// A module done once and put back on, with nobody at a terminal to
// confirm it again, is skipped; the summary counts each kind apart.
TEST(CommissionOverSim, TheSummaryCountsSkippedAndFailedApart)
{
    // A done module that comes back is skipped and counts toward neither done nor failed. The
    // batch therefore never reaches --count 2 and has to be terminated.
    SimProcess sim({"--control", "--verbose"});
    ASSERT_TRUE(sim.ready());
    sim.control(QStringLiteral("arrive 6325"));
    QTemporaryDir dir;
    RunningCli cli({"commission", writeProfile(dir), "--port", sim.path(), "--count", "2", "--record",
                    dir.filePath(QStringLiteral("r.sqlite")), "--json", "--timeout", "300"});
    // The first module is done and printed before it is taken off.
    cli.waitForLines(1);
    sim.control(QStringLiteral("leave"));
    // Seen gone (two unanswered polls of its ID), then back.
    QString log = sim.frameLog();
    const QString idPoll = QStringLiteral("RX 01 03 00 21");
    // Counts the ID polls so far, so the loop below waits only for polls that came after the
    // leave.
    const qsizetype polls = log.count(idPoll);
    QElapsedTimer waited;
    waited.start();
    while (log.count(idPoll) < polls + 3 && waited.elapsed() < 20000) log += sim.frameLog();
    sim.control(QStringLiteral("arrive 6325"));
    // A skipped module takes no count: the batch waits on until ended.
    cli.waitForLines(2);
    cli.terminate();
    const CliResult r = cli.finish();
    // 143 is 128 plus SIGTERM's number 15, from terminate().
    EXPECT_EQ(r.exitCode, 143) << r.err;
    const QJsonObject summary = summaryOf(r.out);
    EXPECT_EQ(summary[QStringLiteral("done")].toInt(), 1) << r.out;
    EXPECT_EQ(summary[QStringLiteral("skipped")].toInt(), 1) << r.out;
    EXPECT_EQ(summary[QStringLiteral("failed")].toInt(), 0) << r.out;
}

// The port gone while the batch waits: exit 4, as for no module there.
TEST(CommissionOverSim, APortLostEndsTheBatchWithExitFour)
{
    // Held by pointer so the simulator, and with it the port, can be destroyed while the command
    // is still running.
    auto sim = std::make_unique<SimProcess>(QStringList{"--control", "--verbose"});
    ASSERT_TRUE(sim->ready());
    QTemporaryDir dir;
    // No --count is given, so only the lost port can end this batch.
    RunningCli cli({"commission", writeProfile(dir), "--port", sim->path(), "--record", dir.filePath(QStringLiteral("r.sqlite"))});
    QString log;
    // Any request to station 1 shows that the command has opened the port and is polling.
    ASSERT_TRUE(waitForFrame(*sim, log, QStringLiteral("RX 01 ")));
    // Destroying the simulator removes the port from under the waiting command.
    sim.reset();
    const CliResult r = cli.finish();
    EXPECT_EQ(r.exitCode, 4) << r.err;
}

TEST(CommissionOverSim, AnAddressRangeOutsideTheStationsIsRefused)
{
    QTemporaryDir dir;
    // A range that includes 0, a range above 249, a reversed range and a lone address. Each is
    // refused with exit 2 and a message naming the option.
    for (const char* range : {"0-5", "250-255", "30-20", "5"}) {
        SCOPED_TRACE(range);
        const CliResult r = runCli({"commission", writeProfile(dir), "--port", "/dev/null", "--assign-addresses", range,
                                    "--record", dir.filePath(QStringLiteral("r.sqlite"))});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("--assign-addresses"), std::string::npos) << r.err;
    }
}

// The shared record's server stops while a module is in hand: the module
// is not done, the exit code says so, and its row is left in hand.
TEST(CommissionOverSim, ARecordServerLostMidModuleFailsTheBatch)
{
    PostgresServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    // delay:100 keeps the module in hand long enough for the server to be stopped between its
    // writes.
    SimProcess sim({"--control", "--verbose", "--fault", "delay:100"});
    ASSERT_TRUE(sim.ready());
    sim.control(QStringLiteral("arrive 6325"));
    QTemporaryDir dir;
    // The record is the server's URL rather than a file, and the same record target is read back
    // at the end.
    RunningCli cli({"commission", writeProfile(dir), "--port", sim.path(), "--count", "1", "--record",
                    QString::fromStdString(server.url()), "--json"});
    QString log;
    // The first write request means the module's start has been stored and its writes are under
    // way, so stopping the server now hits the middle of the module.
    ASSERT_TRUE(waitForFrame(sim, log, QStringLiteral("RX 01 06")));
    ASSERT_TRUE(server.stop()) << server.error();
    const CliResult r = cli.finish();
    const std::string& out = r.out;
    const std::string& err = r.err;
    EXPECT_EQ(r.exitCode, 1) << out << err;
    EXPECT_EQ(summaryOf(out)[QStringLiteral("done")].toInt(), 0) << out;
    EXPECT_EQ(summaryOf(out)[QStringLiteral("failed")].toInt(), 1) << out;
    // The JSON output marks the module as unrecorded, and stderr says its end could not be stored.
    EXPECT_NE(out.find("\"unrecorded\""), std::string::npos) << out;
    EXPECT_NE(err.find("could not store the end of module #1"), std::string::npos) << err;

    // The server is restarted only to read back what had been stored. Since the end of the module
    // was never written, the row still says InHand.
    ASSERT_TRUE(server.start()) << server.error();
    const auto rows = recordRows(QString::fromStdString(server.url()));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].result, record::ModuleResult::InHand);
}

} // namespace
} // namespace velt::test
