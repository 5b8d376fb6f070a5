#pragma once

#include <QIcon>
#include <QImage>

namespace velt::ui {

// The program's icon: a transmitter module, drawn at any size so that it
// stays crisp on scaled screens and in the desktop's menus.
QImage drawModuleIcon(int side, bool disabled = false);

// The main window's icon, normal and disabled looks at the usual sizes.
QIcon makeWindowIcon();

} // namespace velt::ui
