#pragma once
// Station addresses as users type them: "17", "1-247", "3-5,9". One parser
// for the command's options, the batch's address pool and the scan window.

#include <optional>
#include <string_view>
#include <vector>

namespace velt::protocol {

struct AddressSpan {
    int from = 1;
    int to = 1;
    bool operator==(const AddressSpan&) const = default;
};

// The spans in the order typed (a single address is a span of one);
// nullopt when a piece is no number or span, or reaches outside 1..highest,
// or runs downwards. Spaces around the numbers are allowed.
std::optional<std::vector<AddressSpan>> parseAddressSpans(std::string_view text, int highest);

// Every address the spans cover, once, in ascending order.
std::vector<int> addressesOf(const std::vector<AddressSpan>& spans);

} // namespace velt::protocol
