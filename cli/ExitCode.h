#pragma once
// The command's exit codes. Scripts branch on these, so they never change
// meaning; the help text and the README list them.

#include "base/Result.h"

#include <string>

namespace velt::cli {

enum class ExitCode : int {
    Ok = 0,
    Failure = 1,   // anything not below: a file that cannot be written, ...
    Usage = 2,     // bad arguments, unknown setting, value out of range, bad profile
    Port = 3,      // the port cannot be opened
    NoReply = 4,   // no valid reply in time (after retries), the port was lost, or a gateway found no module
    Exception = 5, // the module answered with an exception
    Mismatch = 6,  // apply --verify read back a different value
    PointFailed = 7, // accuracy: a point out of tolerance, or without a reading the module gave
    Incomplete = 8,  // accuracy: the test could not be completed (the calibrator, or the module not as the plan says)
    Interrupted = 130, // Ctrl-C (SIGINT) during apply, after it said what it did
    Terminated = 143,  // SIGTERM, the same
};

inline constexpr const char* kExitCodeHelp =
    "Exit codes:\n"
    "  0  success\n"
    "  1  other failure (for example a file that cannot be written)\n"
    "  2  usage: bad arguments, unknown setting, value out of range, bad profile\n"
    "  3  the port cannot be opened\n"
    "  4  no reply from the module\n"
    "  5  the module answered with an exception\n"
    "  6  verification mismatch\n"
    "  7  accuracy: a test point failed\n"
    "  8  accuracy: the test could not be completed (calibrator failed, module not as the plan says)\n"
    "  130, 143  interrupted by Ctrl-C (SIGINT) or stopped by SIGTERM (apply first reports what it wrote)\n";

// An error as a value: what to print on stderr and how to exit.
struct CommandFailure {
    ExitCode code = ExitCode::Failure;
    std::string message;
};

} // namespace velt::cli
