#include "LocalActions.h"

#include "protocol/ModuleSchema.h"

namespace velt {

namespace {

int btEntry(std::string_view text)
{
    const auto entries = schema::findList("bt")->entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].text == text) return static_cast<int>(i);
    }
    return -1;
}

} // namespace

int guardModuleBaudIndex(int index)
{
    static const int k43000 = btEntry("43000");
    static const int k56000 = btEntry("56000");
    static const int k9600 = btEntry("9600");
    return (index == k43000 || index == k56000) ? k9600 : index;
}

std::array<std::string, 6> dateFieldsOf(const LocalTime& now)
{
    return {std::to_string(now.year % 100), std::to_string(now.month), std::to_string(now.day),
            std::to_string(now.hour), std::to_string(now.minute), std::to_string(now.second)};
}

} // namespace velt
