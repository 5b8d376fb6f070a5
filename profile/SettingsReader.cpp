/*
 * Builds the profile's read list the same way: each module setting, then each channel setting,
 * every one paired with indexes 0 to 7.
 */
#include "profile/SettingsReader.h"

namespace velt::profile {

std::vector<ReadItem> profileReadItems()
{
    std::vector<ReadItem> items;
    for (auto scope : {schema::Scope::Module, schema::Scope::Channel}) {
        for (const schema::Setting* s : schema::profileSettings(scope)) items.push_back({s, {0, 1, 2, 3, 4, 5, 6, 7}});
    }
    return items;
}

} // namespace velt::profile
