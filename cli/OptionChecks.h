#pragma once
// Checks of the connection options' values that say what was wrong and
// what is allowed, where the parser's own words would show only the value
// or its conversion ("--stop-bits: 1.5", "Could not convert").

#include "cli/ExitCode.h"
#include "cli/Options.h"

#include <CLI/CLI.hpp>

#include <optional>

namespace velt::cli {

// Each checks the text before it is converted; none adds to the help text.
CLI::Validator baudCheck();
CLI::Validator parityCheck();
CLI::Validator stopBitsCheck();
CLI::Validator wholeNumberCheck(const char* what, int lowest, int highest);
// Takes "500ms", "1s", "1.5s" or a plain number of milliseconds, hands the
// parser the milliseconds and notes in line whether the number was plain.
CLI::Validator timeoutCheck(LineOptions& line);

// A plain --timeout shorter than the longest reply the command reads (a
// block of eight registers) takes on the line at the line's settings can
// never be met: most likely seconds were meant. The usage failure, or
// nothing. Modbus TCP has no line time and is not checked.
std::optional<CommandFailure> plainTimeoutTooShort(const LineOptions& line);

} // namespace velt::cli
