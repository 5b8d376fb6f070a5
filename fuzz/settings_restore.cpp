// Saved port and baud choices as whatever text the settings file holds:
// a restored index always names an entry of the list, or none for the port.

#include "ui/PortPanel.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const int count = data[0] % 101; // the lists hold 0 to 100 entries
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::optional<std::string> saved = (data[0] & 0x80) ? std::nullopt : std::optional<std::string>(text);
    const int port = velt::ui::restoredPortIndex(saved, count);
    if (port < -1 || port >= count) std::abort();
    const int baud = velt::ui::restoredBaudIndex(saved, count);
    if (baud < 0 || (count > 0 && baud >= count)) std::abort();
    // A port list entry read back names the same port.
    if (const auto n = velt::ui::portOfEntry(text); n && velt::ui::portOfEntry(velt::ui::portEntryText(*n)) != n) std::abort();
    return 0;
}
