// Start-up of the setup tool: the splash, then the main window over the
// real clock, the system's serial ports and the per-user settings.

#include "app/Startup.h"
#include "base/QtClock.h"
#include "serial/PortMap.h"
#include "serial/QtSerialLibrary.h"
#include "ui/QtMessageSink.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QPointer>
#include <QSettings>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Settings live under the executable's name (QSettings' organisation
    // slot, so that the file is ~/.config/<name>.conf).
    QSettings settings(QCoreApplication::applicationName());
    velt::QtClock clock;
    velt::QtSerialLibrary library(velt::PortMap::fromSystem(settings));
    velt::QtMessageSink messages;

    QPointer<velt::frmMain> window;
    velt::Main(clock, [&]() -> QWidget* {
        window = new velt::frmMain(clock, library, messages, settings,
                                   [&library](int port) { return library.portMap().devicePath(port); });
        return window;
    });
    const int rc = app.exec();
    // The window deletes itself on close, later than exec returns.
    delete window.data();
    return rc;
}
