#pragma once
// A profile file read and checked whole, as apply and commission take it.

#include "cli/ExitCode.h"
#include "profile/Profile.h"

#include <string>
#include <variant>

namespace velt::cli {

struct ProfileFile {
    profile::Profile profile;
    std::string text; // as read, for the record
};

// A file that cannot be read is a CommandFailure; one that is no usable profile a
// usage failure listing every problem; anything but a regular file (a FIFO,
// a device) a usage failure before it is opened.
Result<ProfileFile, CommandFailure> loadProfile(const std::string& file);

} // namespace velt::cli
