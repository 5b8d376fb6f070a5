/*
 * Checks the parsers for a channel, a list of station addresses and a timeout; each takes the text
 * as typed and gives std::nullopt for anything it refuses.
 */
#include "cli/Options.h"

#include <gtest/gtest.h>

namespace velt::cli {
namespace {

TEST(Options, Channels)
{
    const std::vector<int> all{0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(parseChannels(""), all);
    EXPECT_EQ(parseChannels("all"), all);
    // Channels are typed 1 to 8, with or without "CH", and come back 0 to 7, so "3" gives 2 and
    // "CH8" gives 7; empty text and "all" give all eight.
    EXPECT_EQ(parseChannels("3"), std::vector<int>{2});
    EXPECT_EQ(parseChannels("CH8"), std::vector<int>{7});
    // Only one channel is taken, and the text must be exact: a list, a leading space or a trailing
    // letter is refused.
    for (const char* bad : {"0", "9", "-1", "3x", "CH", "1,2", " 3"}) EXPECT_EQ(parseChannels(bad), std::nullopt) << bad;
}

TEST(Options, AddressRanges)
{
    EXPECT_EQ(parseAddressRange("1-247")->size(), 247u);
    // The result is sorted and each address appears once, so the 4 in "3-5,4,9" is not repeated.
    EXPECT_EQ(parseAddressRange("17,1,5"), (std::vector<int>{1, 5, 17}));
    EXPECT_EQ(parseAddressRange("3-5,4,9"), (std::vector<int>{3, 4, 5, 9}));
    EXPECT_EQ(parseAddressRange("247"), std::vector<int>{247});
    // Addresses 248 to 254 pass, while 0 and 255 are refused, alone or as a range bound.
    EXPECT_EQ(parseAddressRange("248-254"), (std::vector<int>{248, 249, 250, 251, 252, 253, 254}));
    for (const char* bad : {"", "0-3", "1-255", "255", "5-3", "a", "1,", ",1", "1--3", "1-"})
        EXPECT_EQ(parseAddressRange(bad), std::nullopt) << bad;
}

// Seconds with a unit, as other Modbus tools take them; a plain number stays milliseconds.
TEST(Options, TimeoutsWithAndWithoutAUnit)
{
    const struct {
        const char* text;
        long long ms;
        // plain is true only when no unit was typed; "0.001s" is 1 ms, while "1.0005s" is refused
        // because it is not a whole millisecond.
        bool plain;
    } good[] = {{"1000", 1000, true}, {"1", 1, true}, {"500ms", 500, false}, {"1s", 1000, false},
                {"1.5s", 1500, false}, {"0.25s", 250, false}, {"0.001s", 1, false}, {"60s", 60000, false}};
    for (const auto& g : good) {
        const auto t = parseTimeout(g.text);
        ASSERT_TRUE(t) << g.text;
        EXPECT_EQ(t->ms, g.ms) << g.text;
        EXPECT_EQ(t->plain, g.plain) << g.text;
    }
    // Not whole milliseconds, no number, other units, signs and exponents.
    for (const char* bad : {"", "s", "ms", "1.5", "1.5ms", "1.0005s", "1.s", ".5s", "-1", "+1", "1e3", "1 s", "1min", "1S", "0x10"})
        EXPECT_EQ(parseTimeout(bad), std::nullopt) << bad;
}

} // namespace
} // namespace velt::cli
