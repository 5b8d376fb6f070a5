#pragma once
// The velt4630-sim executable as a child of a test: started with arguments,
// ready once it printed "PTY <path>" (or, behind a simulated gateway, "TCP
// HOST:PORT", whose port name path() gives), stopped with SIGTERM.
// VELT_SIM_EXE is the executable's path, defined by the target that uses it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace velt::test {

class SimProcess {
public:
    explicit SimProcess(const QStringList& args)
    {
        process_.setProgram(QStringLiteral(VELT_SIM_EXE));
        process_.setArguments(args);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        if (!process_.waitForStarted(5000)) return;
        // The limit only guards against a hang.
        while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
        }
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        if (line.startsWith(QStringLiteral("PTY "))) path_ = line.mid(4);
        // Behind a simulated gateway: the port name that reaches it.
        if (line.startsWith(QStringLiteral("TCP "))) path_ = QStringLiteral("tcp://") + line.mid(4);
        if (line.startsWith(QStringLiteral("RTU-TCP "))) path_ = QStringLiteral("rtu+tcp://") + line.mid(8);
    }
    ~SimProcess() { stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ready() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }
    qint64 pid() const { return process_.processId(); }
    // A --control command on its stdin ("leave", "arrive 6325"); its
    // acknowledgement line on stdout, empty when none came in time.
    QString control(const QString& command)
    {
        process_.write((command + QLatin1Char('\n')).toUtf8());
        process_.waitForBytesWritten(5000);
        while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    // The next line on its stdout after the ready line (the calibrator's
    // "CALIBRATOR HOST:PORT"); empty when none came in time.
    QString nextLine()
    {
        while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    // What it wrote to stderr since the last call (the frame log with --verbose).
    QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }
    // The frames it logged (--verbose) since the last call. It logs a
    // request before it answers, so once a command has ended its lines are
    // in the pipe; reading them takes turns of the event loop.
    QString frameLog()
    {
        QString log;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 200) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            log += errors();
        }
        return log;
    }

    // Ends the child; true when it ended by itself with exit code 0.
    bool stop()
    {
        if (stopped_) return cleanExit_;
        stopped_ = true;
        if (process_.state() == QProcess::NotRunning) return false; // it ended before being asked
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
            return cleanExit_ = false;
        }
        return cleanExit_ = process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

private:
    QProcess process_;
    QString path_;
    bool cleanExit_ = false;
    bool stopped_ = false;
};

} // namespace velt::test
