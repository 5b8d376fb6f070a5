// The menu bar of frmMain: actions made from the menu table. Exit, Auto-find
// and the help menu are the window's own; the other entries wait for a
// handler from whoever owns the tool windows.

#include "frmMain.h"

#include "base/QtText.h"
#include "ui/AboutText.h"
#include "ui/Fonts.h"
#include "ui/HelpPage.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace velt::ui {
namespace {

// The port panel's size: a menu in the 14.25 pt of the controls would
// crowd the bar.
constexpr double kMenuFontPt = 9;

} // namespace

void frmMain::buildMenuBar()
{
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("menuBar"));
    menuBar_->setFont(layoutFont(kMenuFontPt));
    QMenu* menu = nullptr;
    std::string_view menuTitle;
    for (const MenuEntry& entry : mainMenuEntries()) {
        if (!menu || entry.menu != menuTitle) {
            menu = menuBar_->addMenu(qs(entry.menu));
            menu->setFont(layoutFont(kMenuFontPt));
            menuTitle = entry.menu;
        }
        if (entry.separatorBefore) menu->addSeparator();
        QAction* action = menu->addAction(qs(entry.text));
        action->setObjectName(qs(entry.name));
        if (!entry.shortcut.empty()) action->setShortcut(QKeySequence(qs(entry.shortcut)));
        action->setEnabled(false);
        connect(action, &QAction::triggered, this, [this, command = entry.command] {
            const auto it = menuHandlers_.find(command);
            if (it != menuHandlers_.end() && it->second) it->second();
        });
    }

    setMenuHandler(MenuCommand::Exit, [this] { close(); });
    setMenuHandler(MenuCommand::AutoFind, [this] { runAutoFind(); });
    setMenuHandler(MenuCommand::Help, [this] { showHelpPage(*this); });
    setMenuHandler(MenuCommand::About, [this] { showAbout(); });
    // The entry is as available as the hidden button it stands for.
    QPushButton* command1 = button("Command1");
    menuAction(MenuCommand::AutoFind)->setEnabled(command1->isEnabled());
    command1->installEventFilter(this);
}

QAction* frmMain::menuAction(MenuCommand command) const
{
    for (const MenuEntry& entry : mainMenuEntries()) {
        if (entry.command == command) return menuBar_->findChild<QAction*>(qs(entry.name));
    }
    return nullptr;
}

void frmMain::setMenuHandler(MenuCommand command, std::function<void()> handler)
{
    const bool enabled = static_cast<bool>(handler);
    menuHandlers_[command] = std::move(handler);
    if (QAction* action = menuAction(command)) action->setEnabled(enabled);
}

void frmMain::showAbout()
{
    messages_.showMessage(aboutText(), MessageIcon::Information, "关于");
}

} // namespace velt::ui
