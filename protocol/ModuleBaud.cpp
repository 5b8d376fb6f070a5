/*
 * Finds bt positions by window text, to steer the module off rates it cannot run and to judge
 * which baud codes may be written.
 */
#include "ModuleBaud.h"

#include "protocol/ModuleSchema.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace velt::protocol {
namespace {

const schema::List& bt() { return *schema::findList("bt"); }

int btEntry(std::string_view text)
{
    const auto entries = bt().entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].text == text) return static_cast<int>(i);
    }
    return -1;
}

} // namespace

int guardModuleBaudIndex(int index)
{
    // These are looked up once, on the first call: 43000 and 56000 sit at positions 8 and 9 and
    // 9600 at 5, so guard(8) gives 5 and guard(10) gives 10.
    static const int k43000 = btEntry("43000");
    static const int k56000 = btEntry("56000");
    static const int k9600 = btEntry("9600");
    return (index == k43000 || index == k56000) ? k9600 : index;
}

bool isSettableModuleBaud(int code)
{
    const auto entry = schema::entryOfCode(bt(), code);
    if (!entry || guardModuleBaudIndex(*entry) != *entry) return false;
    const std::string_view text = bt().entries[static_cast<std::size_t>(*entry)].text;
    // Requiring digits only refuses codes 0 and 1, whose text names no rate.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

} // namespace velt::protocol
