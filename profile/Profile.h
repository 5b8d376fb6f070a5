#pragma once
// A module's configuration as a file: the versioned JSON profile (see
// docs/profile.md). Values are held as register words over the module
// schema, so a profile is plain data that diffs, plans and verifies.

#include "base/Result.h"
#include "protocol/ChannelLabel.h"
#include "protocol/ModuleSchema.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velt::profile {

using protocol::schema::SettingValue;

inline constexpr std::string_view kFormatName = "velt4630-profile";
inline constexpr int kFormatVersion = 1;
// A full profile is under 2 KB; anything much larger is refused before it
// is parsed, so that a wrong file cannot take the memory it would need.
inline constexpr std::size_t kMaxProfileBytes = 1024 * 1024;

struct Profile {
    // Module settings first, then channel by channel; each setting at most once.
    std::vector<protocol::schema::SettingValue> values;
    // The user's own channel names and units ("tag", "unit" beside a
    // channel's settings): kept by the tool, never written to the module.
    protocol::ChannelLabels labels;
};

// Channel keys that hold the user's labels, not module settings.
inline constexpr std::string_view kTagKey = "tag";
inline constexpr std::string_view kUnitKey = "unit";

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

// The whole file is checked; every problem is listed, none is skipped. A
// key given twice in one object is a problem too (JSON readers differ in
// which one they keep).
using ParsedProfile = Result<Profile, std::vector<ProfileError>>;
ParsedProfile parseProfile(std::string_view json);

// The profile as JSON text, settings in the schema's order: numbers for
// numeric settings, list entries by their plain names ("4-20mA", "none"),
// and a code no entry has as "code 12 (unknown)", which parseProfile refuses.
std::string writeProfile(const Profile& profile);

// The place of a setting in a profile: "module.baud", "channels.CH3.rate".
std::string pathOf(const protocol::schema::SettingValue& value);

// Text from a file as a message quotes it: in double quotes, control
// characters escaped (a NUL is \u0000), cut after a few dozen characters
// with the full length named.
std::string quoted(std::string_view text);

// Line and column (1-based, columns in characters) of a byte offset.
std::pair<int, int> lineAndColumn(std::string_view text, std::size_t offset);

// Each key given twice in one object of valid JSON text, by its place:
// "module.baud: given twice (lines 5 and 9)".
std::vector<ProfileError> duplicateKeys(std::string_view json);

} // namespace velt::profile
