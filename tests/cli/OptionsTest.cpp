#include "cli/Options.h"

#include <gtest/gtest.h>

namespace velt::cli {
namespace {

TEST(Options, Channels)
{
    const std::vector<int> all{0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(parseChannels(""), all);
    EXPECT_EQ(parseChannels("all"), all);
    EXPECT_EQ(parseChannels("3"), std::vector<int>{2});
    EXPECT_EQ(parseChannels("CH8"), std::vector<int>{7});
    for (const char* bad : {"0", "9", "-1", "3x", "CH", "1,2", " 3"}) EXPECT_EQ(parseChannels(bad), std::nullopt) << bad;
}

TEST(Options, AddressRanges)
{
    EXPECT_EQ(parseAddressRange("1-247")->size(), 247u);
    EXPECT_EQ(parseAddressRange("17,1,5"), (std::vector<int>{1, 5, 17}));
    EXPECT_EQ(parseAddressRange("3-5,4,9"), (std::vector<int>{3, 4, 5, 9}));
    EXPECT_EQ(parseAddressRange("247"), std::vector<int>{247});
    EXPECT_EQ(parseAddressRange("248-254"), (std::vector<int>{248, 249, 250, 251, 252, 253, 254}));
    for (const char* bad : {"", "0-3", "1-255", "255", "5-3", "a", "1,", ",1", "1--3", "1-"})
        EXPECT_EQ(parseAddressRange(bad), std::nullopt) << bad;
}

} // namespace
} // namespace velt::cli
