#include "cli/SettingChoice.h"

#include <gtest/gtest.h>

namespace velt::cli {
namespace {

TEST(SettingChoice, KeysForGetAndSet)
{
    struct Case {
        const char* key;
        bool forWriting;
        bool accepted;
        const char* hint; // part of the message when refused
    };
    const Case cases[] = {
        {"input-type", true, true, ""},         {"upper-limit", false, true, ""},
        {"physical-value", false, true, ""},    {"temperature", false, true, ""},
        {"physical-value", true, false, "cannot be set"}, {"id", true, false, "cannot be set"},
        {"clock", false, false, "velt4630 clock get|sync"}, {"restart", true, false, "velt4630 restart"},
        {"colour", false, false, "unknown setting 'colour'; settings: "},
    };
    for (const auto& c : cases) {
        const auto chosen = settingFor(c.key, c.forWriting);
        EXPECT_EQ(chosen.has_value(), c.accepted) << c.key;
        if (!chosen) {
            EXPECT_EQ(chosen.error().code, ExitCode::Usage);
            EXPECT_NE(chosen.error().message.find(c.hint), std::string::npos) << chosen.error().message;
        }
    }
}

TEST(SettingChoice, ChannelsByScope)
{
    const auto& type = *protocol::schema::findSetting("input-type");
    const auto& baud = *protocol::schema::findSetting("baud");
    EXPECT_EQ(channelsFor(type, "", false)->size(), 8u);
    EXPECT_EQ(*channelsFor(type, "5", true), std::vector<int>{4});
    EXPECT_EQ(*channelsFor(baud, "", true), std::vector<int>{0});
    for (const auto& [setting, text, writing] : {std::tuple{&type, "", true}, std::tuple{&type, "0", false},
                                                 std::tuple{&baud, "1", false}}) {
        const auto chosen = channelsFor(*setting, text, writing);
        ASSERT_FALSE(chosen) << setting->key << " " << text;
        EXPECT_EQ(chosen.error().code, ExitCode::Usage);
    }
}

// One spelling in the table and the JSON: plain names, numbers as numbers,
// a code no list has named as such and never given a unit.
TEST(SettingChoice, ShownValues)
{
    const struct {
        const char* key;
        std::uint16_t word;
        const char* shown;
        bool number; // a JSON number
        const char* unit;
    } cases[] = {
        {"physical-value", 0xF800, "error", true, ""}, // the reading log's spelling; stays a string in JSON
        {"physical-value", 0xFF9C, "-10", true, ""},
        {"input-type", 0x42, "4-20mA", false, ""},
        {"input-type", 12, "code 12 (unknown)", false, ""},
        {"baud", 5, "9600", false, "bit/s"},
        {"baud", 12, "code 12 (unknown)", false, ""},
        {"rate", 0, "off", false, "samples/s"},
        {"rate", 9, "code 9 (unknown)", false, ""},
        {"parity", 2, "even", false, ""},
        {"record-interval", 40000, "40000", true, "s"},
        {"address", 0x0105, "5", true, ""}, // the low byte, as the window shows it
    };
    for (const auto& c : cases) {
        const auto& s = *protocol::schema::findSetting(c.key);
        EXPECT_EQ(shownValue(s, c.word), c.shown) << c.key;
        const Cell cell = valueCell(s, c.word);
        EXPECT_EQ(cell.text, c.shown);
        EXPECT_EQ(cell.number, c.number) << c.key;
        EXPECT_EQ(unitOf(s, c.word), c.unit) << c.key << " " << c.word;
    }
}

TEST(SettingChoice, ChannelsAreNamedInRuns)
{
    EXPECT_EQ(channelRuns({0, 1, 2, 3, 4, 5, 6, 7}), (std::vector<std::string>{"CH1-CH8"}));
    EXPECT_EQ(channelRuns({0, 2, 3, 7}), (std::vector<std::string>{"CH1", "CH3-CH4", "CH8"}));
    EXPECT_TRUE(channelRuns({}).empty());
}

TEST(SettingChoice, OnlyRatesTheWindowSendsAreWrittenToTheModule)
{
    const auto& baud = *protocol::schema::findSetting("baud");
    for (std::uint16_t code = 0; code <= 12; ++code) {
        // 不支持 (0, 1), 43000 and 56000 (8, 9, which the window's list turns into 9600), and no entry.
        const bool refused = code <= 1 || code == 8 || code == 9 || code == 12;
        EXPECT_EQ(unsendable(baud, code).has_value(), refused) << code;
    }
    // The rates the command offers are the ones the window's guard keeps.
    for (const auto& e : protocol::schema::findList(baud.list)->entries) EXPECT_EQ(e.offered, !unsendable(baud, e.code)) << e.code;
    EXPECT_FALSE(unsendable(*protocol::schema::findSetting("rate"), 0));
}

} // namespace
} // namespace velt::cli
