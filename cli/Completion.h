#pragma once
// Shell completion for velt4630, written from the command line's own
// definition and the module schema, so that it follows both.

#include <string>

namespace velt::cli {

enum class Shell { Bash, Zsh, Fish };

// The whole completion script for the shell.
std::string completionScript(Shell shell);

} // namespace velt::cli
