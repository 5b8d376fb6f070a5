#pragma once
// The command line: subcommands, their options and help, and the exit code.

namespace velt::cli {

// Parses argv, runs the chosen subcommand, prints errors on stderr.
int runCommandLine(int argc, char** argv);

} // namespace velt::cli
