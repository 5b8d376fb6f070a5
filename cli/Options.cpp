/*
 * Turns the texts of --timeout, --channel and address ranges into numbers, returning nullopt for
 * anything it does not accept without saying why. Timeouts are reckoned in thousandths of a
 * millisecond so that decimal fractions stay exact.
 */
#include "cli/Options.h"

#include "protocol/AddressRange.h"

#include <charconv>
#include <set>
#include <string_view>

namespace velt::cli {
namespace {

// Refuses text with anything after the digits; empty text fails through ec.
std::optional<int> number(std::string_view text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<Timeout> parseTimeout(const std::string& text)
{
    std::string_view t = text;
    // Stays 0 for a plain number, which is then taken as milliseconds.
    long long scale = 0; // thousandths of a millisecond per unit
    if (t.ends_with("ms")) {
        scale = 1'000;
        t.remove_suffix(2);
    } else if (t.ends_with("s")) {
        scale = 1'000'000;
        t.remove_suffix(1);
    }
    // Digits with at most three decimals of the unit, read exactly: no
    // rounding of "1.0005s" into a time nobody typed.
    const auto point = t.find('.');
    const std::string_view whole = t.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
    const auto digits = [](std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; };
    // At most nine whole digits keep the product within long long; "1." and a fraction on a plain
    // number are refused.
    if (whole.empty() || whole.size() > 9 || !digits(whole) || !digits(fraction) || fraction.size() > 3
        || (point != std::string_view::npos && fraction.empty()) || (scale == 0 && !fraction.empty()))
        return std::nullopt;
    long long thousandths = std::stoll(std::string(whole)) * (scale == 0 ? 1'000 : scale);
    // The fraction is padded to three digits: "1.5s" gives 1000000 + 500 * 1000000 / 1000 =
    // 1500000 thousandths, that is 1500 ms.
    if (!fraction.empty()) thousandths += std::stoll(std::string(fraction) + std::string(3 - fraction.size(), '0')) * scale / 1'000;
    // Refuses a time that falls short of a whole millisecond, e.g. "1.5ms" is 1500 thousandths and
    // is accepted, but "0.0005s" is not.
    if (thousandths % 1'000 != 0) return std::nullopt;
    return Timeout{thousandths / 1'000, scale == 0};
}

std::optional<std::vector<int>> parseChannels(const std::string& text)
{
    // Empty text or "all" give indices 0 to 7; "CH3", "ch3" or "3" give {2}.
    if (text.empty() || text == "all") return std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7};
    std::string_view t = text;
    if (t.size() > 2 && (t.substr(0, 2) == "CH" || t.substr(0, 2) == "ch")) t.remove_prefix(2);
    const auto n = number(t);
    if (!n || *n < 1 || *n > 8) return std::nullopt;
    return std::vector<int>{*n - 1};
}

std::optional<std::vector<int>> parseAddressRange(const std::string& text)
{
    // Addresses up to kHighestAddress pass, so 248 to 254 are accepted here; the parsed spans are
    // expanded to single addresses.
    const auto spans = protocol::parseAddressSpans(text, kHighestAddress);
    if (!spans) return std::nullopt;
    return protocol::addressesOf(*spans);
}

} // namespace velt::cli
