#pragma once
// A module's configuration as a file: the versioned JSON profile (see
// docs/profile.md). Values are held as register words over the module
// schema, so a profile is plain data that diffs, plans and verifies.

#include "protocol/ModuleSchema.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velt::profile {

using schema::SettingValue;

inline constexpr std::string_view kFormatName = "velt4630-profile";
inline constexpr int kFormatVersion = 1;

struct Profile {
    // Module settings first, then channel by channel; each setting at most once.
    std::vector<schema::SettingValue> values;
};

// One problem found in a file. Bad JSON has a line and column (1-based);
// the others name the place by path, e.g. "channels.CH3.upper-limit".
struct ProfileError {
    std::string where;
    std::string message;
    int line = 0;
    int column = 0;
    // "line 3, column 14: ..." or "channels.CH3.upper-limit: ...".
    std::string text() const;
};

// The whole file is checked; every problem is listed, none is skipped.
using ParsedProfile = std::variant<Profile, std::vector<ProfileError>>;
ParsedProfile parseProfile(std::string_view json);

// The profile as JSON text, settings in the schema's order, values in the
// window's terms: numbers for numeric settings, list entries as strings.
std::string writeProfile(const Profile& profile);

// The place of a setting in a profile: "module.baud", "channels.CH3.rate".
std::string pathOf(const schema::SettingValue& value);

// Line and column (1-based, columns in characters) of a byte offset.
std::pair<int, int> lineAndColumn(std::string_view text, std::size_t offset);

} // namespace velt::profile
