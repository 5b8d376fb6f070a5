// Start-up of the setup tool: the splash, then the main window over the
// real clock, the system's serial ports and the per-user settings.
// --demo puts a simulated module on COM1 for this run.

#include "app/DemoModule.h"
#include "app/QtTranslations.h"
#include "app/Startup.h"
#include "app/ToolWindows.h"
#include "base/QtClock.h"
#include "serial/PortMap.h"
#include "serial/PortWatch.h"
#include "serial/QtSerialLibrary.h"
#include "ui/MonitorBox.h"
#include "ui/QtMessageSink.h"
#include "ui/WindowPalette.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QPointer>
#include <QSettings>

#include <cstdio>
#include <cstring>

namespace {

// The window's options, for --help without a display as for the window.
QCommandLineOption addOptions(QCommandLineParser& options)
{
    options.addHelpOption();
    options.addOption(QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Print the version and exit.")));
    QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Put a simulated module on COM1 for this run."));
    options.addOption(demo);
    return demo;
}

} // namespace

int main(int argc, char** argv)
{
    // Before the application object, which needs a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("velt4630-tool %s\n", VELT_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help-all") == 0) {
            QCoreApplication helpOnly(argc, argv);
            QCommandLineParser options;
            addOptions(options);
            options.process(helpOnly); // prints the help and exits 0
            return 0;
        }
    }
    // Docks match the window to its desktop entry by this name (Wayland's
    // app id); on X11 by WM_CLASS, the program's name, as StartupWMClass.
    QGuiApplication::setDesktopFileName(QStringLiteral(VELT_APP_ID));
    QApplication app(argc, argv);
    if (QString missing; !velt::app::loadQtTranslations(app, velt::app::windowLocale(), &missing))
        std::fprintf(stderr, "no %s: Qt's own buttons and menus stay English\n", qPrintable(missing));
    velt::ui::holdLightPalette();
    QCommandLineParser options;
    const QCommandLineOption demo = addOptions(options);
    options.process(app);

    // Settings live under the executable's name (QSettings' organisation
    // slot, so that the file is ~/.config/<name>.conf).
    QSettings settings(QCoreApplication::applicationName());
    velt::QtClock clock;
    // The system's ports are read when the main window is built, not before
    // the splash: enumerating devices is a good part of a cold start.
    velt::serial::QtSerialLibrary library{velt::serial::PortMap()};
    velt::ui::QtMessageSink messages;

    velt::app::DemoModule simulated;
    QString demoLine;
    if (options.isSet(demo)) {
        if (simulated.start()) {
            demoLine = QStringLiteral("演示模式: COM1 = 模拟模块 (%1)").arg(simulated.ptyPath());
        } else {
            std::fprintf(stderr, "demo mode unavailable: %s\n", qPrintable(simulated.error()));
        }
    }

    QPointer<velt::ui::frmMain> window;
    velt::app::Main(clock, [&]() -> QWidget* {
        library.portMap().rereadSystem(settings);
        if (!demoLine.isEmpty()) library.portMap().setOverride(1, simulated.ptyPath().toStdString());
        velt::ui::PortCatalog ports;
        ports.device = [&library](int port) { return library.portMap().devicePath(port); };
        ports.tooltip = [&library](int port) { return library.portMap().tooltip(port); };
        ports.reread = [&library, &settings] { library.portMap().rereadSystem(settings); };
        window = new velt::ui::frmMain(clock, library, messages, settings, std::move(ports));
        auto* watch = new velt::serial::PortWatch(window);
        QObject::connect(watch, &velt::serial::PortWatch::changed, window, &velt::ui::frmMain::systemPortsChanged);
        velt::app::ToolWindows::attach(*window);
        if (!demoLine.isEmpty()) {
            window->txtMonitor().AppendMonitor(demoLine);
            // Ready to open: the simulated module's port is chosen.
            if (auto* ports = window->findChild<QComboBox*>(QStringLiteral("ComboPort")))
                ports->setCurrentIndex(ports->findText(QStringLiteral("COM1")));
        }
        return window;
    });
    const int rc = app.exec();
    // The window deletes itself on close, later than exec returns.
    delete window.data();
    return rc;
}
