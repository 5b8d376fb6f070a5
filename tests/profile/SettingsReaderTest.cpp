/*
 * Drives SettingsReader, which turns ReadItems (a setting and its channels) into register read
 * requests, one at a time. next() gives a request, and the caller answers it with answered() or
 * refused() before asking again. A refused block of several registers is recorded in the shared
 * BlockMemory and then read register by register, both by this reader and by later readers given
 * the same memory. Results come from values(), unreadable() and refusedWith().
 */
#include "profile/ProfileReadItems.h"

#include <gtest/gtest.h>

#include <map>

namespace velt::profile {
namespace {

using protocol::schema::BlockMemory;
using protocol::schema::ReadItem;
using protocol::schema::ReadRequest;
using protocol::schema::SettingsReader;

// A module whose registers are their own addresses, refusing the listed
// block starts for reads of more than one register.
struct Module {
    // Block starts this module refuses whenever more than one register is asked for.
    std::set<std::uint16_t> refusesBlocksAt;
    std::vector<ReadRequest> sent;

    // Answers every request until next() returns none. Each register reads as its own address, so
    // each value shows which register it came from.
    void run(SettingsReader& reader)
    {
        while (const auto r = reader.next()) {
            sent.push_back(*r);
            if (r->count > 1 && refusesBlocksAt.count(r->start)) {
                reader.refused();
                continue;
            }
            std::vector<std::uint16_t> words;
            for (int i = 0; i < r->count; ++i) words.push_back(static_cast<std::uint16_t>(r->start + i));
            reader.answered(words);
        }
    }
};

// All eight channels are read unless others are given.
std::vector<ReadItem> items(std::initializer_list<const char*> keys, std::vector<int> channels = {0, 1, 2, 3, 4, 5, 6, 7})
{
    std::vector<ReadItem> out;
    for (const char* k : keys) out.push_back({protocol::schema::findSetting(k), channels});
    return out;
}

TEST(SettingsReader, EightChannelsOfASettingInOneRequest)
{
    BlockMemory memory;
    SettingsReader reader(items({"input-type", "baud"}), memory);
    Module module;
    module.run(reader);
    // Eight channels of input-type come in one function-0x03 block from 0x00DC, and baud, a module
    // setting, is a single register. Values follow the items, so channel 5 reads 0x00DC + 5 =
    // 0x00E1, and index 8 is baud.
    EXPECT_EQ(module.sent, (std::vector<ReadRequest>{{0x03, 0x00DC, 8}, {0x03, 0x001F, 1}}));
    ASSERT_EQ(reader.values().size(), 9u);
    EXPECT_EQ(reader.values()[5], (protocol::schema::SettingValue{"input-type", 5, 0x00E1}));
    EXPECT_EQ(reader.values()[8], (protocol::schema::SettingValue{"baud", 0, 0x001F}));
}

TEST(SettingsReader, ARefusedBlockIsReadRegisterByRegisterAndRememberedForTheSession)
{
    BlockMemory memory;
    Module module;
    module.refusesBlocksAt = {0x0259};
    SettingsReader first(items({"rate", "display"}, {1, 2, 3}), memory);
    module.run(first);
    // Each block holds only the asked channels, 1 to 3. The refused rate block at 0x0259 is
    // followed by single reads of its three registers, and display's block is unaffected.
    EXPECT_EQ(module.sent, (std::vector<ReadRequest>{{0x03, 0x0259, 3}, {0x03, 0x0259, 1}, {0x03, 0x025A, 1},
                                                      {0x03, 0x025B, 1}, {0x03, 0x0119, 3}}));
    EXPECT_EQ(first.values().size(), 6u);
    // The single reads succeeded, so nothing is unreadable.
    EXPECT_TRUE(first.unreadable().empty());

    module.sent.clear();
    SettingsReader again(items({"rate"}, {1, 2, 3}), memory);
    module.run(again);
    // The second reader shares the memory, so it starts with single reads at once: three requests,
    // no block.
    EXPECT_EQ(module.sent.front(), (ReadRequest{0x03, 0x0259, 1}));
    EXPECT_EQ(module.sent.size(), 3u);
}

TEST(SettingsReader, ASingleRegisterRefusedIsReportedUnreadable)
{
    BlockMemory memory;
    SettingsReader reader(items({"recording"}), memory);
    ASSERT_EQ(reader.next(), (ReadRequest{0x03, 0x012F, 1}));
    // A single register can't be split, so refusing it ends the read. recording is listed as
    // unreadable with word 0, and the refusal code is kept.
    reader.refused(0x02);
    EXPECT_EQ(reader.next(), std::nullopt);
    EXPECT_EQ(reader.unreadable(), (std::vector<protocol::schema::SettingValue>{{"recording", 0, 0}}));
    EXPECT_EQ(reader.refusedWith(), 0x02);
}

TEST(SettingsReader, ProfileItemsCoverEverySettingAProfileHolds)
{
    BlockMemory memory;
    SettingsReader reader(profileReadItems(), memory);
    Module module;
    module.run(reader);
    // One value per module setting plus eight per channel setting, and every request is either a
    // single register or an eight-channel block.
    std::size_t expected = protocol::schema::profileSettings(protocol::schema::Scope::Module).size() + 8 * protocol::schema::profileSettings(protocol::schema::Scope::Channel).size();
    EXPECT_EQ(reader.values().size(), expected);
    for (const auto& r : module.sent) EXPECT_TRUE(r.count == 1 || r.count == 8);
}

} // namespace
} // namespace velt::profile
