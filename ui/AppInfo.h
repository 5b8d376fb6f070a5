#pragma once

namespace velt {

// The maker's web address: the end of the main window's caption and the
// splash's link.
inline constexpr const char* kMakerUrl = "http://www.norvane.example/";
// The title of message boxes that name none of their own.
inline constexpr const char* kProgramTitle = "VELT4630 调试软件";

} // namespace velt
