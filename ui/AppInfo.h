#pragma once

namespace velt::ui {

// The maker's web address: the end of the main window's caption and the
// splash's link.
inline constexpr const char* kMakerUrl = "http://www.norvane.example/";
// The program's name: the title of message boxes that name none of their
// own, and the main window's caption before the web address.
inline constexpr const char* kProgramTitle = "VELT4630 调试软件";

} // namespace velt::ui
