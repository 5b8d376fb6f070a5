#include "LocalActions.h"

namespace velt {

int guardModuleBaudIndex(int index)
{
    constexpr int k43000 = 8;
    constexpr int k56000 = 9;
    constexpr int k9600 = 5;
    return (index == k43000 || index == k56000) ? k9600 : index;
}

std::array<std::string, 6> dateFieldsOf(const LocalTime& now)
{
    return {std::to_string(now.year % 100), std::to_string(now.month), std::to_string(now.day),
            std::to_string(now.hour), std::to_string(now.minute), std::to_string(now.second)};
}

} // namespace velt
