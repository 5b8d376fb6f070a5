/*
 * Parses typed decimal text into a sign, a digit string and a count of integer digits, then scales
 * by a power of ten by moving that split point rather than by multiplying, so no binary fraction
 * is involved. roundScaled rounds the digits past the split half to even, exactScaled first
 * rejects any nonzero digit past the split and then calls roundScaled, and wholeValue is
 * exactScaled at zero. Magnitudes saturate at kTypedNumberLimit. Two small helpers build BCD
 * bytes, one from hex digits in text and one from an int.
 */
#include "TypedNumber.h"

#include "protocol/TextScan.h"

#include <algorithm>
#include <string>

namespace velt::protocol {
namespace {

struct Decimal {
    bool negative = false;
    std::string digits; // integer digits followed by decimal digits
    std::size_t intDigits = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A second point, any other character, or no digits at all ("", "+", ".") gives nullopt; ".5"
// gives digits "5" with intDigits 0.
std::optional<Decimal> parseDecimal(std::string_view text)
{
    text = trimmed(text, " \t");
    Decimal d;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        d.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    bool point = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
            // The digits seen before the point are the integer digits.
            d.intDigits = d.digits.size();
        } else if (isDigit(c)) {
            d.digits += c;
        } else {
            return std::nullopt;
        }
    }
    if (d.digits.empty()) return std::nullopt;
    if (!point) d.intDigits = d.digits.size();
    return d;
}

// Leading zeros are dropped first, so "0003" counts as one digit; more than 13 significant digits
// is at least 10^13, already past the 10^12 limit, so it returns the limit without accumulating
// anything that could overflow.
long long saturatedValue(std::string_view digits)
{
    const auto first = digits.find_first_not_of('0');
    if (first == std::string_view::npos) return 0;
    digits.remove_prefix(first);
    if (digits.size() > 13) return kTypedNumberLimit;
    long long v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    return std::min(v, kTypedNumberLimit);
}

} // namespace

std::optional<long long> roundScaled(std::string_view text, int tenPower)
{
    auto d = parseDecimal(text);
    if (!d) return std::nullopt;
    // Move the decimal point; pad with zeros when it moves past the digits.
    // Twenty extra zeros already pass the limit, so the shift stops there.
    const std::size_t shift = static_cast<std::size_t>(std::clamp(tenPower, 0, 20));
    // For "0.35" at 1 the digits are "035" and the split is 2, giving whole "03" = 3 and fraction
    // "5"; this is an exact tie and 3 is odd, so the result is 4. "0.25" stays at 2.
    const std::size_t split = d->intDigits + shift;
    // For "1.5" at 3 the digits "15" are padded to "1500", so the whole part is 1500 and the
    // fraction is empty.
    if (split > d->digits.size()) d->digits.append(split - d->digits.size(), '0');
    const std::string_view whole = std::string_view(d->digits).substr(0, split);
    const std::string_view fraction = std::string_view(d->digits).substr(split);

    long long magnitude = saturatedValue(whole);
    // Rounding is skipped at the limit, so it can never carry past it.
    if (!fraction.empty() && magnitude < kTypedNumberLimit) {
        const char first = fraction.front();
        const bool beyondHalf = fraction.find_first_not_of('0', 1) != std::string_view::npos;
        if (first > '5' || (first == '5' && (beyondHalf || magnitude % 2 == 1))) ++magnitude;
    }
    // The sign is applied after rounding the magnitude, so ties round symmetrically: "-2.5" gives
    // -2, and "-0" gives 0.
    return d->negative ? -magnitude : magnitude;
}

std::optional<long long> exactScaled(std::string_view text, int tenPower)
{
    const auto d = parseDecimal(text);
    if (!d) return std::nullopt;
    const std::size_t split = d->intDigits + static_cast<std::size_t>(std::clamp(tenPower, 0, 20));
    // "100.15" at 1 has digits "10015" and split 4, and the '5' after the split rejects it;
    // "100.10" passes because only zeros remain past the split.
    if (split < d->digits.size() && d->digits.find_first_not_of('0', split) != std::string::npos) return std::nullopt;
    return roundScaled(text, tenPower);
}

std::optional<long long> wholeValue(std::string_view text) { return exactScaled(text, 0); }

// Each digit shifts in as the low nibble and the mask keeps 8 bits, so only the last two digits
// count: "1 7" gives 0x17 and "123" gives 0x23.
std::uint8_t hexDigitsByte(std::string_view text)
{
    unsigned value = 0;
    for (char c : text) {
        if (c == ' ') continue;
        const int digit = hexDigitValue(c);
        if (digit < 0) break;
        value = ((value << 4) | static_cast<unsigned>(digit)) & 0xFFu;
    }
    return static_cast<std::uint8_t>(value);
}

std::uint8_t bcdByte(int n)
{
    // In C++ % can return a negative value, so 100 is added before a second %: -1 becomes 99
    // (0x99) and 123 becomes 23 (0x23).
    n = ((n % 100) + 100) % 100;
    return static_cast<std::uint8_t>((n / 10) * 16 + n % 10);
}

} // namespace velt::protocol
