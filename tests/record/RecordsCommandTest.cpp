// velt4630 records, run as the real executable on temporary SQLite records
// and on a PostgreSQL database of a server started for the test.

#include "cli/CliRun.h"
#include "record/RowText.h"
#include "record/SqlRecord.h"
#include "support/PostgresServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <unistd.h>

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
        {{"--id", "65536"}, 2, "not '65536'"},
        // Given empty, as a script's unset variable: not every row, not the default record.
        {{"--id", ""}, 2, "--id takes a module ID from 0 to 65535, not ''"},
        {{"--since", ""}, 2, "--since takes a date (2026-12-14) or a date-time (2026-12-14T08:00:00+08:00), not ''"},
        {{"--record", ""}, 2, "--record names no file"},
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

// Who runs the command on a file it may only read. As root permissions do
// not bite, so the tests (in CI, as root) run it as nobody, the way
// tests/support/PostgresServer.h runs the server; as anyone else the files
// are made read-only for this user instead.
enum class Reader { Me, Nobody };

// The record files users meet, each against records and against the
// batch's open (what velt4630 commission and the batch window use).
class RecordFileTest : public RecordsCommandTest {
protected:
    void SetUp() override
    {
        RecordsCommandTest::SetUp();
        ASSERT_TRUE(base_.isValid());
        QFile::setPermissions(base_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }

    void TearDown() override
    {
        for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo)
            (*undo)();
        undo_.clear();
    }

    static bool isRoot() { return ::geteuid() == 0; }

