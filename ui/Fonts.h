#pragma once
// The window font "宋体" at the layout's sizes. Where it is missing (Linux),
// registered substitutes stand in for it.

#include <QFont>

namespace velt::ui {

inline constexpr const char* kLayoutFontFamily = "宋体";

// AR PL UMing CN, SimSun, Noto Serif CJK SC, then Noto Sans CJK SC. Safe to
// call again.
void registerFontSubstitutes();

QFont layoutFont(double pointSize, bool bold = false);

} // namespace velt::ui
