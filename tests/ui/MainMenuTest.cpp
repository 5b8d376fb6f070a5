// The menu bar: its menus, texts, mnemonics and shortcuts; entries that
// wait for a handler; Auto-find, exit, help and about.

#include "MainWindowFixture.h"

#include "ui/AppInfo.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTextBrowser>

namespace velt::test {
namespace {

struct ExpectedEntry {
    const char* menu;
    const char* text;
    const char* shortcut;
};

// Restated: what a user sees, in order, menu by menu.
const ExpectedEntry kEntries[] = {
    {"文件(&F)", "保存模块配置(&S)…", "Ctrl+S"},
    {"文件(&F)", "载入配置并写入(&L)…", "Ctrl+O"},
    {"文件(&F)", "退出(&X)", "Ctrl+Q"},
    {"工具(&T)", "模块总览(&M)…", "Ctrl+M"},
    {"工具(&T)", "实时曲线(&C)…", "Ctrl+T"},
    {"工具(&T)", "总线扫描(&B)…", "Ctrl+B"},
    {"工具(&T)", "批量配置(&P)…", "Ctrl+P"},
    {"工具(&T)", "自动查找(&A)", "F5"},
    {"帮助(&H)", "使用说明(&U)", "F1"},
    {"帮助(&H)", "关于(&A)", ""},
};

} // namespace

class MainMenu : public MainWindowTest {
protected:
    QAction* action(ui::MenuCommand command) const { return window->menuAction(command); }
};

// Walks the menu bar in order and each menu's actions in order, skipping separators, so that the
// flat lists line up row by row with kEntries.
TEST_F(MainMenu, MenusHoldTheirEntriesWithMnemonicsAndShortcuts)
{
    load();
    // These are parallel vectors with one element per entry; the menu text is repeated for every
    // entry so row i can be compared with kEntries[i] directly.
    std::vector<std::string> menuTexts, entryTexts, shortcuts;
    for (QAction* menuAction : window->menuBar()->actions()) {
        for (QAction* entry : menuAction->menu()->actions()) {
            if (entry->isSeparator()) continue;
            menuTexts.push_back(menuAction->text().toStdString());
            entryTexts.push_back(entry->text().toStdString());
            // QKeySequence::toString defaults to the portable form, for example "Ctrl+S"; an entry
            // without a shortcut gives an empty string, as About does.
            shortcuts.push_back(entry->shortcut().toString().toStdString());
        }
    }
    // ASSERT ends the test on a count mismatch, so the loop below never indexes past the end of
    // kEntries.
    ASSERT_EQ(entryTexts.size(), std::size(kEntries));
    for (std::size_t i = 0; i < entryTexts.size(); ++i) {
        SCOPED_TRACE(kEntries[i].text);
        EXPECT_EQ(menuTexts[i], kEntries[i].menu);
        EXPECT_EQ(entryTexts[i], kEntries[i].text);
        EXPECT_EQ(shortcuts[i], kEntries[i].shortcut);
    }
}

// Each of the six commands starts disabled, becomes enabled when given a handler and runs that
// handler once per trigger; clearing it with nullptr disables it again, and a further trigger must
// not reach the old handler.
TEST_F(MainMenu, ToolEntriesWaitForAHandlerAndRunIt)
{
    load();
    for (ui::MenuCommand command : {ui::MenuCommand::SaveModuleProfile, ui::MenuCommand::LoadProfileAndWrite,
                                ui::MenuCommand::ModuleOverview, ui::MenuCommand::Trend, ui::MenuCommand::BusScan,
                                ui::MenuCommand::Batch}) {
        EXPECT_FALSE(action(command)->isEnabled());
        // runs is declared inside the loop and captured by reference, so each command counts from
        // zero.
        int runs = 0;
        window->setMenuHandler(command, [&runs] { ++runs; });
        EXPECT_TRUE(action(command)->isEnabled());
        action(command)->trigger();
        EXPECT_EQ(runs, 1);
        window->setMenuHandler(command, nullptr);
        EXPECT_FALSE(action(command)->isEnabled());
        action(command)->trigger();
        EXPECT_EQ(runs, 1);
    }
}

// The Auto-find entry mirrors the hidden Command1 button: it is enabled and disabled with it, and
// it starts the same scan.
TEST_F(MainMenu, AutoFindIsTheHiddenButtonsAction)
{
    // The fake can open only port 1, which becomes entry 0 of ComboPort, the entry openPort() uses
    // by default.
    serial.openablePorts = {1};
    load();
    QAction* autoFind = action(ui::MenuCommand::AutoFind);
    // ASSERT, because every later step assumes the entry starts enabled while the port is closed.
    ASSERT_TRUE(autoFind->isEnabled());

    // Open port: the button refuses, and so does the entry.
    openPort();
    EXPECT_FALSE(autoFind->isEnabled());
    button("cmdClosePort")->click();
    EXPECT_TRUE(autoFind->isEnabled());

    // A started scan clears PendingRequest to -1, selects bt entry 0, shows a single space in
    // fhGPRSaddr and disables both the button and the entry until it ends.
    autoFind->trigger();
    EXPECT_TRUE(window->autoFindRunning());
    EXPECT_EQ(window->pipeline().PendingRequest, -1);
    EXPECT_EQ(list("bt")->currentIndex(), 0);
    EXPECT_EQ(window->text("fhGPRSaddr"), " ");
    EXPECT_FALSE(button("Command1")->isEnabled());
    EXPECT_FALSE(autoFind->isEnabled());

    clock.advance(120'000); // the whole scan, nothing answers
    // The virtual clock runs the scan's timers without real waiting; once the scan ends, the entry
    // is enabled again.
    EXPECT_FALSE(window->autoFindRunning());
    EXPECT_TRUE(autoFind->isEnabled());
}

// About shows exactly one information box; its text is checked by substrings, so any version
// starting "1.", any build text and the address from ui::kMakerUrl all pass.
TEST_F(MainMenu, AboutNamesVersionBuildAndMaker)
{
    load();
    action(ui::MenuCommand::About)->trigger();
    // ASSERT before shown[0] is read.
    ASSERT_EQ(messages.shown.size(), 1u);
    const ShownMessage& about = messages.shown[0];
    EXPECT_EQ(about.title, "关于");
    EXPECT_EQ(about.icon, MessageIcon::Information);
    EXPECT_NE(about.text.find("VELT4630 调试软件"), std::string::npos);
    EXPECT_NE(about.text.find("版本 1."), std::string::npos);
    EXPECT_NE(about.text.find("构建 "), std::string::npos);
    EXPECT_NE(about.text.find(ui::kMakerUrl), std::string::npos);
}

// A second trigger must not create a second page; the page is a child of the window yet a
// top-level window of its own, and Help uses no message box.
TEST_F(MainMenu, HelpOpensOnePageBesideTheWindow)
{
    load();
    action(ui::MenuCommand::Help)->trigger();
    action(ui::MenuCommand::Help)->trigger();
    // findChildren searches recursively by object name, so it finds the page through its parent
    // even though the page is shown as a separate window.
    const auto pages = window->findChildren<QTextBrowser*>(QStringLiteral("helpPage"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0]->isWindow());
    EXPECT_TRUE(pages[0]->isVisible());
    EXPECT_EQ(pages[0]->windowTitle(), QStringLiteral("使用说明"));
    EXPECT_TRUE(pages[0]->toPlainText().contains(QStringLiteral("无应答 (1000 ms)")));
    EXPECT_TRUE(messages.shown.empty());
}

// Exit with port 1 open and the window shown must hide the window, leave it unloaded and release
// the fake's handle for port 1.
TEST_F(MainMenu, ExitUnloadsTheWindow)
{
    serial.openablePorts = {1};
    load();
    openPort();
    window->show();
    action(ui::MenuCommand::Exit)->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->loaded());
    EXPECT_EQ(serial.openPorts.count(1), 0u);
}

} // namespace velt::test
