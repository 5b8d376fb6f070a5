#pragma once
// The windows' texts carry colours of their own (a blue title, blue
// readings, a black link), chosen on a light window. Under a dark desktop
// palette those would sink into the background, so there the program keeps
// the style's light palette (its message boxes too, so that all its windows
// look alike) and every text stays as readable as on a light desktop; on a
// light desktop nothing changes.

#include <QPalette>

class QWidget;

namespace velt::ui {

// True when the palette's window is darker than its text.
bool isDarkPalette(const QPalette& palette);

// Gives the application the style's light palette when the desktop's is
// dark; true when it did. The program calls it before making its first
// window; a window made later calls it again before building its controls
// (so that the colours those derive, a highlighted button, come from the
// palette they show on). Safe to call again.
bool holdLightPalette();
// The same for a window whose base part was made before: it takes the
// light palette as well.
void holdLightPalette(QWidget& window);

} // namespace velt::ui
