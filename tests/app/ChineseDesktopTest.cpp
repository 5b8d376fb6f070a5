// At home in a Chinese desktop: Qt's own texts in Chinese, tool windows
// beside the main window, message boxes on the window that raised them.

#include "app/QtTranslations.h"
#include "app/WindowPlacement.h"
#include "base/MessageOwner.h"
#include "ui/AppInfo.h"
#include "ui/QtMessageSink.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

namespace velt {
namespace {

// True when any character lies in the CJK Unified Ideographs block, U+4E00 to U+9FFF; one such
// character is enough for a text to count as translated.
bool hasChinese(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    }
    return false;
}

// What a user meets first: a text box's context menu and a question's buttons.
QStringList qtTexts()
{
    QStringList texts;
    QLineEdit edit(QStringLiteral("12.5"));
    // createStandardContextMenu hands over a menu the caller owns, so the unique_ptr deletes it
    // when qtTexts returns.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    for (const QAction* a : menu->actions()) {
        // Qt puts a menu item's shortcut after a tab; section keeps only the part before it, so
        // just the label is compared.
        if (!a->isSeparator()) texts << a->text().section(QLatin1Char('\t'), 0, 0); // without the shortcut
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("x"),
                    QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No);
    // The button texts are read from a box built on this call, so they follow whichever translator
    // is installed at that moment.
    for (auto button : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No}) texts << box.button(button)->text();
    return texts;
}

TEST(QtTranslationsTest, QtsOwnMenusAndButtonsSpeakTheWindowsChinese)
{
    const QStringList english = qtTexts();
    // The baseline must be English, or the comparison with the Chinese texts below would prove
    // nothing.
    ASSERT_TRUE(english.contains(QStringLiteral("&Copy"))) << english.join('|').toStdString();

    QString missing;
    // On failure, loadQtTranslations returns null and fills missing; the message adds the package
    // that ships Qt's translations.
    QTranslator* translator = app::loadQtTranslations(*QCoreApplication::instance(), app::windowLocale(), &missing);
    ASSERT_NE(translator, nullptr) << missing.toStdString() << " (Debian package qt6-translations-l10n)";
    const QStringList chinese = qtTexts();
    // Removing and deleting the translator before any further check keeps later tests in this run
    // in English.
    QCoreApplication::removeTranslator(translator);
    delete translator;

    // Equal counts in both languages mean the translation neither dropped nor added an item.
    ASSERT_EQ(chinese.size(), english.size());
    for (const QString& text : chinese) EXPECT_TRUE(hasChinese(text)) << text.toStdString();
    EXPECT_EQ(qtTexts(), english); // the rest of this run stays as it was
}

TEST(WindowPlacementTest, AToolWindowOpensBesideTheMainWindowOnTheScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    // Each case checks one rule of besideMainWindow on a 1920 × 1080 screen with an 8-pixel gap.
    // Right of the main window puts the tool at 100 + 720 + 8 = 828. If 1828 + 900 would pass
    // 1920, the tool goes left at 1100 − 8 − 900 = 192. If neither side fits, it goes against the
    // right edge at 1920 − 1100 = 820. When 700 + 680 would pass the bottom, y is pulled up to
    // 1080 − 680 = 400.
    const struct {
        const char* what;
        QRect main;
        QSize tool;
        QPoint want;
    } cases[] = {
        {"room on the right", {100, 50, 720, 840}, {1000, 680}, {828, 50}},
        {"room on the left only", {1100, 50, 720, 840}, {900, 600}, {192, 50}},
        {"no room either side", {500, 50, 720, 840}, {1100, 680}, {820, 50}},
        {"kept above the bottom", {100, 700, 720, 840}, {600, 680}, {828, 400}},
    };
    for (const auto& c : cases) EXPECT_EQ(app::besideMainWindow(c.main, c.tool, screen), c.want) << c.what;
    // A second screen to the right of the first.
    EXPECT_EQ(app::besideMainWindow({2000, 100, 720, 840}, {600, 400}, {1920, 0, 1920, 1080}), QPoint(2728, 100));
}

TEST(QtMessageSinkTest, ABoxSitsOnTheWindowThatRaisedItUnderATitleThatFits)
{
    QWidget main;
    main.setWindowTitle(QString::fromUtf8(ui::kProgramTitle));
    QWidget scan(&main, Qt::Window);
    scan.setWindowTitle(QStringLiteral("总线扫描"));
    ui::QtMessageSink sink(&main);

    // With the owner naming the scan window, the box is parented to that window and takes its
    // title instead of the program's.
    const MessageOwner owner(&scan);
    const auto box = sink.makeBox("请先关闭串口", MessageIcon::Information, "");
    EXPECT_EQ(box->parentWidget(), &scan);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("总线扫描"));
    EXPECT_EQ(box->text(), QStringLiteral("请先关闭串口"));
    // Wide enough for the title and the title bar's buttons.
    const int titleWidth = QFontMetrics(box->font()).horizontalAdvance(box->windowTitle());
    EXPECT_GE(box->sizeHint().width(), titleWidth + 120);

    // A non-empty third argument sets the title outright, in place of the owner window's title.
    const auto titled = sink.makeBox("x", MessageIcon::Warning, "实时曲线");
    EXPECT_EQ(titled->windowTitle(), QStringLiteral("实时曲线"));
}

TEST(QtMessageSinkTest, WithoutAnOwnerTheBoxIsTheMainWindowsAsBefore)
{
    QWidget main;
    ui::QtMessageSink sink(&main);
    const auto box = sink.makeBox("x", MessageIcon::Critical, "");
    // With no owner, the box falls back to the sink's main window and the program title.
    EXPECT_EQ(box->parentWidget(), &main);
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8(ui::kProgramTitle));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    const QFontMetrics metrics(box->font());
    EXPECT_GE(box->sizeHint().width(), metrics.horizontalAdvance(box->windowTitle()) + 120);
}

} // namespace
} // namespace velt
