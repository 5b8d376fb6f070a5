#include "ChannelUnits.h"

#include "protocol/ModuleSchema.h"

namespace velt {

// The unit follows the input type's own text: a range names its unit
// ("0~100mV", "+-1V", "4~20mA"); a thermocouple is named by its letter.
std::string unitOfInputType(int code)
{
    const auto* types = schema::findList("input-type");
    if (!types) return "";
    const auto entry = schema::entryOfCode(*types, code);
    if (!entry) return "";
    const std::string_view text = types->entries[static_cast<std::size_t>(*entry)].text;
    for (const char* unit : {"mV", "mA", "V"})
        if (text.ends_with(unit)) return unit;
    return "°C";
}

} // namespace velt
