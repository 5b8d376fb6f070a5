#include "cli/Options.h"

#include <charconv>
#include <set>
#include <string_view>

namespace velt::cli {
namespace {

std::optional<int> number(std::string_view text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<std::vector<int>> parseChannels(const std::string& text)
{
    if (text.empty() || text == "all") return std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7};
    std::string_view t = text;
    if (t.size() > 2 && (t.substr(0, 2) == "CH" || t.substr(0, 2) == "ch")) t.remove_prefix(2);
    const auto n = number(t);
    if (!n || *n < 1 || *n > 8) return std::nullopt;
    return std::vector<int>{*n - 1};
}

std::optional<std::vector<int>> parseAddressRange(const std::string& text)
{
    std::set<int> addresses;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const auto dash = piece.find('-');
        const auto first = number(piece.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : number(piece.substr(dash + 1));
        if (!first || !last || *first < 1 || *last > kHighestAddress || *first > *last) return std::nullopt;
        for (int a = *first; a <= *last; ++a) addresses.insert(a);
        if (comma != std::string_view::npos && rest.empty()) return std::nullopt;
    }
    if (addresses.empty()) return std::nullopt;
    return std::vector<int>(addresses.begin(), addresses.end());
}

} // namespace velt::cli
