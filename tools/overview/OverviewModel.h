#pragma once
// The module overview's table as plain data: one column per channel, one
// row per channel setting plus the live value, and the module's settings
// below. Each cell knows what the module holds (as last read), what the
// user or a loaded profile wants there, and whether a write was read back
// differently. Values are register words over the module schema, shown and
// parsed in the window's terms with the window's ranges and messages.

#include "profile/Profile.h"
#include "protocol/ModuleSchema.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velt::overview {

using protocol::schema::SettingValue;

enum class CellState {
    Unread,   // nothing read yet (or the module refused it)
    Same,     // as read from the module
    Changed,  // differs from the module; written by 写入修改
    Mismatch, // written, but read back differently
};

struct Cell {
    const protocol::schema::Setting* setting = nullptr;
    int channel = 0; // 0 to 7; 0 for module settings
    std::optional<std::uint16_t> module; // as last read
    std::optional<std::uint16_t> wanted; // an edit or a loaded value that differs from the module
    std::optional<std::uint16_t> written; // for Mismatch: what was written

    bool editable() const { return setting->writable; }
    CellState state() const;
    // The window's text of the value shown: the wanted one, else the module's;
    // empty when there is neither.
    std::string text() const;
};

class OverviewModel {
public:
    OverviewModel();

    // Channel rows (the settings a profile holds per channel, then the live
    // physical value), and the module settings shown below the table.
    const std::vector<const protocol::schema::Setting*>& channelRows() const { return channelRows_; }
    const std::vector<const protocol::schema::Setting*>& moduleRows() const { return moduleRows_; }

    Cell* cell(const std::string& key, int channel);
    const Cell* cell(const std::string& key, int channel) const;
    const std::vector<Cell>& cells() const { return cells_; }

    // Values read from the module: each cell takes it, and a wanted value
    // equal to it is no longer a change.
    void setModuleValues(const std::vector<SettingValue>& values);
    // Cells the module refused to read: nothing known any more.
    void setUnreadable(const std::vector<SettingValue>& values);

    // The user typed or picked text for a cell. An InvalidInput is the
    // window's message for that field, and nothing changes.
    std::variant<std::monostate, protocol::InvalidInput> edit(const std::string& key, int channel, std::string_view text);
    // Forget every change.
    void revert();

    // Wanted values that differ from the module (or whose module value is
    // unknown), module settings first, in table order.
    std::vector<SettingValue> changes() const;
    // The values to verify after writing these: each cell remembers what was
    // written, takes what was read back, and is marked when they differ.
    // Cells that could not be read back keep the written value as wanted.
    void markWritten(const std::vector<SettingValue>& written, const std::vector<SettingValue>& readBack);

    // Loads a profile as wanted values; returns how many cells now differ
    // from the module.
    int loadProfile(const profile::Profile& profile);
    // What the table shows (wanted over read values) as a profile, or the
    // module's values alone; cells with nothing known are left out.
    profile::Profile shownProfile(bool withEdits = true) const;

private:
    std::vector<const protocol::schema::Setting*> channelRows_;
    std::vector<const protocol::schema::Setting*> moduleRows_;
    std::vector<Cell> cells_;
};

// The rows as profile keys read by 全部读取, besides the profile's own settings.
std::vector<const protocol::schema::Setting*> liveChannelSettings();
std::vector<const protocol::schema::Setting*> readOnlyModuleSettings();

} // namespace velt::overview
