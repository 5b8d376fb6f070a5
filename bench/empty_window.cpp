// The floor the tool's start is measured against: an empty Qt Widgets
// window of the main window's size (703 x 777) with one Chinese label.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(703, 777);
    QLabel label(QStringLiteral("VELT4630 温度变送模块调试软件"), &window);
    label.move(20, 20);
    window.show();
    return app.exec();
}
