// A profile as whatever bytes a file holds: it parses or is refused with
// its problems listed, and what parses is written back and read again as
// the same settings and labels.

#include "profile/Profile.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = velt::profile::parseProfile(text);
    if (!parsed) {
        if (parsed.error().empty()) std::abort(); // refused without a reason
        for (const auto& e : parsed.error()) (void)e.text();
        return 0;
    }
    const auto& profile = *parsed;
    const auto back = velt::profile::parseProfile(velt::profile::writeProfile(profile));
    if (!back || back->values != profile.values || back->labels != profile.labels) std::abort();
    return 0;
}
