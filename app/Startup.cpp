/*
 * Builds the splash and gives it a one-shot action that creates the main window, marks it to
 * delete itself on close and shows it.
 */
#include "Startup.h"

#include <QApplication>
#include <QWidget>

namespace velt::app {

frmSplash* Main(Clock& clock, std::function<QWidget*()> makeMainWindow, frmSplash::Opener opener)
{
    QApplication::setQuitOnLastWindowClosed(true);
    auto showMainWindow = [make = std::move(makeMainWindow)] {
        QWidget* main = make ? make() : nullptr;
        // A missing factory or a null window shows nothing.
        if (!main) return;
        main->setAttribute(Qt::WA_DeleteOnClose);
        main->show();
    };
    auto* splash = new frmSplash(clock, std::move(showMainWindow), std::move(opener));
    splash->countdown().SplashPending = true;
    splash->show();
    return splash;
}

} // namespace velt::app
