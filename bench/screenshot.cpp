// Pictures of the windows for docs/ and for looking at them: the splash and
// the main window (loaded, a few monitor lines), as the program builds them.
//   bench_screenshot <out-prefix> [--dark]
// Writes <out-prefix>-splash.png, <out-prefix>-main.png and
// <out-prefix>-icon.png (the window icon at 32 px logical size). Scale with
// QT_SCALE_FACTOR; --dark gives the application a dark palette first, as a
// dark desktop theme does.

#include "app/frmSplash.h"
#include "support/DarkDesktop.h"
#include "base/QtClock.h"
#include "serial/QtSerialLibrary.h"
#include "ui/MonitorBox.h"
#include "ui/QtMessageSink.h"
#include "ui/WindowIcon.h"
#include "ui/frmMain.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>

namespace {

bool save(QWidget& w, const QString& path)
{
    w.repaint();
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_screenshot <out-prefix> [--dark]\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    if (argc > 2 && std::strcmp(argv[2], "--dark") == 0) QApplication::setPalette(velt::test::darkDesktopPalette());

    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("velt4630-tool.conf")), QSettings::IniFormat);
    velt::QtClock clock;
    velt::serial::QtSerialLibrary library{velt::serial::PortMap{}};
    // One entry in the port list: a pseudo-terminal as COM1.
    const int pty = posix_openpt(O_RDWR | O_NOCTTY);
    if (pty < 0 || grantpt(pty) != 0 || unlockpt(pty) != 0) return 1;
    library.portMap().setOverride(1, ptsname(pty));
    velt::ui::QtMessageSink messages;

    velt::app::frmSplash splash(clock, [] {}, [](const QString&, const QString&, int) {});
    splash.show();
    velt::ui::frmMain window(clock, library, messages, settings, [](int) { return std::string("/dev/ttyUSB0"); });
    window.txtMonitor().AppendMonitor(std::string("发送: "));
    window.txtMonitor().AppendMonitor(std::string("01 03 00 2A 00 01 A5 C2"));
    window.show();
    QApplication::processEvents();

    bool ok = save(splash, prefix + QStringLiteral("-splash.png"));
    ok = save(window, prefix + QStringLiteral("-main.png")) && ok;
    const QPixmap icon = velt::ui::makeWindowIcon().pixmap(QSize(32, 32), window.devicePixelRatioF());
    ok = icon.save(prefix + QStringLiteral("-icon.png")) && ok;
    return ok ? 0 : 1;
}
