/*
 * Wires a main window's menu commands to its tool windows. The tool windows are built on demand
 * from one shared ToolContext, whose callbacks read and change the main window's fields, port and
 * settings. The overview, scan and batch windows are each created once and reused while they
 * exist, and a trend window is made fresh on each request. Each menu handler places a window
 * beside the main window the first time it is shown, then shows, raises and activates it.
 */
#include "ToolWindows.h"

#include "WindowPlacement.h"

#include "protocol/NetworkLine.h"
#include "protocol/TypedNumber.h"
#include "tools/trend/OpenTrend.h"
#include "tools/trend/TrendWindow.h"
#include "tools/overview/OverviewWindow.h"
#include "tools/scan/ScanWindow.h"
#include "tools/commission/BatchWindow.h"
#include "tools/commission/OpenBatch.h"
#include "ui/BuildInfo.h"
#include "ui/MonitorBox.h"
#include "ui/frmMain.h"

#include <QMessageBox>
#include <QScreen>

namespace velt::app {
namespace {

// The first time, beside the main window; later where the user left it.
void showAndRaise(QWidget& w)
{
    // The property is set on the first call, so later calls keep wherever the user moved the
    // window.
    if (!w.property("placed").toBool()) {
        w.setProperty("placed", true);
        const QWidget* main = w.parentWidget() ? w.parentWidget()->window() : nullptr;
        const QScreen* screen = main ? main->screen() : w.screen();
        if (main && screen) {
            // Before its first show a window's frame is not known: take the main window's.
            const QSize frame = w.size() + (main->frameGeometry().size() - main->geometry().size());
            w.move(besideMainWindow(main->frameGeometry(), frame, screen->availableGeometry()));
        }
    }
    w.show();
    w.raise();
    w.activateWindow();
}

} // namespace

ToolWindows* ToolWindows::attach(ui::frmMain& window, Confirm confirm)
{
    // The window is the QObject parent, so it deletes this object; the caller keeps no ownership.
    return new ToolWindows(window, std::move(confirm));
}

ToolWindows::ToolWindows(ui::frmMain& window, Confirm confirm) : QObject(&window), window_(window)
{
    setObjectName(QStringLiteral("toolWindows"));
    // The default asks with a question box and treats only Yes as true.
    if (!confirm) {
        confirm = [&window](const std::string& question) {
            return QMessageBox::question(&window, window.windowTitle(), QString::fromStdString(question))
                   == QMessageBox::Yes;
        };
    }
    // The lambdas hold the window by reference; this object is the window's child, so the window
    // outlives the context holding them.
    context_ = std::unique_ptr<tools::ToolContext>(new tools::ToolContext{
        window.clock(), window.library(), window.oComm(), window.txtMonitor(), window.messages(), window.portUse(),
        [&window]() -> std::optional<int> {
            // Text that is not a whole number, or lies outside 0 to 255 such as "300", gives
            // nullopt.
            const auto station = protocol::wholeValue(window.text("Slaveaddr"));
            if (!station || *station < 0 || *station > 255) return std::nullopt;
            return static_cast<int>(*station);
        },
        [&window] { return static_cast<engine::Parity>(std::max(window.selection("Parity"), 0)); },
        [&window] { return window.selection("StopBit") == 1 ? 2 : 1; },
        [&window] { return window.listedPorts(); },
        [&window](const tools::LineChoice& choice) { window.selectConnection(choice.port, choice.baud, choice.address); },
        [&window](int address) { window.apply(protocol::FieldUpdate::setText("Slaveaddr", std::to_string(address))); },
        [&window](const protocol::LineSettings& line) { return window.reopenPort(line.baud, line.parity, line.stopBits); },
        &window.settings(), std::move(confirm), [&window] { return window.autoFindRunning(); },
        [&window](int port) { return protocol::net::looksLikeNetworkLine(window.describe(port)); }});

    window.setMenuHandler(ui::MenuCommand::ModuleOverview, [this] { showAndRaise(overview()); });
    window.setMenuHandler(ui::MenuCommand::BusScan, [this] { showAndRaise(busScan()); });
    window.setMenuHandler(ui::MenuCommand::Batch, [this] { showAndRaise(batch()); });
    window.setMenuHandler(ui::MenuCommand::Trend, [this] {
        if (trend::TrendWindow* trend = openTrend()) showAndRaise(*trend);
    });
    window.setMenuHandler(ui::MenuCommand::SaveModuleProfile, [this] {
        showAndRaise(overview());
        overview().readAllThenSave();
    });
    window.setMenuHandler(ui::MenuCommand::LoadProfileAndWrite, [this] {
        showAndRaise(overview());
        overview().loadThenWrite();
    });
}

overview::OverviewWindow& ToolWindows::overview()
{
    // The QPointer turns null once the window is destroyed, so the next call builds a new one.
    if (!overview_) overview_ = new overview::OverviewWindow(*context_, &window_);
    return *overview_;
}

trend::TrendWindow* ToolWindows::openTrend()
{
    return trend::openTrendWindow(*context_, &window_);
}

batchwindow::BatchWindow& ToolWindows::batch()
{
    // Same on-demand pattern as the overview window, with the build version passed in.
    if (!batch_) batch_ = batchwindow::makeBatchWindow(*context_, ui::kVersion, &window_);
    return *batch_;
}

scanwindow::ScanWindow& ToolWindows::busScan()
{
    if (!scan_) scan_ = new scanwindow::ScanWindow(*context_, &window_);
    return *scan_;
}

} // namespace velt::app
