#pragma once
// The menu bar above the main window's client area, as data: which menu
// each entry sits in, its text (with its mnemonic) and shortcut. The window
// makes the actions from this table and runs whatever handler is set for an
// entry; an entry with no handler stays disabled, so windows that live
// outside ui/ plug in without ui/ knowing them.

#include <span>
#include <string_view>

namespace velt::ui {

enum class MenuCommand {
    SaveModuleProfile,
    LoadProfileAndWrite,
    Exit,
    ModuleOverview,
    Trend,
    BusScan,
    Batch,
    AutoFind,
    Help,
    About,
};

struct MenuEntry {
    MenuCommand command;
    std::string_view menu;       // the menu's title, with its mnemonic
    std::string_view text;       // the entry's text, with its mnemonic
    std::string_view name;       // the action's objectName
    std::string_view shortcut;   // portable key text; empty for none
    bool separatorBefore = false;
};

// In menu order; entries of one menu stand together.
std::span<const MenuEntry> mainMenuEntries();

} // namespace velt::ui
