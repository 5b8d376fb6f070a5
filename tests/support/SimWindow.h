#pragma once
// The main window as the program builds it (the real clock, Qt serial ports,
// the event loop), with COM1 mapped for this run to a simulated module that
// runs as a child process. For end-to-end tests and for the benchmarks that
// press the window's buttons as an operator would. VELT_SIM_EXE names the
// simulator (see SimProcess.h).

#include "base/QtClock.h"
#include "serial/QtSerialLibrary.h"
#include "support/QtWait.h"
#include "support/Recorders.h"
#include "support/SimProcess.h"
#include "ui/MonitorBox.h"
#include "ui/frmMain.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>

#include <memory>

namespace velt::test {

class SimWindow {
public:
    // Starts the module with simArgs and loads the window over it; the
    // window's settings live in a folder of their own.
    explicit SimWindow(const QStringList& simArgs = {})
        : settings_(dir_.filePath(QStringLiteral("velt4630-tool.conf")), QSettings::IniFormat), sim_(simArgs)
    {
        if (!sim_.ready()) return;
        library_.portMap().setOverride(1, sim_.path().toStdString());
        window_ = std::make_unique<ui::frmMain>(clock_, library_, messages_, settings_,
                                            [this](int port) { return library_.portMap().devicePath(port); });
    }
    ~SimWindow()
    {
        window_.reset();
        sim_.stop();
    }
    SimWindow(const SimWindow&) = delete;
    SimWindow& operator=(const SimWindow&) = delete;

    bool ready() const { return window_ != nullptr; }
    ui::frmMain& window() { return *window_; }
    SimProcess& sim() { return sim_; }
    // What the window was built with, for tools that work beside it.
    Clock& clock() { return clock_; }
    serial::SerialLibrary& library() { return library_; }
    MessageSink& messageSink() { return messages_; }
    const std::vector<ShownMessage>& messages() const { return messages_.shown; }

    // Opens COM1 at a Combt rate with a click on cmdOpenPort.
    bool openPort(const QString& baud = QStringLiteral("9600"))
    {
        QComboBox* port = list("ComboPort");
        QComboBox* rate = list("Combt");
        port->setCurrentIndex(port->findText(QStringLiteral("COM1")));
        rate->setCurrentIndex(rate->findText(baud));
        window_->button("cmdOpenPort")->click();
        return window_->oComm().PortOpen();
    }

    // A text box or label shows its text, a list "#<selected entry>".
    QString shown(const char* control) const
    {
        if (const QComboBox* combo = list(control)) return QStringLiteral("#%1").arg(combo->currentIndex());
        return QString::fromStdString(window_->text(control));
    }
    // Types a text, or selects the entry "#<n>" of a list.
    void enter(const char* control, const QString& value)
    {
        if (value.startsWith(QLatin1Char('#'))) {
            window_->apply(protocol::FieldUpdate::select(control, value.mid(1).toInt()));
        } else {
            window_->apply(protocol::FieldUpdate::setText(control, value.toStdString()));
        }
    }
    // What a read button leaves before the reply: a blank box, no entry.
    void blank(const char* control) { enter(control, list(control) ? QStringLiteral("#-1") : QStringLiteral(" ")); }

    // Clicks a button and runs the event loop until the pipeline has taken
    // a reply, good or bad; false when none came within limitMs.
    bool press(const char* button, int limitMs = 3000)
    {
        window_->pipeline().RxFrame.clear();
        window_->button(button)->click();
        return runEventsUntil([this] { return !window_->pipeline().RxFrame.empty(); }, limitMs);
    }

    // Complete lines of the monitor (the last block is the empty line after
    // the final line break).
    int monitorLineCount() const { return window_->txtMonitor().document()->blockCount() - 1; }
    QStringList monitorLines(int from) const
    {
        const QTextDocument* doc = window_->txtMonitor().document();
        const int end = doc->blockCount() - 1;
        QStringList out;
        for (QTextBlock b = doc->findBlockByNumber(from); b.isValid() && b.blockNumber() < end; b = b.next())
            out << b.text();
        return out;
    }
    // The frames logged as received from line `from` on, as hex text.
    QStringList receivedSince(int from) const
    {
        const QStringList lines = monitorLines(from);
        QStringList out;
        for (int i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i].startsWith(QStringLiteral("接收:"))) out << lines[i + 1].trimmed();
        }
        return out;
    }

private:
    QComboBox* list(const char* name) const { return window_->findChild<QComboBox*>(QString::fromUtf8(name)); }

    QTemporaryDir dir_;
    QSettings settings_;
    QtClock clock_;
    SimProcess sim_;
    serial::QtSerialLibrary library_{serial::PortMap{}};
    RecordingMessageSink messages_;
    std::unique_ptr<ui::frmMain> window_;
};

} // namespace velt::test
