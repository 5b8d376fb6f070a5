#pragma once
// The overview's Chinese names of the settings it shows, by setting key:
// the table's row headers and the names in its messages.

#include <string>
#include <string_view>

namespace velt::overview {

// The key itself for a setting without a name here.
std::string rowLabel(std::string_view key);

} // namespace velt::overview
