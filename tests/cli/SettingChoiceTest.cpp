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
        EXPECT_EQ(std::holds_alternative<const schema::Setting*>(chosen), c.accepted) << c.key;
        if (const auto* f = std::get_if<Failure>(&chosen)) {
            EXPECT_EQ(f->code, ExitCode::Usage);
            EXPECT_NE(f->message.find(c.hint), std::string::npos) << f->message;
        }
    }
}

TEST(SettingChoice, ChannelsByScope)
{
    const auto& type = *schema::findSetting("input-type");
    const auto& baud = *schema::findSetting("baud");
    EXPECT_EQ(std::get<std::vector<int>>(channelsFor(type, "", false)).size(), 8u);
    EXPECT_EQ(std::get<std::vector<int>>(channelsFor(type, "5", true)), std::vector<int>{4});
    EXPECT_EQ(std::get<std::vector<int>>(channelsFor(baud, "", true)), std::vector<int>{0});
    for (const auto& [setting, text, writing] : {std::tuple{&type, "", true}, std::tuple{&type, "0", false},
                                                 std::tuple{&baud, "1", false}}) {
        const auto chosen = channelsFor(*setting, text, writing);
        ASSERT_TRUE(std::holds_alternative<Failure>(chosen)) << setting->key << " " << text;
        EXPECT_EQ(std::get<Failure>(chosen).code, ExitCode::Usage);
    }
}

TEST(SettingChoice, ShownValues)
{
    const auto& physical = *schema::findSetting("physical-value");
    EXPECT_EQ(shownValue(physical, 0xF800), "错误");
    EXPECT_EQ(shownValue(physical, 0xFF9C), "-10");
    EXPECT_EQ(shownValue(*schema::findSetting("address"), 0x0105), "5"); // the low byte, as the window shows it
}

TEST(SettingChoice, OnlyRatesTheWindowSendsAreWrittenToTheModule)
{
    const auto& baud = *schema::findSetting("baud");
    for (std::uint16_t code = 0; code <= 12; ++code) {
        // 不支持 (0, 1), 43000 and 56000 (8, 9, which the window's list turns into 9600), and no entry.
        const bool refused = code <= 1 || code == 8 || code == 9 || code == 12;
        EXPECT_EQ(unsendable(baud, code).has_value(), refused) << code;
    }
    EXPECT_FALSE(unsendable(*schema::findSetting("rate"), 0));
}

} // namespace
} // namespace velt::cli
