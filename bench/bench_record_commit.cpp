// Committing a module's row to the commissioning record: begin (the row in
// hand) and finish (its end), each its own transaction, as a batch does per
// module. Median and 99th percentile over 1,000 modules, on an SQLite file
// (WAL) and on a PostgreSQL server started for the run (fsync on), with
// SQLite's own floor beside it: one plain QSqlQuery insert per transaction.
// Run: build with -DVELT_BENCH=ON, then
//   build/release/bench/bench_record_commit [modules]
// (as root, the PostgreSQL server runs as nobody, as in the tests).

#include "bench/BenchStart.h"
#include "record/RecordTime.h"
#include "record/SqlRecord.h"
#include "support/PostgresServer.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace velt::record;

struct Figures {
    double median = 0, p99 = 0, mean = 0; // ms
};

Figures figuresOf(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    Figures f;
    f.median = ms[ms.size() / 2];
    f.p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    for (double m : ms) f.mean += m;
    f.mean /= double(ms.size());
    return f;
}

ModuleRow benchRow()
{
    ModuleRow row;
    row.batch = "bench";
    row.host = "bench-host";
    row.user = "bench";
    row.port = "/dev/ttyUSB0";
    row.line = "9600 8N1";
    row.stationBefore = 1;
    row.stationAfter = 17;
    row.moduleId = 4630;
    row.profileName = "line 2";
    row.profileSha256 = std::string(64, 'a');
    row.profileText = std::string(1500, 'x'); // a profile of about this size
    row.version = VELT_VERSION;
    return row;
}

// begin + finish per module; nullopt (and a message) on a failure.
std::optional<Figures> commitRows(const RecordTarget& target, long modules)
{
    auto record = SqlRecord::open(target);
    if (!record) {
        std::fprintf(stderr, "%s\n", record.error().c_str());
        return std::nullopt;
    }
    std::vector<double> ms;
    ms.reserve(std::size_t(modules));
    for (long i = 0; i < modules; ++i) {
        ModuleRow row = benchRow();
        row.time = isoNow();
        const auto t0 = Clock::now();
        auto id = (*record)->begin(row);
        if (!id) {
            std::fprintf(stderr, "%s\n", id.error().c_str());
            return std::nullopt;
        }
        row.id = *id;
        row.result = ModuleResult::Mismatch;
        row.written = 11;
        row.mismatches = {{"channels.CH3.upper-limit", "100.5", "100.4"}};
        row.seconds = 4.2;
        auto done = (*record)->finish(row);
        if (!done) {
            std::fprintf(stderr, "%s\n", done.error().c_str());
            return std::nullopt;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return figuresOf(ms);
}

// The floor: SQLite through Qt SQL with nothing of ours, one row per transaction.
std::optional<Figures> rawInserts(const QString& path, long modules)
{
    std::optional<Figures> figures;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        if (!db.open()) return std::nullopt;
        QSqlQuery setup(db);
        setup.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        setup.exec(QStringLiteral("CREATE TABLE rows (id INTEGER PRIMARY KEY, taken TEXT, profile_text TEXT)"));
        const QString text(1500, QLatin1Char('x'));
        std::vector<double> ms;
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO rows (taken, profile_text) VALUES (?, ?)"));
        for (long i = 0; i < modules; ++i) {
            const auto t0 = Clock::now();
            db.transaction();
            insert.addBindValue(QString::fromStdString(isoNow()));
            insert.addBindValue(text);
            if (!insert.exec()) {
                std::fprintf(stderr, "raw insert: %s\n", insert.lastError().text().toUtf8().constData());
                return std::nullopt;
            }
            db.commit();
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        figures = figuresOf(ms);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return figures;
}

void print(const char* what, const std::optional<Figures>& f)
{
    if (!f) {
        std::printf("%-44s  failed (above)\n", what);
        return;
    }
    std::printf("%-44s  %8.3f  %8.3f  %8.3f\n", what, f->median, f->p99, f->mean);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const long modules = velt::bench::countArg(argc, argv, 1, 1000, 10);

    QTemporaryDir dir;
    RecordTarget sqlite;
    sqlite.path = (dir.path() + QStringLiteral("/commissioning.sqlite")).toStdString();
    const auto raw = rawInserts(dir.path() + QStringLiteral("/raw.sqlite"), modules);
    const auto ours = commitRows(sqlite, modules);

    velt::test::PostgresServer server(velt::test::PostgresServer::Durability::Fsync);
    std::optional<Figures> postgres;
    if (!server.ok()) {
        std::fprintf(stderr, "PostgreSQL: %s\n", server.error().c_str());
    } else if (auto target = parseRecordTarget(server.url())) {
        postgres = commitRows(*target, modules);
    }

    std::printf("Committing a module's row, %ld modules (temporary files in %s)\n", modules,
                dir.path().toUtf8().constData());
    std::printf("%-44s  %8s  %8s  %8s\n", "ms per module", "median", "p99", "mean");
    print("SQLite floor: 1 plain insert, 1 transaction", raw);
    print("SQLite record: begin + finish (2 trans.)", ours);
    print("PostgreSQL record: begin + finish (2 trans.)", postgres);
    if (raw && ours)
        std::printf("SQLite record / floor (median): %.2f (two transactions against one)\n", ours->median / raw->median);
    return raw && ours && postgres ? 0 : 1;
}
