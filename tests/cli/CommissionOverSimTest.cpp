// velt4630 commission against the simulator with modules put on and taken
// off the line (--control): each row of the record must say what the
// simulator's frame log says happened to that module.
#include "CliRun.h"
#include "record/SqlRecord.h"
#include "support/SimProcess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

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

TEST(CommissionOverSim, TwoModulesComeAndGoEachRecordedAsTheLogSays)
{
    SimProcess sim({"--control", "--verbose"});
    ASSERT_TRUE(sim.ready());
    ASSERT_EQ(sim.control(QStringLiteral("arrive 6325")), QStringLiteral("arrived ID 6325 at station 1"));
    QTemporaryDir dir;
    const QString profile = dir.filePath(QStringLiteral("bench.json"));
    {
        QFile f(profile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"format": "velt4630-profile", "version": 1,
                   "channels": {"CH1": {"upper-limit": 500, "lower-limit": -10}, "CH3": {"upper-limit": 700}}})");
    }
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

} // namespace
} // namespace velt::test
