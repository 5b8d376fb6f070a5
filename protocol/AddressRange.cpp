/*
 * Parses station addresses typed as single numbers and dash ranges joined by commas, each checked
 * against 1..highest. It can also flatten spans into a sorted list with no repeats. One bad piece
 * makes the whole text fail.
 */
#include "protocol/AddressRange.h"

#include "protocol/TextScan.h"

#include <charconv>
#include <set>

namespace velt::protocol {
namespace {

// The whole trimmed text must be an int: "3x" fails on the leftover, and "+3" fails because
// from_chars takes no plus sign.
std::optional<int> number(std::string_view text)
{
    text = trimmed(text);
    if (text.empty()) return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<std::vector<AddressSpan>> parseAddressSpans(std::string_view text, int highest)
{
    std::vector<AddressSpan> spans;
    std::string_view rest = text;
    // "3-5,9" yields {3,5} then {9,9}. An empty text fails at once, because number refuses an
    // empty piece.
    do {
        const auto comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const auto dash = piece.find('-');
        const auto first = number(piece.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : number(piece.substr(dash + 1));
        if (!first || !last || *first < 1 || *last > highest || *first > *last) return std::nullopt;
        spans.push_back({*first, *last});
        // "1," leaves an empty last piece, which is no address.
        if (comma != std::string_view::npos && rest.empty()) return std::nullopt;
    } while (!rest.empty());
    return spans;
}

std::vector<int> addressesOf(const std::vector<AddressSpan>& spans)
{
    // The set drops overlaps and sorts: spans {3,5} and {4,6} give 3, 4, 5, 6.
    std::set<int> all;
    for (const AddressSpan& s : spans)
        for (int a = s.from; a <= s.to; ++a) all.insert(a);
    return {all.begin(), all.end()};
}

} // namespace velt::protocol
