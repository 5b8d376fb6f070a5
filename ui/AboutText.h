#pragma once
// The texts of the 帮助 menu: the about box and the short help page.

#include <string>

namespace velt::ui {

// Program name, version, build and the maker's address, one per line.
std::string aboutText();
// The help page as HTML: what each part of the window is for, the tool
// windows, and where settings live.
std::string helpPageHtml();

} // namespace velt::ui
