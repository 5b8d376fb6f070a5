// Station addresses as typed, for every user of them.

#include "protocol/AddressRange.h"

#include <gtest/gtest.h>

namespace velt::protocol {
namespace {

TEST(AddressSpans, AsTyped)
{
    using Spans = std::vector<AddressSpan>;
    // The second argument is the highest address allowed, so 248-254 passes under 254 while 1-248
    // fails under 247. Spaces around numbers are dropped, and spans keep their typed order and
    // overlaps. 0, reversed spans, empty parts and trailing text are refused.
    EXPECT_EQ(parseAddressSpans("17", 247), (Spans{{17, 17}}));
    EXPECT_EQ(parseAddressSpans(" 1 - 247 ", 247), (Spans{{1, 247}}));
    EXPECT_EQ(parseAddressSpans("9,3-5,4", 247), (Spans{{9, 9}, {3, 5}, {4, 4}}));
    EXPECT_EQ(parseAddressSpans("248-254", 254), (Spans{{248, 254}}));
    for (const char* bad : {"", " ", "0", "0-5", "5-1", "1-248", "a-b", "1-", "-1", "1-2-3", "1,", ",1", "1,,2", "3x"})
        EXPECT_EQ(parseAddressSpans(bad, 247), std::nullopt) << bad;
    // addressesOf sorts the addresses and drops duplicates, so 4 appears once.
    EXPECT_EQ(addressesOf({{9, 9}, {3, 5}, {4, 4}}), (std::vector<int>{3, 4, 5, 9}));
}

} // namespace
} // namespace velt::protocol
