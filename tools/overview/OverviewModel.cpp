/*
 * Holds one cell for each module row and one for each channel row and channel. Each cell has the
 * module's last-read word, a wanted word, and a written word kept only when it was read back
 * differently. A cell's state is derived from these three words alone. Reads, edits, profile loads
 * and write checks update the words so that wanted stays only while it differs from the module
 * word or that word is unknown. Cells are found by a linear search on key and channel.
 */
#include "OverviewModel.h"

#include "profile/ApplyPlan.h"

#include <algorithm>
#include <utility>

namespace velt::overview {

CellState Cell::state() const
{
    // Mismatch is checked first, so a write read back differently shows as such even with no
    // wanted value. For example, written 5 and module 3 give Mismatch.
    if (written && module && *written != *module) return CellState::Mismatch;
    // A wanted value against an unknown module value counts as a change.
    if (wanted && (!module || *wanted != *module)) return CellState::Changed;
    return module ? CellState::Same : CellState::Unread;
}

std::string Cell::text() const
{
    if (wanted) return protocol::schema::formatValue(*setting, *wanted);
    if (module) {
        // The live value's error marker is compared as a signed 16-bit word, ahead of normal
        // formatting.
        if (setting->id == protocol::schema::SettingId::PhysicalValue
            && static_cast<std::int16_t>(*module) == protocol::schema::kPhysicalValueError)
            return "错误";
        return protocol::schema::formatValue(*setting, *module);
    }
    return {};
}

std::vector<const protocol::schema::Setting*> liveChannelSettings()
{
    return {&protocol::schema::setting(protocol::schema::SettingId::PhysicalValue)};
}

std::vector<const protocol::schema::Setting*> readOnlyModuleSettings()
{
    using protocol::schema::SettingId;
    return {&protocol::schema::setting(SettingId::RandomId), &protocol::schema::setting(SettingId::InternalTemperature)};
}

OverviewModel::OverviewModel()
{
    channelRows_ = protocol::schema::profileSettings(protocol::schema::Scope::Channel);
    for (const auto* s : liveChannelSettings()) channelRows_.push_back(s);
    moduleRows_ = protocol::schema::profileSettings(protocol::schema::Scope::Module);
    for (const auto* s : readOnlyModuleSettings()) moduleRows_.push_back(s);

    // Module cells come first, then each channel row's cells for every channel, which gives
    // changes() its order.
    for (const auto* s : moduleRows_) cells_.push_back(Cell{s, 0, {}, {}, {}});
    for (const auto* s : channelRows_) {
        for (int ch = 0; ch < protocol::schema::kChannels; ++ch) cells_.push_back(Cell{s, ch, {}, {}, {}});
    }
}

Cell* OverviewModel::cell(const std::string& key, int channel)
{
    // The const lookup is reused, and the cast only removes a const that this non-const object
    // never had.
    return const_cast<Cell*>(std::as_const(*this).cell(key, channel));
}

const Cell* OverviewModel::cell(const std::string& key, int channel) const
{
    const auto it = std::find_if(cells_.begin(), cells_.end(), [&](const Cell& c) {
        // A module setting matches any channel, so callers may pass any channel for it.
        return c.setting->key == key && (c.setting->scope == protocol::schema::Scope::Module || c.channel == channel);
    });
    return it == cells_.end() ? nullptr : &*it;
}

void OverviewModel::setModuleValues(const std::vector<SettingValue>& values)
{
    for (const SettingValue& v : values) {
        Cell* c = cell(v.key, v.channel);
        if (!c) continue;
        c->module = v.word;
        c->written.reset();
        // A wanted value that the module now holds is no longer an edit.
        if (c->wanted == c->module) c->wanted.reset();
    }
}

void OverviewModel::setUnreadable(const std::vector<SettingValue>& values)
{
    for (const SettingValue& v : values) {
        // Only the module word is cleared, so an edit on a cell that cannot be read stays a
        // change.
        if (Cell* c = cell(v.key, v.channel)) c->module.reset();
    }
}

std::variant<std::monostate, protocol::InvalidInput> OverviewModel::edit(const std::string& key, int channel,
                                                                std::string_view text)
{
    Cell* c = cell(key, channel);
    // Unknown or read-only cells are ignored and reported as accepted.
    if (!c || !c->editable()) return std::monostate{};
    const protocol::schema::ParsedWord parsed = protocol::schema::parseExact(*c->setting, text);
    if (const auto* invalid = std::get_if<protocol::InvalidInput>(&parsed)) return *invalid;
    const std::uint16_t word = std::get<std::uint16_t>(parsed);
    // A new edit drops any earlier Mismatch mark.
    c->written.reset();
    // Typing the value the module already holds clears the edit instead of storing it.
    if (c->module && *c->module == word) c->wanted.reset();
    else c->wanted = word;
    return std::monostate{};
}

void OverviewModel::revert()
{
    for (Cell& c : cells_) c.wanted.reset();
}

std::vector<SettingValue> OverviewModel::changes() const
{
    std::vector<SettingValue> out;
    for (const Cell& c : cells_) {
        if (c.state() == CellState::Changed) out.push_back({std::string(c.setting->key), c.channel, *c.wanted});
    }
    return out;
}

void OverviewModel::markWritten(const std::vector<SettingValue>& written, const std::vector<SettingValue>& readBack)
{
    for (const SettingValue& w : written) {
        Cell* c = cell(w.key, w.channel);
        if (!c) continue;
        const SettingValue* back = profile::findValue(readBack, w.key, w.channel);
        if (!back) {
            // Not verified: it stays a change until a read shows it took.
            c->module.reset();
            c->wanted = w.word;
            continue;
        }
        // The read-back becomes the module value, so an accepted write turns the cell Same.
        c->module = back->word;
        c->wanted.reset();
        // The written word is kept only when the read-back differs, which makes the cell Mismatch.
        if (back->word != w.word) c->written = w.word;
        else c->written.reset();
    }
}

int OverviewModel::loadProfile(const profile::Profile& profile)
{
    // Earlier edits are dropped first, so the count reflects the profile alone.
    revert();
    for (const SettingValue& v : profile.values) {
        Cell* c = cell(v.key, v.channel);
        // Keys unknown to the table and read-only settings in the profile are skipped.
        if (!c || !c->editable()) continue;
        c->written.reset();
        // Values equal to the module's own are not made wanted, so they are not counted.
        if (!c->module || *c->module != v.word) c->wanted = v.word;
    }
    return static_cast<int>(changes().size());
}

profile::Profile OverviewModel::shownProfile(bool withEdits) const
{
    profile::Profile out;
    for (const Cell& c : cells_) {
        if (!c.editable()) continue;
        // With withEdits false, only module values are used, and cells with no word are skipped.
        const auto word = c.wanted && withEdits ? c.wanted : c.module;
        if (word) out.values.push_back({std::string(c.setting->key), c.channel, *word});
    }
    return out;
}

} // namespace velt::overview
