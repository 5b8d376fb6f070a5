// The record's texts: --record targets, result names, and rows as CSV and JSON.

#include "record/RecordTarget.h"
#include "record/RecordTime.h"
#include "record/RowText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace velt::record {
namespace {

TEST(RecordTarget, ReadsFilesAndPostgresUrls)
{
    struct Case {
        const char* text;
        RecordTarget::Kind kind;
        std::string path, user, host;
        std::optional<int> port;
        std::string database;
    };
    using K = RecordTarget::Kind;
    const Case cases[] = {
        {"run/commissioning.sqlite", K::SqliteFile, "run/commissioning.sqlite", "", "", {}, ""},
        {"postgresql://station@records.lan/commissioning", K::Postgres, "", "station", "records.lan", {}, "commissioning"},
        {"postgres://station@10.0.0.5:5433/rec", K::Postgres, "", "station", "10.0.0.5", 5433, "rec"},
        {"postgresql://station@[::1]:5432/rec", K::Postgres, "", "station", "::1", 5432, "rec"},
        {"postgresql://records.lan/rec", K::Postgres, "", "", "records.lan", {}, "rec"},
        {"postgresql://velt@%2Ftmp%2Fpg:5432/rec", K::Postgres, "", "velt", "/tmp/pg", 5432, "rec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto target = parseRecordTarget(c.text);
        ASSERT_TRUE(target) << target.error();
        EXPECT_EQ(target->kind, c.kind);
        EXPECT_EQ(target->path, c.path);
        EXPECT_EQ(target->user, c.user);
        EXPECT_EQ(target->host, c.host);
        EXPECT_EQ(target->port, c.port);
        EXPECT_EQ(target->database, c.database);
    }
    EXPECT_EQ(parseRecordTarget("postgres://station@[::1]:5432/rec")->display(), "postgresql://station@[::1]:5432/rec");
}

TEST(RecordTarget, RefusesAPasswordAndWhatIsNoTarget)
{
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"postgresql://station:secret@records.lan/rec", "PGPASSWORD or ~/.pgpass"},
        {"postgresql://station@records.lan:99999/rec", "not a port"},
        {"postgresql://station@records.lan:pg/rec", "not a port"},
        {"postgresql://station@records.lan", "postgresql://USER@HOST[:PORT]/DB"},
        {"postgresql://station@records.lan/", "postgresql://USER@HOST[:PORT]/DB"},
        {"postgresql://station@records.lan/rec?sslmode=require", "no ?options"},
        {"mysql://station@records.lan/rec", "a file, or postgresql://"},
        {"", "names no file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto target = parseRecordTarget(c.text);
        ASSERT_FALSE(target);
        EXPECT_NE(target.error().find(c.says), std::string::npos) << target.error();
        EXPECT_EQ(target.error().find("secret"), std::string::npos) << "a password is never repeated";
    }
}

TEST(RecordTime, KeysSortAsInstantsWhateverTheOffset)
{
    EXPECT_EQ(utcKey("2026-12-14T08:00:00.250+08:00"), "2026-12-14T00:00:00.250Z");
    EXPECT_EQ(utcKey("2026-12-13T19:00:00-05:00"), "2026-12-14T00:00:00.000Z");
    EXPECT_EQ(utcKey("2026-12-14T00:00:00Z"), "2026-12-14T00:00:00.000Z");
    EXPECT_EQ(utcKey("2026-12-14"), std::nullopt) << "a row's time has its clock time";
    EXPECT_EQ(utcKey("14.12.2026 08:00"), std::nullopt);
    EXPECT_EQ(sinceKey("2026-13-01"), std::nullopt);
    EXPECT_TRUE(sinceKey("2026-12-14").has_value());
    EXPECT_TRUE(utcKey(isoNow()).has_value());
}

TEST(ResultNames, EachNameReadsBackAsItsResult)
{
    const std::pair<ModuleResult, const char*> names[] = {
        {ModuleResult::InHand, "in-hand"},     {ModuleResult::Verified, "verified"},
        {ModuleResult::Mismatch, "mismatch"},  {ModuleResult::NoReply, "no-reply"},
        {ModuleResult::Exception, "exception"}, {ModuleResult::Interrupted, "interrupted"},
        {ModuleResult::Skipped, "skipped"},
    };
    for (const auto& [result, name] : names) {
        EXPECT_EQ(resultName(result), name);
        EXPECT_EQ(resultNamed(name), result);
    }
    EXPECT_EQ(resultNamed("Verified"), std::nullopt);
}

ModuleRow textRow()
{
    ModuleRow row;
    row.id = 42;
    row.time = "2026-12-14T09:30:15.250+08:00";
    row.batch = "b1";
    row.host = "bench-3";
    row.user = "张伟";
    row.port = "COM5";
    row.line = "9600 8N1";
    row.stationBefore = 1;
    row.stationAfter = 17;
    row.profileName = "line 2, \"north\"";
    row.profileSha256 = "9f86d081";
    row.profileText = "[channels.CH3]\nupper-limit = 100.5\n";
    row.result = ModuleResult::Mismatch;
    row.detail = "read back differs";
    row.written = 11;
    row.mismatches = {{"channels.CH3.upper-limit", "100.5", "100.4"}, {"channels.CH1.tag", "炉膛温度", "炉膛温"}};
    row.seconds = 3.25;
    row.version = "1.1";
    return row;
}

TEST(RowText, CsvQuotesWhatNeedsItAndEndsLinesWithCrLf)
{
    EXPECT_EQ(rowsCsv({}), "id,time,batch,host,user,port,line,station_before,station_after,module_id,profile,"
                           "profile_sha256,result,detail,written,failed,mismatches,seconds,version,profile_text\r\n");
    EXPECT_EQ(rowsCsv({textRow()}),
              rowsCsv({}) +
                  "42,2026-12-14T09:30:15.250+08:00,b1,bench-3,张伟,COM5,9600 8N1,1,17,,\"line 2, \"\"north\"\"\","
                  "9f86d081,mismatch,read back differs,11,0,"
                  "\"channels.CH3.upper-limit: wanted 100.5, found 100.4; channels.CH1.tag: wanted 炉膛温度, found 炉膛温\","
                  "3.250,1.1,\"[channels.CH3]\nupper-limit = 100.5\n\"\r\n");
}

TEST(RowText, JsonKeepsMismatchesAsAListAndAMissingModuleIdAsNull)
{
    EXPECT_EQ(rowsJson({}), "[]\n");
    ModuleRow row = textRow();
    const QJsonArray array = QJsonDocument::fromJson(QByteArray::fromStdString(rowsJson({row}))).array();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject object = array.first().toObject();
    EXPECT_EQ(object.size(), qsizetype(rowFieldNames().size()));
    EXPECT_TRUE(object.value(QStringLiteral("module_id")).isNull());
    EXPECT_EQ(object.value(QStringLiteral("id")).toInt(), 42);
    EXPECT_EQ(object.value(QStringLiteral("user")).toString(), QStringLiteral("张伟"));
    EXPECT_EQ(object.value(QStringLiteral("seconds")).toDouble(), 3.25);
    const QJsonArray mismatches = object.value(QStringLiteral("mismatches")).toArray();
    ASSERT_EQ(mismatches.size(), 2);
    EXPECT_EQ(mismatches[1].toObject().value(QStringLiteral("wanted")).toString(), QStringLiteral("炉膛温度"));
    EXPECT_EQ(mismatches[1].toObject().value(QStringLiteral("found")).toString(), QStringLiteral("炉膛温"));

    row.moduleId = 4630;
    const QJsonObject withId =
        QJsonDocument::fromJson(QByteArray::fromStdString(rowsJson({row}))).array().first().toObject();
    EXPECT_EQ(withId.value(QStringLiteral("module_id")).toInt(), 4630);
}

} // namespace
} // namespace velt::record
