// The pictures of the README: the main window with its 工具 menu open, the
// module overview after a read and an edit (and out of date once the main
// window moved to another station), a bus scan's results, a text box's
// context menu in Qt's Chinese. The batch window's pictures are made on
// virtual time beside its tests (BatchScreenshots.cpp).
// Skipped unless VELT_SCREENSHOT_DIR names the folder to write them to:
//   VELT_SCREENSHOT_DIR=docs QT_QPA_PLATFORM=offscreen build/dev/tests/tools/test_tools_e2e --gtest_filter='Doc*'

#include "e2e/WindowOverSim.h"
#include "support/ScreenshotFolder.h"

#include "app/QtTranslations.h"
#include "app/ToolWindows.h"
#include "support/QtWait.h"
#include "tools/overview/OverviewWindow.h"
#include "tools/scan/ScanWindow.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTableWidget>
#include <QTimer>
#include <QTranslator>

#include <memory>

namespace velt::test {

class DocScreenshots : public WindowOverSim {
protected:
    void SetUp() override
    {
        if (!pictures.wanted()) GTEST_SKIP() << "VELT_SCREENSHOT_DIR is not set";
    }
    void save(const QImage& image, const char* name) { pictures.save(image, name); }
    ScreenshotFolder pictures;
};

TEST_F(DocScreenshots, MenuOverviewAndScan)
{
    start({QStringLiteral("--address"), QStringLiteral("1,5,17")});
    ui::frmMain& window = sim->window();
    sim->enter("Slaveaddr", QStringLiteral("1"));
    app::ToolWindows* tools = app::ToolWindows::attach(window, [](const std::string&) { return true; });
    window.show();

    // The main window with the 工具 menu dropped down over it.
    QMenu* toolsMenu = window.menuBar()->actions().at(1)->menu();
    window.menuBar()->setActiveAction(window.menuBar()->actions().at(1));
    runEventsUntil([&] { return toolsMenu->isVisible(); }, 2000);
    QImage shot = window.grab().toImage();
    {
        QPainter p(&shot);
        const QRect item = window.menuBar()->actionGeometry(window.menuBar()->actions().at(1));
        p.drawImage(item.bottomLeft() + QPoint(0, 1), toolsMenu->grab().toImage());
    }
    toolsMenu->hide();
    save(shot, "menu.png");

    overview::OverviewWindow& overview = tools->overview();
    overview.resize(980, 520);
    overview.show();
    overview.readAll();
    ASSERT_TRUE(runEventsUntil([&] { return !overview.busy(); }, 20'000));
    auto* table = overview.findChild<QTableWidget*>(QStringLiteral("channelTable"));
    table->item(1, 2)->setText(QStringLiteral("250"));
    table->item(0, 5)->setText(QStringLiteral("E"));
    // The dialog a double click on a column head opens, as it first shows.
    QTimer::singleShot(300, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            save(dialog->grab().toImage(), "overview-label-dialog.png");
            dialog->close();
        }
    });
    overview.editLabel(5);
    overview.setLabelEditor([](int, const protocol::ChannelLabel&) { return protocol::ChannelLabel{"进口压力", "bar"}; });
    overview.editLabel(7);
    save(overview.grab().toImage(), "module-overview.png");
    // The main window moved on to another station: the table says whose it is.
    sim->enter("Slaveaddr", QStringLiteral("5"));
    overview.hide();
    overview.show();
    save(overview.grab().toImage(), "module-overview-out-of-date.png");

    window.button("cmdClosePort")->click();
    scanwindow::ScanWindow& scan = tools->busScan();
    auto* ports = scan.findChild<QListWidget*>(QStringLiteral("scanPorts"));
    for (int i = 0; i < ports->count(); ++i)
        ports->item(i)->setCheckState(ports->item(i)->text() == QStringLiteral("COM1") ? Qt::Checked : Qt::Unchecked);
    scan.findChild<QLineEdit*>(QStringLiteral("scanAddresses"))->setText(QStringLiteral("1-20"));
    scan.show();
    scan.start();
    ASSERT_TRUE(runEventsUntil([&] { return !scan.running(); }, 30'000));
    save(scan.grab().toImage(), "bus-scan.png");
}

// The context menu of 地址 as a Chinese desktop shows it: Qt's own texts
// from its translations, as the program loads them.
TEST_F(DocScreenshots, ChineseContextMenu)
{
    start();
    ui::frmMain& window = sim->window();
    QTranslator* translator = app::loadQtTranslations(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr);
    window.show();
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("Slaveaddr"));
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("1"));
    field->selectAll();
    const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    const QPoint at = field->mapTo(&window, QPoint(field->width() / 2, field->height()));
    menu->popup(window.mapToGlobal(at));
    runEventsUntil([&] { return menu->isVisible(); }, 2000);
    QImage shot = window.grab().toImage();
    {
        QPainter p(&shot);
        p.drawImage(at, menu->grab().toImage());
    }
    menu->hide();
    QCoreApplication::removeTranslator(translator);
    delete translator;
    // The main window's lower right, where the menu drops.
    save(shot.copy(QRect(QPoint(std::max(0, at.x() - 300), std::max(0, at.y() - 200)), QSize(620, 480)) & shot.rect()),
         "context-menu-zh.png");
}

} // namespace velt::test
