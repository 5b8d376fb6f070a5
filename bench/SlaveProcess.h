#pragma once
// A child slave or server for the throughput figures; ready once it printed
// its first line (firstLine). It prints into a file, not a pipe: a pipe
// would be watched on every turn of the engine's event loop and by none of
// the peers.

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

struct SlaveProcess {
    SlaveProcess(const QString& program, const QStringList& args)
    {
        if (!out.open()) return;
        p.setProgram(program);
        p.setArguments(args);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardOutputFile(out.fileName());
        p.start();
        if (!p.waitForStarted(5000)) return;
        QElapsedTimer waited;
        waited.start();
        while (!ready && waited.elapsed() < 5000 && p.state() == QProcess::Running) {
            QThread::msleep(5);
            out.seek(0);
            const QByteArray text = out.readAll();
            ready = text.contains('\n');
            if (ready) firstLine = QString::fromUtf8(text.left(text.indexOf('\n'))).trimmed();
        }
    }
    ~SlaveProcess()
    {
        p.terminate();
        if (!p.waitForFinished(3000)) p.kill();
        p.waitForFinished(3000);
    }
    QTemporaryFile out;
    QProcess p;
    bool ready = false;
    QString firstLine;
};
