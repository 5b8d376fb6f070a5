// velt4630 records, run as the real executable on a temporary SQLite record.

#include "cli/CliRun.h"
#include "record/RowText.h"
#include "record/SqlRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace velt::test {
namespace {

using record::ModuleResult;
using record::ModuleRow;

class RecordsCommandTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("commissioning.sqlite"));
        auto target = record::parseRecordTarget(path_.toStdString());
        ASSERT_TRUE(target);
        auto store = record::SqlRecord::open(*target);
        ASSERT_TRUE(store) << store.error();
        struct Module {
            const char* time;
            std::uint16_t id;
            ModuleResult result;
        };
        const Module modules[] = {
            {"2026-12-13T16:00:00+08:00", 101, ModuleResult::Verified},
            {"2026-12-14T09:00:00+08:00", 102, ModuleResult::Mismatch},
            {"2026-12-14T09:05:00+08:00", 101, ModuleResult::Verified},
        };
        for (const Module& m : modules) {
            ModuleRow row;
            row.batch = "b1";
            row.time = m.time;
            row.host = "bench-3";
            row.port = "COM5";
            row.line = "9600 8N1";
            row.stationBefore = 1;
            row.stationAfter = 1;
            row.moduleId = m.id;
            row.profileName = "炉温";
            row.profileText = "{}";
            auto id = (*store)->begin(row);
            ASSERT_TRUE(id) << id.error();
            row.id = *id;
            row.result = m.result;
            if (m.result == ModuleResult::Mismatch) row.mismatches = {{"channels.CH3.upper-limit", "100.5", "100.4"}};
            row.seconds = 2.5;
            ASSERT_TRUE((*store)->finish(row));
        }
        auto rows = (*store)->rows({});
        ASSERT_TRUE(rows);
        rows_ = *rows;
    }

    // On the test's record unless the arguments name another.
    CliResult records(QStringList args)
    {
        if (!args.contains(QStringLiteral("--record"))) args = QStringList{QStringLiteral("--record"), path_} + args;
        return runCli(QStringList{QStringLiteral("records")} + args);
    }

    static std::vector<int> idsIn(const std::string& json)
    {
        std::vector<int> ids;
        for (const auto& value : QJsonDocument::fromJson(QByteArray::fromStdString(json)).array())
            ids.push_back(value.toObject().value(QStringLiteral("id")).toInt());
        return ids;
    }

    QTemporaryDir dir_;
    QString path_;
    std::vector<ModuleRow> rows_;
};

TEST_F(RecordsCommandTest, PrintsTheRowsAsATableJsonOrCsv)
{
    const CliResult table = records({});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    EXPECT_EQ(table.err, "");
    EXPECT_EQ(table.out.substr(0, table.out.find('\n')),
              "ID  TIME                       MODULE  STATION  RESULT    WRITTEN  FAILED  SECONDS  PROFILE  DETAIL");
    EXPECT_NE(table.out.find("mismatch  0        0       2.5      炉温     channels.CH3.upper-limit: wanted 100.5, found 100.4"),
              std::string::npos)
        << table.out;

    const CliResult csv = records({QStringLiteral("--csv")});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(csv.out, record::rowsCsv(rows_));

    const CliResult json = records({QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out, record::rowsJson(rows_));
}

TEST_F(RecordsCommandTest, FiltersAsAsked)
{
    const struct {
        QStringList args;
        std::vector<int> ids;
    } cases[] = {
        {{}, {1, 2, 3}},
        {{"--failed"}, {2}},
        {{"--id", "101"}, {1, 3}},
        {{"--since", "2026-12-14T01:02:00Z"}, {3}},
        {{"--since", "2026-12-14T09:00:00+08:00", "--id", "101"}, {3}},
        {{"--id", "7"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliResult r = records(QStringList(c.args) << QStringLiteral("--json"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(idsIn(r.out), c.ids);
    }
}

TEST_F(RecordsCommandTest, NothingFoundIsNoFailure)
{
    const QStringList none{QStringLiteral("--id"), QStringLiteral("7")};
    EXPECT_EQ(records(QStringList(none) << QStringLiteral("--json")).out, "[]\n");
    EXPECT_EQ(records(QStringList(none) << QStringLiteral("--csv")).out, record::rowsCsv({}));
    const CliResult table = records(none);
    EXPECT_EQ(table.exitCode, 0);
    EXPECT_EQ(table.out, "ID  TIME  MODULE  STATION  RESULT  WRITTEN  FAILED  SECONDS  PROFILE  DETAIL\n");
}

TEST_F(RecordsCommandTest, BadArgumentsAndAMissingRecordSayWhatIsWrong)
{
    const struct {
        QStringList args;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"--since", "yesterday"}, 2, "--since takes a date"},
        {{"--since", "2026-02-30"}, 2, "not '2026-02-30'"},
        {{"--id", "abc"}, 2, "--id takes a module ID from 0 to 65535, not 'abc'"},
        {{"--id", "70000"}, 2, "not '70000'"},
        {{"--json", "--csv"}, 2, "excludes"},
        {{"--record", "postgresql://station:secret@records.lan/rec"}, 2, "PGPASSWORD or ~/.pgpass"},
        {{"--record", "missing.sqlite"}, 1, "cannot open the record missing.sqlite: no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliResult r = records(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace velt::test
