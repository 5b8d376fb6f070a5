#pragma once
// Small scanners shared by the parsers of typed and received text.

#include <string_view>

namespace velt::protocol {

// The value of a hex digit (either case), or -1 for any other character.
constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text without the given characters at either end.
constexpr std::string_view trimmed(std::string_view s, std::string_view blanks = " ")
{
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

} // namespace velt::protocol
