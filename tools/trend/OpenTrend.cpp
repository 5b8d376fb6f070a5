/*
 * Builds the trend window wired to the main window's context. A TrendPortLink gives it a reader
 * and lends it the port, and the Seams bundle supplies the clock, wall time, messages, monitor, a
 * CSV file chooser, a port-taking call, a line description and stored channel labels. The link
 * lives on the heap, is shared by the lambdas, and is deleted when the window is destroyed, after
 * its LinkChanged subscription is dropped.
 */
#include "OpenTrend.h"

#include "TrendChartSource.h"
#include "TrendPortLink.h"
#include "TrendWindow.h"

#include "profile/LabelStore.h"

#include <QDateTime>
#include <QFileDialog>
#include <QPointer>

#include <memory>

namespace velt::trend {

TrendWindow* openTrendWindow(tools::ToolContext& context, QWidget* parent)
{
    // Without a chart nothing is created: the user gets a message and the caller gets nullptr.
    if (const auto available = trendChartAvailable(); !available) {
        context.messages.showMessage("实时曲线无法打开: " + available.error().toStdString(), MessageIcon::Critical,
                                     "");
        return nullptr;
    }
    auto* link = new TrendPortLink(context);
    // The file dialog belongs to the trend window, made just below.
    auto owner = std::make_shared<QPointer<QWidget>>();
    auto* window = new TrendWindow(TrendWindow::Seams{
        context.clock, link->reader(), [] { return QDateTime::currentMSecsSinceEpoch(); }, context.messages,
        context.monitor,
        [owner] {
            // Appending to a chosen file is what recording again means:
            // no overwrite question.
            return QFileDialog::getSaveFileName(owner->data(), QStringLiteral("记录到CSV"), QString(),
                                                QStringLiteral("CSV 文件 (*.csv)"), nullptr,
                                                QFileDialog::DontConfirmOverwrite);
        },
        [link] { return link->take(); },
        [&context] {
            const auto station = context.stationAddress ? context.stationAddress() : std::nullopt;
            // Station 5 on port 3 gives "COM3 站 5"; with no station known, "?" is shown.
            return QStringLiteral("COM%1 站 %2")
                .arg(context.port.PortNo())
                .arg(station ? QString::number(*station) : QStringLiteral("?"))
                .toStdString();
        },
        [&context](std::uint16_t moduleId) {
            // Labels are looked up by module id in the settings, and are empty when there are no
            // settings.
            return context.settings ? profile::loadLabels(*context.settings, moduleId) : protocol::ChannelLabels{};
        }},
        parent);
    *owner = window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    link->setLogFrames([window] { return window->logFrames(); });
    // The link outlives the subscription: both end with the window.
    auto stopped = std::make_shared<Connection>(window->sampler().LinkChanged.subscribe([link](readings::LinkState state) {
        // Sampling going idle hands the port back.
        if (state == readings::LinkState::Idle) link->release();
    }));
    QObject::connect(window, &QObject::destroyed, [link, stopped] {
        // The subscription is dropped before the delete, so no callback can reach a deleted link.
        stopped->disconnect();
        delete link;
    });
    return window;
}

} // namespace velt::trend
