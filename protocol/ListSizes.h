#pragma once
// How many entries each drop-down list of the main window has. Requests
// check selections against these and the reply decoder never selects an
// entry a list does not have.

#include <string_view>

namespace velt::lists {

inline constexpr int IN_Type = 17;
inline constexpr int bt = 12;
inline constexpr int UP_speed = 9;
inline constexpr int usart_stop = 3;
inline constexpr int usart_PS = 3;
inline constexpr int disp_Type = 2;
inline constexpr int CHx = 8;

// Entry count of the named list; 0 for a name that is not one of these.
constexpr int size(std::string_view control)
{
    if (control == "IN_Type") return IN_Type;
    if (control == "bt") return bt;
    if (control == "UP_speed") return UP_speed;
    if (control == "usart_stop") return usart_stop;
    if (control == "usart_PS") return usart_PS;
    if (control == "disp_Type") return disp_Type;
    if (control == "CHx") return CHx;
    return 0;
}

// True when index names an entry of the list.
constexpr bool has(std::string_view control, int index)
{
    return index >= 0 && index < size(control);
}

} // namespace velt::lists
