/*
 * Turns a local time into the six date texts, so that minute 5 gives "5" and not "05".
 */
#include "LocalActions.h"

namespace velt::ui {

std::array<std::string, 6> dateFieldsOf(const LocalTime& now)
{
    return {std::to_string(now.year % 100), std::to_string(now.month), std::to_string(now.day),
            std::to_string(now.hour), std::to_string(now.minute), std::to_string(now.second)};
}

} // namespace velt::ui
