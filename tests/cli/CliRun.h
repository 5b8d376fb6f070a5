#pragma once
// Runs the velt4630 executable (VELT_CLI_EXE) as a child and gathers its
// exit code and output. HOME points at a fresh directory, so no settings
// file of the user's changes the port map.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

namespace velt::test {

struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The environment of every run: a fresh HOME; VELT4630_PORT only when given.
inline QProcessEnvironment cliEnvironment(const QString& portFromEnvironment = {})
{
    static QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.remove(QStringLiteral("VELT4630_PORT"));
    if (!portFromEnvironment.isEmpty()) env.insert(QStringLiteral("VELT4630_PORT"), portFromEnvironment);
    return env;
}

inline CliResult runCli(const QStringList& args, const QString& portFromEnvironment = {}, const QString& workingDirectory = {})
{
    QProcess process;
    process.setProcessEnvironment(cliEnvironment(portFromEnvironment));
    if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(VELT_CLI_EXE), args);
    process.waitForFinished(120000); // the limit only guards against a hang
    CliResult r;
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.out = process.readAllStandardOutput().toStdString();
    r.err = process.readAllStandardError().toStdString();
    return r;
}

// A command that goes on (a watch, a long scan), read as it prints.
class RunningCli {
public:
    explicit RunningCli(const QStringList& args)
    {
        process_.setProcessEnvironment(cliEnvironment());
        process_.start(QStringLiteral(VELT_CLI_EXE), args);
        process_.waitForStarted();
    }
    ~RunningCli()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }

    // Waits (30 s at most) until stdout holds this many lines or the command ended.
    const QByteArray& waitForLines(int lines)
    {
        QElapsedTimer waited;
        waited.start();
        while (out_.count('\n') < lines && waited.elapsed() < 30000 && process_.state() == QProcess::Running) {
            process_.waitForReadyRead(200);
            out_ += process_.readAllStandardOutput();
        }
        return out_;
    }
    bool running() const { return process_.state() == QProcess::Running; }
    qint64 pid() const { return process_.processId(); }
    void terminate() { process_.terminate(); }
    // Waits for the end (the limit only guards against a hang).
    CliResult finish()
    {
        process_.waitForFinished(30000);
        CliResult r;
        r.exitCode = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
        r.out = (out_ + process_.readAllStandardOutput()).toStdString();
        r.err = process_.readAllStandardError().toStdString();
        return r;
    }

private:
    QProcess process_;
    QByteArray out_;
};

// The rows of a reading log, its header lines left out (a new one comes
// when the units change).
inline std::vector<QStringList> csvRows(const QString& path)
{
    std::ifstream in(path.toStdString());
    std::vector<QStringList> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("time,", 0) != 0) rows.push_back(QString::fromStdString(line).split(','));
    }
    return rows;
}

} // namespace velt::test
