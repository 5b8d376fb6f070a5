#pragma once
// A throwaway PostgreSQL server for tests: initdb and pg_ctl in a temporary
// folder, reached only through a Unix socket there (no TCP port to clash
// with), trust authentication, one database. PostgreSQL refuses to run as
// root, so as root (CI, containers) the server runs as nobody. Missing
// binaries are a failure (error()), not a skip: the shared record must be
// tested against the real server.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <string>

#include <unistd.h>

namespace velt::test {

class PostgresServer {
public:
    // Tests run without fsync (nothing to keep); a benchmark measures with it.
    enum class Durability { NoFsync, Fsync };

    explicit PostgresServer(Durability durability = Durability::NoFsync)
    {
        const QString bin = binFolder();
        if (bin.isEmpty()) {
            error_ = "no PostgreSQL server binaries (initdb, pg_ctl) in /usr/lib/postgresql/*/bin or on PATH: "
                     "install postgresql";
            return;
        }
        if (!dir_.isValid()) {
            error_ = "cannot make a temporary folder";
            return;
        }
        const QString data = dir_.path() + QStringLiteral("/data");
        if (::geteuid() == 0 && !run({QStringLiteral("chown"), QStringLiteral("nobody:nogroup"), dir_.path()}, false))
            return;
        if (!run({bin + QStringLiteral("/initdb"), QStringLiteral("-D"), data, QStringLiteral("-A"), QStringLiteral("trust"),
                  QStringLiteral("-U"), QString::fromLatin1(kUser), QStringLiteral("--no-sync"),
                  QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C")}))
            return;
        options_ = QStringLiteral("-k %1 -p %2 -c listen_addresses=''").arg(dir_.path()).arg(kPort);
        if (durability == Durability::NoFsync)
            options_ += QStringLiteral(" -c fsync=off");
        bin_ = bin;
        if (!start())
            return;
        if (!run({bin + QStringLiteral("/createdb"), QStringLiteral("-h"), dir_.path(), QStringLiteral("-p"),
                  QString::number(kPort), QStringLiteral("-U"), QString::fromLatin1(kUser), QString::fromLatin1(kDatabase)},
                 false))
            return;
        ok_ = true;
    }

    ~PostgresServer() { stop(); }

    // The server gone in the middle of a client's work, and back.
    bool stop()
    {
        if (!started_)
            return true;
        started_ = !run({bin_ + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), dir_.path() + QStringLiteral("/data"),
                         QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
        return !started_;
    }
    bool start()
    {
        started_ = started_ || run({bin_ + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), dir_.path() + QStringLiteral("/data"),
                                    QStringLiteral("-o"), options_, QStringLiteral("-l"), dir_.path() + QStringLiteral("/server.log"),
                                    QStringLiteral("-w"), QStringLiteral("start")});
        return started_;
    }
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    // postgresql://velt@%2Ftmp%2F...:5432/record, the socket folder as host.
    std::string url() const
    {
        return "postgresql://" + std::string(kUser) + "@" +
               QString::fromLatin1(QUrl::toPercentEncoding(dir_.path())).toStdString() + ":" + std::to_string(kPort) +
               "/" + kDatabase;
    }

    // A fresh database on the same server, for a test that needs an empty record.
    std::string freshDatabase(const std::string& name)
    {
        if (!run({bin_ + QStringLiteral("/createdb"), QStringLiteral("-h"), dir_.path(), QStringLiteral("-p"),
                  QString::number(kPort), QStringLiteral("-U"), QString::fromLatin1(kUser), QString::fromStdString(name)},
                 false))
            return {};
        return "postgresql://" + std::string(kUser) + "@" +
               QString::fromLatin1(QUrl::toPercentEncoding(dir_.path())).toStdString() + ":" + std::to_string(kPort) +
               "/" + name;
    }

private:
    static constexpr const char* kUser = "velt";
    static constexpr const char* kDatabase = "record";
    static constexpr int kPort = 5432; // only names the socket file in our folder

    static QString binFolder()
    {
        QDir versions(QStringLiteral("/usr/lib/postgresql"));
        const QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
        for (const QString& version : found) {
            const QString bin = versions.filePath(version + QStringLiteral("/bin"));
            if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
                return bin;
        }
        for (const QString& folder : qEnvironmentVariable("PATH").split(QLatin1Char(':'))) {
            if (!folder.isEmpty() && QFile::exists(folder + QStringLiteral("/initdb")) &&
                QFile::exists(folder + QStringLiteral("/pg_ctl")))
                return folder;
        }
        return {};
    }

    // Runs a program, as nobody when we are root and asUser is set; false
    // (and error_ with its output) when it fails.
    bool run(QStringList command, bool asUser = true)
    {
        if (asUser && ::geteuid() == 0) {
            command.prepend(QStringLiteral("--clear-groups"));
            command.prepend(QStringLiteral("--regid=nogroup"));
            command.prepend(QStringLiteral("--reuid=nobody"));
            command.prepend(QStringLiteral("setpriv"));
        }
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(dir_.path());
        const QString program = command.takeFirst();
        process.start(program, command);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            error_ = (program + QLatin1Char(' ') + command.join(QLatin1Char(' ')) + QStringLiteral(" failed: ") +
                      QString::fromLocal8Bit(process.readAll()) + process.errorString())
                         .toStdString();
            return false;
        }
        return true;
    }

    // In /tmp, not $TMPDIR: nobody must reach it, and a socket path is short.
    QTemporaryDir dir_{QStringLiteral("/tmp/velt-pg-XXXXXX")};
    QString bin_;
    QString options_;
    std::string error_;
    bool started_ = false;
    bool ok_ = false;
};

} // namespace velt::test
