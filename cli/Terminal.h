#pragma once
// What the command's output is connected to, and how wide text shows there.

#include <cstddef>
#include <string_view>

namespace velt::cli {

// True when both stdout and stderr are terminals: progress is drawn only
// then, so nothing but the result reaches a pipe or a file.
bool interactive();

// Columns the UTF-8 text takes on a terminal: wide (CJK) characters count two.
std::size_t displayWidth(std::string_view utf8);

} // namespace velt::cli
