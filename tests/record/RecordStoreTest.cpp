// The record's store on both databases it runs on: a temporary SQLite file,
// and a real PostgreSQL server started for the test (tests/support).

#include "record/RecordTarget.h"
#include "record/SqlRecord.h"
#include "support/PostgresServer.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

namespace velt::record {

// Every field, so that a round trip that loses one fails.
bool operator==(const Mismatch& a, const Mismatch& b)
{
    // std::tie compares the three fields in order, so any single differing field makes two
    // mismatches unequal.
    return std::tie(a.setting, a.wanted, a.found) == std::tie(b.setting, b.wanted, b.found);
}
bool operator==(const ModuleRow& a, const ModuleRow& b)
{
    // Every field takes part, id and mismatches included, so a round trip that drops or alters any
    // of them fails the equality.
    return std::tie(a.id, a.batch, a.time, a.host, a.user, a.port, a.line, a.stationBefore, a.stationAfter,
                    a.moduleId, a.profileName, a.profileSha256, a.profileText, a.result, a.detail, a.written,
                    a.failed, a.mismatches, a.seconds, a.version) ==
           std::tie(b.id, b.batch, b.time, b.host, b.user, b.port, b.line, b.stationBefore, b.stationAfter,
                    b.moduleId, b.profileName, b.profileSha256, b.profileText, b.result, b.detail, b.written,
                    b.failed, b.mismatches, b.seconds, b.version);
}
// GoogleTest calls this PrintTo to show a ModuleRow in a failure message; the module ID prints as
// "none" when unset.
void PrintTo(const ModuleRow& row, std::ostream* out)
{
    *out << "row " << row.id << " " << row.time << " " << resultName(row.result) << " module "
         << (row.moduleId ? std::to_string(*row.moduleId) : "none") << " detail \"" << row.detail << "\"";
}

namespace {

// The test parameter: every TEST_P below runs once per database.
enum class Backend { Sqlite, Postgres };

// Names the instances by database so a failing test says which one it ran on.
std::string backendName(const testing::TestParamInfo<Backend>& info)
{
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// Builds a RowFilter; an empty since, an unset moduleId, false and an empty batch each leave that
// part of the filter out, as the "module ID" case shows.
RowFilter where(std::string since, std::optional<std::uint16_t> moduleId = {}, bool failedOnly = false,
                std::string batch = {})
{
    RowFilter filter;
    filter.since = std::move(since);
    filter.moduleId = moduleId;
    filter.failedOnly = failedOnly;
    filter.batch = std::move(batch);
    return filter;
}

// Fills every field the caller supplies at begin, with non-ASCII text, quotes, a comma and
// newlines, so the round trip covers text a store could mangle; the default time carries a +08:00
// offset and milliseconds.
ModuleRow sampleRow(const std::string& time = "2026-12-14T09:30:15.250+08:00")
{
    ModuleRow row;
    row.batch = "5d1c2f0e-7a44-4c4b-9a51-1f0f3c7e2b10";
    row.time = time;
    row.host = "bench-3";
    row.user = "张伟";
    row.port = "/dev/ttyUSB0";
    row.line = "9600 8N1";
    row.stationBefore = 1;
    row.stationAfter = 17;
    row.moduleId = 4630;
    row.profileName = "炉温 line 2, \"north\"";
    row.profileSha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    row.profileText = "[channels.CH3]\nupper-limit = 100.5\ntag = \"炉膛温度\"\n";
    row.version = "1.1";
    return row;
}

class RecordStoreTest : public testing::TestWithParam<Backend> {
protected:
    // One PostgreSQL server for the whole suite, made before its first test and deleted after its
    // last; SQLite runs share the suite and do not use it.
    static void SetUpTestSuite()
    {
        server_ = new test::PostgresServer;
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    // A new, empty record for each test.
    void SetUp() override { freshTarget(); }

    // A file not there yet, or a fresh database.
    void freshTarget()
    {
        // A run-wide counter, so every call, including the extra ones from the case loop further
        // down, gets a file name or database that no earlier call used.
        static int databases = 0;
        ++databases;
        if (GetParam() == Backend::Sqlite) {
            ASSERT_TRUE(dir_.isValid());
            // Only the path is set; the file does not exist yet, and the store creates it.
            target_.path = (dir_.path() + QStringLiteral("/commissioning-%1.sqlite").arg(databases)).toStdString();
            return;
        }
        ASSERT_TRUE(server_->ok()) << server_->error();
        // An empty URL means the server could not make the database; its error says why.
        const std::string url = server_->freshDatabase("record_" + std::to_string(databases));
        ASSERT_FALSE(url.empty()) << server_->error();
        auto target = parseRecordTarget(url);
        ASSERT_TRUE(target) << target.error();
        target_ = *target;
    }

    // Records a non-fatal failure and returns null when opening fails, so callers ASSERT_TRUE on
    // the result to stop there.
    std::unique_ptr<SqlRecord> open()
    {
        auto record = SqlRecord::open(target_);
        // error() is read only when open failed.
        EXPECT_TRUE(record) << (record ? "" : record.error());
        return record ? std::move(*record) : nullptr;
    }

    // A statement on a connection of the test's own, beside the store's.
    void rawExec(const QString& statement)
    {
        // A fixed connection name; the inner scope destroys db and query before removeDatabase,
        // which Qt needs to drop the connection cleanly.
        const QString name = QStringLiteral("test-raw");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(
                GetParam() == Backend::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
            if (GetParam() == Backend::Sqlite) {
                db.setDatabaseName(QString::fromStdString(target_.path));
            } else {
                db.setHostName(QString::fromStdString(target_.host));
                // A PostgreSQL target is taken to carry a port; it is dereferenced without a
                // check.
                db.setPort(*target_.port);
                db.setUserName(QString::fromStdString(target_.user));
                db.setDatabaseName(QString::fromStdString(target_.database));
            }
            // ASSERT in a void helper returns from the helper only; the calling test carries on.
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    }

    static test::PostgresServer* server_;
    QTemporaryDir dir_;
    RecordTarget target_;
};

// The suite's server pointer is null outside SetUpTestSuite and TearDownTestSuite.
test::PostgresServer* RecordStoreTest::server_ = nullptr;

TEST_P(RecordStoreTest, RowsComeBackAsStoredEveryFieldExactly)
{
    auto record = open();
    ASSERT_TRUE(record);

    ModuleRow row = sampleRow();
    // begin stores the row as InHand whatever result the caller set, as the check after it shows.
    row.result = ModuleResult::Verified; // begin stores it in hand whatever the caller holds
    auto id = record->begin(row);
    ASSERT_TRUE(id) << id.error();
    EXPECT_GT(*id, 0);
    row.id = *id;

    auto afterBegin = record->rows({});
    ASSERT_TRUE(afterBegin) << afterBegin.error();
    ModuleRow inHand = row;
    inHand.result = ModuleResult::InHand;
    ASSERT_EQ(afterBegin->size(), 1u);
    EXPECT_EQ(afterBegin->front(), inHand);

    row.result = ModuleResult::Mismatch;
    row.stationAfter = 18;
    row.detail = "read back differs: 2 settings";
    row.written = 11;
    row.failed = 0;
    // Dotted setting names and non-ASCII wanted and found values, stored with the row and compared
    // field by field.
    row.mismatches = {{"channels.CH3.upper-limit", "100.5", "100.4"}, {"channels.CH1.tag", "炉膛温度", "炉膛温"}};
    // 3/7 has no short decimal form, so the stored seconds must come back bit-exact, not rounded.
    row.seconds = 3.0 / 7.0;
    auto finished = record->finish(row);
    ASSERT_TRUE(finished) << finished.error();

    // A second module without an ID, stored and ended with no mismatches.
    ModuleRow second = sampleRow("2026-12-14T09:31:00.000+08:00");
    // An unset module ID must come back unset, not as 0.
    second.moduleId.reset();
    second.detail = "";
    auto secondId = record->begin(second);
    ASSERT_TRUE(secondId) << secondId.error();
    second.id = *secondId;
    second.result = ModuleResult::NoReply;
    second.detail = "no reply from station 1 (1000 ms, 2 retries)";
    second.failed = 12;
    ASSERT_TRUE(record->finish(second));

    record.reset();
    auto reopened = open(); // from the database, not from anything the object kept
    ASSERT_TRUE(reopened);
    auto rows = reopened->rows({});
    ASSERT_TRUE(rows) << rows.error();
    ASSERT_EQ(rows->size(), 2u);
    // Rows come back in the order of their times: the first module before the second.
    EXPECT_EQ((*rows)[0], row);
    EXPECT_EQ((*rows)[1], second);
}

TEST_P(RecordStoreTest, RefusesWhatCannotBeStoredAndSaysWhy)
{
    auto record = open();
    ASSERT_TRUE(record);

    // A time that is not ISO 8601 is refused at begin; the message names both the reason and the
    // record.
    auto badTime = record->begin(sampleRow("14.12.2026 09:30"));
    ASSERT_FALSE(badTime);
    EXPECT_NE(badTime.error().find("its time is not ISO 8601: \"14.12.2026 09:30\""), std::string::npos) << badTime.error();
    EXPECT_NE(badTime.error().find("cannot store a module in the record " + target_.display()), std::string::npos)
        << badTime.error();

    ModuleRow unknown = sampleRow();
    // An id never handed out by begin: finish fails and names the row.
    unknown.id = 999;
    unknown.result = ModuleResult::Verified;
    auto noRow = record->finish(unknown);
    ASSERT_FALSE(noRow);
    EXPECT_NE(noRow.error().find("row 999"), std::string::npos) << noRow.error();
    EXPECT_NE(noRow.error().find("no such row"), std::string::npos) << noRow.error();

    auto id = record->begin(sampleRow());
    ASSERT_TRUE(id);
    ModuleRow stillInHand = sampleRow();
    stillInHand.id = *id;
    // The row as sampleRow leaves it, with no result set, cannot be finished.
    EXPECT_FALSE(record->finish(stillInHand));

    // since must be a date or a date-time; free words are refused with their own text quoted.
    auto badSince = record->rows(where("yesterday"));
    ASSERT_FALSE(badSince);
    EXPECT_NE(badSince.error().find("not a date or date-time: yesterday"), std::string::npos) << badSince.error();
}

TEST_P(RecordStoreTest, FiltersPickRowsInTimeOrderAcrossOffsets)
{
    auto record = open();
    ASSERT_TRUE(record);
    struct Stored {
        const char* time;
        std::optional<std::uint16_t> moduleId;
        ModuleResult result;
        const char* batch;
    };
    // Stored out of order; in UTC they are 23:30 (13th), 00:30, 01:00, 01:00.
    const Stored stored[] = {
        {"2026-12-13T20:00:00-05:00", 7, ModuleResult::Verified, "b"},     // C: 01:00Z
        {"2026-12-14T07:30:00+08:00", 7, ModuleResult::Mismatch, "a"},     // A: 23:30Z on the 13th
        {"2026-12-14T00:30:00Z", std::nullopt, ModuleResult::Verified, "a"}, // B: 00:30Z
        {"2026-12-14T01:00:00+00:00", 9, ModuleResult::InHand, "b"},       // D: 01:00Z, after C by id
    };
    std::vector<std::int64_t> ids;
    for (const Stored& s : stored) {
        ModuleRow row = sampleRow(s.time);
        row.moduleId = s.moduleId;
        row.batch = s.batch;
        auto id = record->begin(row);
        ASSERT_TRUE(id) << id.error();
        row.id = *id;
        ids.push_back(*id);
        // InHand rows are left as begin stored them; finish is never called for them.
        if (s.result != ModuleResult::InHand) {
            row.result = s.result;
            ASSERT_TRUE(record->finish(row));
        }
    }
    // ids hold the store order; A to D rename them in time order.
    const auto A = ids[1], B = ids[2], C = ids[0], D = ids[3];

    struct Case {
        const char* name;
        RowFilter filter;
        std::vector<std::int64_t> expected;
    };
    // Times are compared as instants, whatever their offset. For example 08:45+08:00 is 00:45Z,
    // after B at 00:30Z, so only C and D remain. A since equal to a row's time keeps it, and a
    // bare date keeps A at 23:30Z on the 13th. failed counts InHand too, so D is among them, and
    // equal times are ordered by id, C before D.
    const Case cases[] = {
        {"none", {}, {A, B, C, D}},
        {"since a UTC time", where("2026-12-14T00:00:00Z"), {B, C, D}},
        {"since the same instant at +08:00", where("2026-12-14T08:00:00+08:00"), {B, C, D}},
        {"since an instant between", where("2026-12-14T08:45:00+08:00"), {C, D}},
        {"since exactly a row's time, kept", where("2026-12-13T20:00:00-05:00"), {C, D}},
        {"since a day before, in any zone", where("2026-12-13"), {A, B, C, D}},
        {"since a day after, in any zone", where("2026-12-15"), {}},
        {"module ID", where("", 7), {A, C}},
        {"module ID nobody has", where("", 8), {}},
        {"failed: anything but verified", where("", {}, true), {A, D}},
        {"batch", where("", {}, false, "b"), {C, D}},
        {"all together", where("2026-12-14T00:45:00Z", 7, false, "b"), {C}},
        {"failed of module 7", where("", 7, true), {A}},
    };
    for (const Case& c : cases) {
        // Names the case in any failure inside this iteration.
        SCOPED_TRACE(c.name);
        auto rows = record->rows(c.filter);
        ASSERT_TRUE(rows) << rows.error();
        std::vector<std::int64_t> got;
        for (const ModuleRow& row : *rows)
            got.push_back(row.id);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_P(RecordStoreTest, AddressesAreHandedOutLowestFirstAndOnce)
{
    auto record = open();
    ASSERT_TRUE(record);
    struct Claim {
        int from, to;
        std::optional<int> expected;
    };
    // Each claim returns the lowest address in the range never handed out before, in any range, or
    // nullopt when none is left. For example, after 10, 11, 12 and 9, the range 11-20 gives 13.
    const Claim claims[] = {
        {10, 12, 10}, {10, 12, 11}, {10, 12, 12}, {10, 12, std::nullopt}, // used up
        {9, 11, 9}, {9, 11, std::nullopt},  // a range overlapping the one used
        {11, 20, 13},                        // the lowest never handed out, past the others
        {5, 5, 5}, {5, 5, std::nullopt},
    };
    for (const Claim& claim : claims) {
        SCOPED_TRACE(std::to_string(claim.from) + "-" + std::to_string(claim.to));
        auto got = record->claimAddress(claim.from, claim.to, "batch-1");
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, claim.expected);
    }
    // A reversed range is an error, not an empty answer.
    EXPECT_FALSE(record->claimAddress(12, 10, "batch-1"));

    // Kept in the record, not in the object.
    record.reset();
    auto reopened = open();
    ASSERT_TRUE(reopened);
    auto next = reopened->claimAddress(9, 30, "batch-2");
    ASSERT_TRUE(next);
    // 5 and 9 to 13 are taken, so 9-30 gives 14; a different batch name does not make taken
    // addresses free again.
    EXPECT_EQ(*next, 14);
}

TEST_P(RecordStoreTest, TwoStationsClaimingAtOnceNeverGetTheSameAddress)
{
    // The schema is made before the threads start, so they only race on claims.
    ASSERT_TRUE(open()); // the schema made once, as the first station would
    constexpr int kFrom = 1;
    constexpr int kTo = 150;
    // Each thread writes only its own slot of got and errors, so no lock is needed.
    std::vector<int> got[2];
    std::string errors[2];
    auto station = [&](int which) {
        // Its own connection, in its own thread, as a second bench has.
        auto record = SqlRecord::open(target_);
        if (!record) {
            errors[which] = record.error();
            return;
        }
        // Claims until the range is used up (nullopt) or a claim fails.
        for (;;) {
            auto address = (*record)->claimAddress(kFrom, kTo, "station-" + std::to_string(which));
            if (!address) {
                errors[which] = address.error();
                return;
            }
            if (!*address)
                return;
            got[which].push_back(**address);
        }
    };
    std::thread first(station, 0);
    std::thread second(station, 1);
    first.join();
    second.join();
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");

    std::vector<int> all = got[0];
    all.insert(all.end(), got[1].begin(), got[1].end());
    std::sort(all.begin(), all.end());
    std::vector<int> expected;
    for (int a = kFrom; a <= kTo; ++a)
        expected.push_back(a);
    // Both stations together must hold 1 to 150 exactly once each: a duplicate or a gap both break
    // the equality.
    EXPECT_EQ(all, expected) << "station 0 got " << got[0].size() << ", station 1 got " << got[1].size();
}

// Rows begun and never finished stay InHand in the database; closeCutOff closes only those of the
// given host and port.
TEST_P(RecordStoreTest, ARowLeftInHandIsClosedAsCutOffAtTheNextStart)
{
    {
        auto record = open();
        ASSERT_TRUE(record);
        ModuleRow done = sampleRow("2026-12-14T09:00:00+08:00");
        auto doneId = record->begin(done);
        ASSERT_TRUE(doneId);
        done.id = *doneId;
        done.result = ModuleResult::Verified;
        ASSERT_TRUE(record->finish(done));
        ASSERT_TRUE(record->begin(sampleRow("2026-12-14T09:01:00+08:00"))); // in hand when "the program ended"
        ModuleRow otherPort = sampleRow("2026-12-14T09:02:00+08:00");
        otherPort.port = "/dev/ttyUSB1";
        ASSERT_TRUE(record->begin(otherPort));
        ModuleRow otherHost = sampleRow("2026-12-14T09:03:00+08:00");
        otherHost.host = "bench-4";
        ASSERT_TRUE(record->begin(otherHost));
        // No finish: the program ends with the module in hand.
    }
    auto record = open();
    ASSERT_TRUE(record);
    // Of the three rows in hand, only bench-3's on /dev/ttyUSB0 matches; it comes back Interrupted
    // with kCutOffDetail.
    auto cutOff = record->closeCutOff("bench-3", "/dev/ttyUSB0");
    ASSERT_TRUE(cutOff) << cutOff.error();
    ASSERT_EQ(cutOff->size(), 1u);
    EXPECT_EQ(cutOff->front().time, "2026-12-14T09:01:00+08:00");
    EXPECT_EQ(cutOff->front().result, ModuleResult::Interrupted);
    EXPECT_EQ(cutOff->front().detail, kCutOffDetail);

    auto rows = record->rows({});
    ASSERT_TRUE(rows);
    std::vector<ModuleResult> results;
    for (const ModuleRow& row : *rows)
        results.push_back(row.result);
    // Another port's or another station's module may be in hand right now.
    EXPECT_EQ(results, (std::vector<ModuleResult>{ModuleResult::Verified, ModuleResult::Interrupted,
                                                  ModuleResult::InHand, ModuleResult::InHand}));
    // Once closed, a row is not closed again: a second call returns an empty list.
    auto again = record->closeCutOff("bench-3", "/dev/ttyUSB0");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->empty());
}

TEST_P(RecordStoreTest, WhatTheDatabaseHoldsDecidesWhetherItIsReadOrTaken)
{
    const std::string noRecordYet =
        "it holds no tables yet; the first batch (velt4630 commission, or the batch window) makes the record";
    const std::string otherTables = "it is no commissioning record: it holds the tables customers, orders";
    const std::string newer =
        "it was made by a newer velt4630 (record version 2; this one knows up to 1): nothing was read or written";
    const struct {
        const char* name;
        std::function<void()> make;
        std::string readingSays; // "": read
        std::string batchSays;   // "": taken
    } cases[] = {
        {"nothing yet (an empty file, a fresh database)",
         [&] {
             // A fresh PostgreSQL database is already empty; for SQLite an empty file is made,
             // opened and closed by the temporary QFile.
             if (GetParam() == Backend::Sqlite)
                 QFile(QString::fromStdString(target_.path)).open(QIODevice::WriteOnly);
         },
         noRecordYet, ""},
        {"another program's tables",
         [&] {
             rawExec(QStringLiteral("CREATE TABLE orders (id INTEGER)"));
             rawExec(QStringLiteral("CREATE TABLE customers (id INTEGER)"));
         },
         otherTables, otherTables},
        {"a schema_version table with no version",
         [&] { rawExec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)")); },
         "it is no commissioning record: its schema_version table is empty",
         "it is no commissioning record: its schema_version table is empty"},
        {"a record", [&] { ASSERT_TRUE(open()); }, "", ""},
        {"a record of a newer version",
         [&] {
             ASSERT_TRUE(open());
             rawExec(QStringLiteral("UPDATE schema_version SET version = 2"));
         },
         newer, newer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshTarget();
        c.make();
        // Read, taken by a batch, read again: a refusal leaves the database as
        // it was, so the second read says the same as the first.
        for (const auto& [opening, says] : {std::pair{SqlRecord::Opening::MustExist, c.readingSays},
                                            std::pair{SqlRecord::Opening::CreateIfMissing, c.batchSays},
                                            std::pair{SqlRecord::Opening::MustExist, c.batchSays.empty() ? std::string() : c.readingSays}}) {
            auto record = SqlRecord::open(target_, opening);
            if (says.empty()) {
                EXPECT_TRUE(record) << (record ? "" : record.error());
            } else {
                ASSERT_FALSE(record);
                // The message is the fixed prefix, the target's display form, then the reason,
                // compared whole.
                EXPECT_EQ(record.error(), "cannot open the record " + target_.display() + ": " + says);
            }
        }
    }
}

TEST_P(RecordStoreTest, ARecordOpenedForReadingRefusesToWrite)
{
    // The schema is made first, so a MustExist open finds a record to read.
    ASSERT_TRUE(open());
    auto reader = SqlRecord::open(target_, SqlRecord::Opening::MustExist);
    ASSERT_TRUE(reader) << reader.error();
    auto written = (*reader)->begin(sampleRow());
    ASSERT_FALSE(written);
    // The refusal carries the driver's own words, which differ between the two databases.
    const char* refusal = GetParam() == Backend::Sqlite ? "attempt to write a readonly database" : "read-only transaction";
    EXPECT_NE(written.error().find(refusal), std::string::npos) << written.error();
    auto rows = (*reader)->rows({});
    ASSERT_TRUE(rows) << rows.error();
    // Reading still works on that open, and the refused begin left no row behind.
    EXPECT_TRUE(rows->empty());
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, RecordStoreTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

// SQLite alone: the file and its journal.
class SqliteRecordTest : public testing::Test {
protected:
    QTemporaryDir dir_;
    // A plain file path parses as a SQLite target; it is dereferenced without a check.
    RecordTarget target_ = *parseRecordTarget((dir_.path() + QStringLiteral("/commissioning.sqlite")).toStdString());
};

TEST_F(SqliteRecordTest, AReaderInTheMiddleOfATransactionDoesNotHoldUpTheWriter)
{
    auto record = SqlRecord::open(target_);
    ASSERT_TRUE(record) << record.error();
    ASSERT_TRUE((*record)->begin(sampleRow()));
    {
        // A second connection of the test's own, separate from the store's.
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        reader.setDatabaseName(QString::fromStdString(target_.path));
        ASSERT_TRUE(reader.open());
        QSqlQuery mode(reader);
        ASSERT_TRUE(mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next());
        // The store leaves the file in WAL mode, which the test reads back through a second
        // connection.
        EXPECT_EQ(mode.value(0).toString(), QStringLiteral("wal"));
        mode.finish();
        // A short timeout: in a rollback journal the writer would wait for this reader.
        QSqlQuery(reader).exec(QStringLiteral("PRAGMA busy_timeout = 0"));
        QSqlQuery open(reader);
        // The transaction stays open across the writes below, so the reader holds its snapshot
        // while the store writes.
        ASSERT_TRUE(open.exec(QStringLiteral("BEGIN")));
        QSqlQuery count(reader);
        ASSERT_TRUE(count.exec(QStringLiteral("SELECT COUNT(*) FROM module_rows")) && count.next());
        // One row so far, from the begin before the reader opened.
        EXPECT_EQ(count.value(0).toInt(), 1);

        ModuleRow row = sampleRow();
        auto id = (*record)->begin(row);
        // Both write calls must succeed while the reader's transaction is still open.
        ASSERT_TRUE(id) << id.error();
        row.id = *id;
        row.result = ModuleResult::Verified;
        auto finished = (*record)->finish(row);
        ASSERT_TRUE(finished) << finished.error();

        // The first result is released before the query is run again.
        count.finish();
        ASSERT_TRUE(count.exec(QStringLiteral("SELECT COUNT(*) FROM module_rows")) && count.next());
        EXPECT_EQ(count.value(0).toInt(), 1) << "the reader keeps its snapshot";
        count.finish();
        // Ends the reader's transaction before the connection goes out of scope.
        QSqlQuery(reader).exec(QStringLiteral("COMMIT"));
    }
    // Called after the scope, once the reader's QSqlDatabase and queries are gone.
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    auto rows = (*record)->rows({});
    ASSERT_TRUE(rows);
    // The store sees both rows, including the one written during the reader's transaction.
    EXPECT_EQ(rows->size(), 2u);
}

TEST_F(SqliteRecordTest, AFileThatIsNoDatabaseIsRefusedWithTheDriversWords)
{
    QFile file(QString::fromStdString(target_.path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("time,CH1\n2026-12-14,1\n"); // a CSV given by mistake
    file.close();
    auto record = SqlRecord::open(target_);
    ASSERT_FALSE(record);
    // For SQLite the record's name in the message is the plain path, followed by the driver's own
    // "not a database".
    EXPECT_NE(record.error().find("cannot open the record " + target_.path + ": "), std::string::npos) << record.error();
    EXPECT_NE(record.error().find("not a database"), std::string::npos) << record.error();
}

} // namespace
} // namespace velt::record
