#pragma once
// From the words of a command line to settings of the module schema: which
// setting a key names, which channels, and how values are shown.

#include "cli/ExitCode.h"
#include "cli/Table.h"
#include "protocol/ModuleSchema.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velt::cli {

// The setting a key names for get (anything readable) or set (a single
// writable register that is not an action); a Usage failure otherwise.
Result<const protocol::schema::Setting*, CommandFailure> settingFor(const std::string& key, bool forWriting);

// The channels (0-based) that --channel names for this setting. Module
// settings take no --channel; channel settings default to all when reading
// and need one when writing.
Result<std::vector<int>, CommandFailure> channelsFor(const protocol::schema::Setting& s, const std::string& channelText,
                                                    bool forWriting);

// Settings that get reads and set writes: single registers, no actions.
bool gettable(const protocol::schema::Setting& s);
bool settable(const protocol::schema::Setting& s);

// Why the window would never send this word for the setting (the module's
// rates 不支持, 43000 and 56000); nullopt for a word it sends.
std::optional<std::string> unsendable(const protocol::schema::Setting& s, std::uint16_t word);

// A register word as the command writes it everywhere: list entries by
// their plain names, a code no entry has as "code 12 (unknown)", and the
// physical value's error mark as "error", as the reading log writes it.
std::string shownValue(const protocol::schema::Setting& s, std::uint16_t word);
// The same as a table cell: a JSON number for numeric settings.
Cell valueCell(const protocol::schema::Setting& s, std::uint16_t word);
// The unit shown beside a value: none beside a code no entry has.
std::string unitOf(const protocol::schema::Setting& s, std::uint16_t word);

// "CH3", or "" for a module setting.
std::string channelLabel(const protocol::schema::Setting& s, int channel);
// Channels (0-based, ascending) in runs: {0..7, 9} gives "CH1-CH8", "CH10".
std::vector<std::string> channelRuns(const std::vector<int>& channels);

} // namespace velt::cli
