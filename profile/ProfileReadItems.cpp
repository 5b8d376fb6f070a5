/*
 * Lists every module-scope setting, then every channel-scope one, from the schema's profile
 * settings, each paired with indexes 0 to 7 so all channels are read.
 */
#include "profile/ProfileReadItems.h"

namespace velt::profile {

std::vector<protocol::schema::ReadItem> profileReadItems()
{
    std::vector<protocol::schema::ReadItem> items;
    for (auto scope : {protocol::schema::Scope::Module, protocol::schema::Scope::Channel}) {
        for (const protocol::schema::Setting* s : protocol::schema::profileSettings(scope)) items.push_back({s, {0, 1, 2, 3, 4, 5, 6, 7}});
    }
    return items;
}

} // namespace velt::profile
