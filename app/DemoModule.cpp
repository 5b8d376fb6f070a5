/*
 * Runs the simulator as a child process and learns its pseudo-terminal path from the first line it
 * prints. start looks for the executable in the candidate paths, launches it with stderr
 * forwarded, and waits for a "PTY " line. The QProcess stays owned until destruction, and the
 * destructor stops it if it still runs, including after a failed start.
 */
#include "DemoModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace velt::app {
namespace {

constexpr int kStartLimitMs = 5000;
const QString kSimulatorName = QStringLiteral("velt4630-sim");

} // namespace

DemoModule::DemoModule() = default;

DemoModule::~DemoModule()
{
    // A child that was never started or has already exited needs no stopping.
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->terminate();
        // The child gets 2 s to exit on terminate before it is killed; the final wait gives the
        // kill time to take effect.
        if (!process_->waitForFinished(2000)) process_->kill();
        process_->waitForFinished(1000);
    }
}

QStringList DemoModule::candidatePaths(const QString& programDir)
{
    // Installed side by side, or the build tree's sim/ beside app/.
    return {programDir + QLatin1Char('/') + kSimulatorName, programDir + QStringLiteral("/../sim/") + kSimulatorName};
}

qint64 DemoModule::processId() const
{
    return process_ ? process_->processId() : 0;
}

bool DemoModule::start(const QString& programDir)
{
    QString program;
    const QString dir = programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;
    for (const QString& path : candidatePaths(dir)) {
        if (QFileInfo(path).isExecutable()) {
            // The canonical path resolves the "/../" of the build-tree candidate and any links.
            program = QFileInfo(path).canonicalFilePath();
            break;
        }
    }
    if (program.isEmpty()) {
        error_ = QStringLiteral("%1 not found next to the program").arg(kSimulatorName);
        return false;
    }
    process_ = std::make_unique<QProcess>();
    process_->setProgram(program);
    // Only stderr is forwarded to this program's own, so stdout stays readable for the port line.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start();
    if (!process_->waitForStarted(kStartLimitMs)) {
        error_ = process_->errorString();
        return false;
    }
    // The simulator prints one line, "PTY <path>", once it is ready.
    while (!process_->canReadLine()) {
        if (!process_->waitForReadyRead(kStartLimitMs)) {
            error_ = QStringLiteral("%1 did not report its port").arg(kSimulatorName);
            return false;
        }
    }
    const QString line = QString::fromUtf8(process_->readLine()).trimmed();
    if (!line.startsWith(QLatin1String("PTY "))) {
        error_ = QStringLiteral("unexpected answer from %1: %2").arg(kSimulatorName, line);
        return false;
    }
    // The path is what follows the four characters "PTY ".
    ptyPath_ = line.mid(4);
    return true;
}

} // namespace velt::app
