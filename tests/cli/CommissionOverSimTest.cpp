// velt4630 commission against the simulator with modules put on and taken
// off the line (--control): each row of the record must say what the
// simulator's frame log says happened to that module.
#include "CliRun.h"
#include "protocol/ModuleSchema.h"
#include "record/SqlRecord.h"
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
    std::vector<int> out;
    const QStringList lines = log.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QStringLiteral("-- arrived"))) out.push_back(0);
        const bool write = lines[i].startsWith(QStringLiteral("RX ")) && lines[i].mid(6, 2) == QStringLiteral("06");
        if (!out.empty() && write && i + 1 < lines.size() && lines[i + 1] == QStringLiteral("TX ") + lines[i].mid(3)) ++out.back();
    }
    return out;
}

QString writeProfile(const QTemporaryDir& dir)
{
    const QString profile = dir.filePath(QStringLiteral("bench.json"));
    QFile f(profile);
    if (f.open(QIODevice::WriteOnly))
        f.write(R"({"format": "velt4630-profile", "version": 1,
                   "channels": {"CH1": {"upper-limit": 500, "lower-limit": -10}, "CH3": {"upper-limit": 700}}})");
    return profile;
}

std::vector<record::ModuleRow> recordRows(const QString& file)
{
    auto target = record::parseRecordTarget(file.toStdString());
    auto store = record::SqlRecord::open(*target, record::SqlRecord::Opening::MustExist);
    if (!store) return {};
    auto rows = (*store)->rows({});
    return rows ? *rows : std::vector<record::ModuleRow>{};
}

TEST(CommissionOverSim, TwoModulesComeAndGoEachRecordedAsTheLogSays)
{
    SimProcess sim({"--control", "--verbose"});
    ASSERT_TRUE(sim.ready());
    ASSERT_EQ(sim.control(QStringLiteral("arrive 6325")), QStringLiteral("arrived ID 6325 at station 1"));
    QTemporaryDir dir;
    const QString profile = writeProfile(dir);
    const QString record = dir.filePath(QStringLiteral("record.sqlite"));

    RunningCli cli({"commission", profile, "--port", sim.path(), "--count", "2", "--record", record, "--json",
                    "--timeout", "300"});
    cli.waitForLines(1);
    // Taken off, and the next put on in its place.
    EXPECT_EQ(sim.control(QStringLiteral("leave")), QStringLiteral("left"));
    EXPECT_EQ(sim.control(QStringLiteral("arrive 6326")), QStringLiteral("arrived ID 6326 at station 1"));
    const CliResult r = cli.finish();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QString log = sim.frameLog();

    const QStringList out = QString::fromStdString(r.out).trimmed().split(QLatin1Char('\n'));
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
        EXPECT_EQ(row.moduleId, std::optional<std::uint16_t>(6325 + i));
        EXPECT_EQ(row.result, record::ModuleResult::Verified);
        EXPECT_EQ(row.written, 3);
        EXPECT_EQ(row.written, writes[i]);
        EXPECT_EQ(row.failed, 0);
        EXPECT_EQ(row.port, sim.path().toStdString());
        EXPECT_EQ(row.profileName, "bench.json");
        const QJsonObject line = QJsonDocument::fromJson(out[static_cast<int>(i)].toUtf8()).object();
        EXPECT_EQ(line[QStringLiteral("id")].toInteger(), row.id);
        EXPECT_EQ(line[QStringLiteral("result")].toString(), QStringLiteral("verified"));
    }
}

// A module that does not take a write, and Ctrl-C in the middle of one:
// the row says so, the exit code too.
TEST(CommissionOverSim, AFailedOrInterruptedModuleEndsTheBatchWithItsCode)
{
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
        if (c.interrupt) {
            QElapsedTimer waited;
            waited.start();
            while (!log.contains(QStringLiteral("RX 01 06")) && waited.elapsed() < 10000) log += sim.frameLog();
            ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
        }
        ASSERT_TRUE(cli.waitForFinished(30000));
        log += sim.frameLog();
        EXPECT_EQ(cli.exitCode(), c.exitCode);
        const std::string out = cli.readAllStandardOutput().toStdString();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;

        const auto rows = recordRows(record);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].result, c.result) << rows[0].detail;
        EXPECT_EQ(rows[0].written + rows[0].failed, 3);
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
    f.write(R"({"format": "velt4630-profile", "version": 1, "module": {"baud": 43000}})");
    f.close();
    const CliResult r = runCli({"commission", profile, "--port", sim.path(), "--count", "1", "--record",
                                dir.filePath(QStringLiteral("record.sqlite"))});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("module.baud"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no module was touched"), std::string::npos) << r.err;
    EXPECT_FALSE(sim.frameLog().contains(QStringLiteral("RX ")));
}

} // namespace
} // namespace velt::test