    static bool runs(const QStringList& command)
    {
        QProcess process;
        QStringList arguments = command;
        process.start(arguments.takeFirst(), arguments);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    static QStringList asNobody()
    {
        return {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                QStringLiteral("--clear-groups")};
    }

    // Why nobody cannot run the command here; empty when it can.
    static std::string nobodyCannotRun()
    {
        static const bool can = runs(asNobody() << QStringLiteral(VELT_CLI_EXE) << QStringLiteral("--version"));
        return can ? "" : "nobody cannot run " VELT_CLI_EXE " (a folder on its path is closed to others)";
    }

    // velt4630 records with HOME in home, as reader.
    static CliResult recordsAs(Reader reader, const QStringList& args, const QString& home)
    {
        QProcessEnvironment env = cliEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        QStringList command = reader == Reader::Nobody ? asNobody() : QStringList();
        command << QStringLiteral(VELT_CLI_EXE) << QStringLiteral("records") << args;
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(command.takeFirst(), command);
        process.waitForFinished(120000); // the limit only guards against a hang
        CliResult r;
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = process.readAllStandardOutput().toStdString();
        r.err = process.readAllStandardError().toStdString();
        return r;
    }

    // A folder of the case's own, reachable by nobody.
    QString folder(const QString& name)
    {
        const QString path = base_.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        return path;
    }

    // A copy of the fixture's record (three rows) in folder.
    QString recordIn(const QString& folder)
    {
        const QString copy = folder + QStringLiteral("/commissioning.sqlite");
        EXPECT_TRUE(QFile::copy(path_, copy));
        return copy;
    }

    static void sql(const QString& path, const QStringList& statements)
    {
        const QString name = QStringLiteral("test-file");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            for (const QString& statement : statements)
                EXPECT_TRUE(QSqlQuery(db).exec(statement)) << statement.toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // The file and its folder closed to writing for the reader: nobody
    // when root, else this user with the write bits taken away.
    Reader closedToWriting(const QString& file)
    {
        if (isRoot())
            return Reader::Nobody;
        const QString dir = QFileInfo(file).path();
        const auto dirMode = QFile::permissions(dir);
        const auto fileMode = QFile::permissions(file);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                       QFile::ReadOther | QFile::ExeOther);
        undo_.push_back([=] {
            QFile::setPermissions(dir, dirMode);
            QFile::setPermissions(file, fileMode);
        });
        return Reader::Me;
    }

    // A read-only bind mount of the file's folder, read by root; where no
    // mount can be made (not root, a container without the right), the
    // folder closed to writing stands for it.
    std::pair<QString, Reader> readOnlyMount(const QString& file)
    {
        const QString mounted = folder(QStringLiteral("mounted"));
        if (isRoot() && runs({QStringLiteral("mount"), QStringLiteral("--bind"), QStringLiteral("-o"),
                              QStringLiteral("ro"), QFileInfo(file).path(), mounted})) {
            undo_.push_back([mounted] { runs({QStringLiteral("umount"), mounted}); });
            return {mounted + QLatin1Char('/') + QFileInfo(file).fileName(), Reader::Me};
        }
        return {file, closedToWriting(file)};
    }

    static std::optional<QByteArray> bytes(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    static int occurrences(const std::string& text, const std::string& part)
    {
        int count = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++count;
        return count;
    }

    QTemporaryDir base_{QStringLiteral("/tmp/velt-records-XXXXXX")}; // in /tmp, not $TMPDIR: nobody must reach it
    std::vector<std::function<void()>> undo_;
};

TEST_F(RecordFileTest, EveryFileIsReadOrRefusedAndLeftAsItWas)
{
    const std::string noTablesYet =
        "it holds no tables yet; the first batch (velt4630 commission, or the batch window) makes the record";
    const std::string otherTables = "it is no commissioning record: it holds the tables customers, orders";
    const std::string newer = "it was made by a newer velt4630 (record version 2; this one knows up to 1)";

    struct Made {
        QString path; // empty: no --record, the default record
        Reader reader = Reader::Me;
    };
    const struct {
        const char* name;
        std::function<Made(const QString& folder)> make;
        int exitCode;
        std::string says;                     // in the refusal; with exit 0, the rows are listed
        std::optional<std::string> batchSays; // "": taken; nullopt: the reader's rights are what counts, not tried
    } cases[] = {
        {"the default record before the first batch", [](const QString&) { return Made{}; }, 0, "", std::nullopt},
        {"a --record file that is not there",
         [](const QString& dir) { return Made{dir + QStringLiteral("/missing.sqlite")}; }, 1, "no such file", ""},
        {"an empty (0-byte) file",
         [](const QString& dir) {
             QFile(dir + QStringLiteral("/empty.sqlite")).open(QIODevice::WriteOnly);
             return Made{dir + QStringLiteral("/empty.sqlite")};
         },
         1, noTablesYet, ""},
        {"another program's database",
         [](const QString& dir) {
             const QString path = dir + QStringLiteral("/shop.sqlite");
             sql(path, {QStringLiteral("CREATE TABLE orders (id INTEGER, customer INTEGER)"),
                        QStringLiteral("CREATE TABLE customers (id INTEGER, name TEXT)"),
                        QStringLiteral("INSERT INTO customers VALUES (1, 'Wang')")});
             return Made{path};
         },
         1, otherTables, otherTables},
        {"a record of a newer version",
         [this](const QString& dir) {
             const QString path = recordIn(dir);
             sql(path, {QStringLiteral("UPDATE schema_version SET version = 2")});
             return Made{path};
         },
         1, newer, newer},
        {"a record with corrupted bytes",
         [this](const QString& dir) {
             const QString path = recordIn(dir);
             QFile file(path);
             EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(100)); // the schema page's header
             file.write("\xff\xff\xff\xff", 4);
             return Made{path};
         },
         1, "database disk image is malformed", "database disk image is malformed"},
        {"a record on a read-only mount",
         [this](const QString& dir) {
             auto [path, reader] = readOnlyMount(recordIn(dir));
             return Made{path, reader};
         },
         0, "", std::nullopt},
        {"another user's 0644 record in a folder they cannot write, its name needing escapes in a URI",
         [this](const QString& dir) {
             const QString odd = folder(QFileInfo(dir).fileName() + QStringLiteral("/line 2 #1 ?%41 炉温"));
             const QString path = recordIn(odd);
             return Made{path, closedToWriting(path)};
         },
         0, "", std::nullopt},
        {"a record whose newest row is still in its -wal (left by a crash), in a folder the reader cannot write",
         [this](const QString& dir) {
             const QString live = recordIn(folder(QFileInfo(dir).fileName() + QStringLiteral("/live")));
             auto target = record::parseRecordTarget(live.toStdString());
             auto store = record::SqlRecord::open(*target);
             ModuleRow row;
             row.time = "2026-12-15T08:00:00+08:00";
             EXPECT_TRUE(store && (*store)->begin(row));
             // The file and its -wal as a crash leaves them, without the -shm.
             const QString path = dir + QStringLiteral("/commissioning.sqlite");
             EXPECT_TRUE(QFile::copy(live, path));
             EXPECT_TRUE(QFile::copy(live + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
             return Made{path, closedToWriting(path)};
         },
         1, "-wal, cannot be read without write access to its folder", std::nullopt},
    };

    std::string skipped;
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = folder(QStringLiteral("case-%1").arg(++number));
        const Made made = c.make(dir);
        if (made.reader == Reader::Nobody && !nobodyCannotRun().empty()) {
            skipped += std::string(c.name) + ": " + nobodyCannotRun() + "\n";
            continue;
        }
        const std::optional<QByteArray> before = made.path.isEmpty() ? std::nullopt : bytes(made.path);

        const QStringList args = made.path.isEmpty()
                                     ? QStringList{QStringLiteral("--json")}
                                     : QStringList{QStringLiteral("--record"), made.path, QStringLiteral("--json")};
        const CliResult read = recordsAs(made.reader, args, dir);
        EXPECT_EQ(read.exitCode, c.exitCode) << read.err;
        if (c.exitCode == 0) {
            EXPECT_EQ(read.err, "");
            EXPECT_EQ(read.out, record::rowsJson(made.path.isEmpty() ? std::vector<ModuleRow>() : rows_));
        } else {
            EXPECT_EQ(read.out, "");
            EXPECT_NE(read.err.find(c.says), std::string::npos) << read.err;
            // Named once: "cannot open the record PATH: ...", never twice over.
            EXPECT_EQ(occurrences(read.err, "cannot open the record " + made.path.toStdString() + ": "), 1) << read.err;
        }
        if (made.path.isEmpty())
            EXPECT_TRUE(QDir(dir).isEmpty()) << "records made something in HOME";
        else
            EXPECT_TRUE(bytes(made.path) == before) << "records changed the file, or made it";

        if (!c.batchSays)
            continue;
        auto target = record::parseRecordTarget(made.path.toStdString());
        ASSERT_TRUE(target);
        auto batch = record::SqlRecord::open(*target, record::SqlRecord::Opening::CreateIfMissing);
        if (c.batchSays->empty()) {
            ASSERT_TRUE(batch) << batch.error();
            EXPECT_TRUE((*batch)->rows({})) << "taken, it is a record now";
        } else {
            ASSERT_FALSE(batch);
            EXPECT_EQ(occurrences(batch.error(), "cannot open the record " + made.path.toStdString() + ": "), 1)
                << batch.error();
            EXPECT_NE(batch.error().find(*c.batchSays), std::string::npos) << batch.error();
            EXPECT_TRUE(bytes(made.path) == before) << "the batch changed a file it refused";
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << "not made here:\n" << skipped;
}

// A shared record's tables are made by the first batch, never by reading back.
TEST(RecordsOnPostgres, AFreshDatabaseIsRefusedUntilTheFirstBatchMakesTheRecord)
{
    test::PostgresServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    const std::string url = server.freshDatabase("fresh");
    ASSERT_FALSE(url.empty()) << server.error();
    const auto target = record::parseRecordTarget(url);
    ASSERT_TRUE(target);
    const QStringList args{QStringLiteral("records"), QStringLiteral("--record"), QString::fromStdString(url),
                           QStringLiteral("--json")};

    for (int read = 0; read < 2; ++read) { // the second finds it as fresh as the first
        const CliResult r = runCli(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "velt4630: cannot open the record " + target->display() +
                             ": it holds no tables yet; the first batch (velt4630 commission, or the batch window) "
                             "makes the record\n");
    }
    ASSERT_TRUE(record::SqlRecord::open(*target, record::SqlRecord::Opening::CreateIfMissing));
    const CliResult made = runCli(args);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out, "[]\n");
}

} // namespace
} // namespace velt::test
