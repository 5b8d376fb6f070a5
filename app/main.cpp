// Start-up of the setup tool.

#include "ui/MonitorBox.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    velt::MonitorBox monitor;
    monitor.AppendMonitor(QStringLiteral("本软件不支持43000波特率"));
    monitor.AppendMonitor(QStringLiteral("自动查找功能只能接一个设备"));
    monitor.show();
    return app.exec();
}
