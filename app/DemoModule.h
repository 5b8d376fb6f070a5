#pragma once
// Demo mode: the simulated module as a child process on a pseudo-terminal,
// mapped to COM1 for this run only (nothing is saved), so the tool can be
// tried without hardware. The child is stopped when this object ends.

#include <QString>

#include <memory>

class QProcess;

namespace velt::app {

class DemoModule {
public:
    DemoModule();
    ~DemoModule();
    DemoModule(const DemoModule&) = delete;
    DemoModule& operator=(const DemoModule&) = delete;

    // Starts the simulator found next to the program (in programDir, by
    // default this program's own) and waits, bounded, for the path of its
    // pseudo-terminal. False, with error() set, when it cannot be started
    // or does not say where it is.
    bool start(const QString& programDir = QString());
    // The child's process id while it runs, else 0.
    qint64 processId() const;
    QString ptyPath() const { return ptyPath_; }
    QString error() const { return error_; }

    // Where the simulator is looked for, first match wins.
    static QStringList candidatePaths(const QString& programDir);

private:
    std::unique_ptr<QProcess> process_;
    QString ptyPath_;
    QString error_;
};

} // namespace velt::app
