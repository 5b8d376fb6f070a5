#include "profile/Profile.h"

#include <gtest/gtest.h>

namespace velt::profile {
namespace {

std::vector<ProfileError> errorsOf(std::string_view json)
{
    auto parsed = parseProfile(json);
    if (auto* errors = std::get_if<std::vector<ProfileError>>(&parsed)) return *errors;
    return {};
}

Profile profileOf(std::string_view json)
{
    auto parsed = parseProfile(json);
    EXPECT_TRUE(std::holds_alternative<Profile>(parsed)) << (std::holds_alternative<Profile>(parsed) ? "" : std::get<1>(parsed).front().text());
    return std::holds_alternative<Profile>(parsed) ? std::get<Profile>(parsed) : Profile{};
}

TEST(Profile, ValuesInTheWindowsTermsBecomeTheWordsItsSetButtonsSend)
{
    const Profile p = profileOf(R"({"format": "velt4630-profile", "version": 1,
        "module": {"record-interval": 40000, "address": 254, "baud": "19200"},
        "channels": {"CH3": {"input-type": "4~20mA", "upper-limit": 25.6, "offset": -12.8, "rate": 860,
                             "error-output": "-204.8", "display": "物理量"}}})");
    const std::vector<SettingValue> expected{
        {"record-interval", 0, 40000}, {"address", 0, 254}, {"baud", 0, 6},
        {"input-type", 2, 0x42}, {"upper-limit", 2, 260}, {"offset", 2, 0xFF80}, {"rate", 2, 8},
        {"error-output", 2, static_cast<std::uint16_t>(-2048)}, {"display", 2, 1},
    };
    for (const auto& v : expected) {
        const auto it = std::find(p.values.begin(), p.values.end(), v);
        EXPECT_NE(it, p.values.end()) << v.key << " on channel " << v.channel << " should be " << v.word;
    }
    EXPECT_EQ(p.values.size(), expected.size());
}

TEST(Profile, EveryProblemIsNamedAndNothingIsKept)
{
    const auto errors = errorsOf(R"({"format": "velt4630-profile", "version": 1, "colour": "red",
        "module": {"baud": "43001", "id": 5},
        "channels": {"CH9": {}, "CH2": {"upper-limit": 5000, "input-typ": "K", "offset": true}}})");
    std::vector<std::string> where;
    for (const auto& e : errors) where.push_back(e.where);
    std::sort(where.begin(), where.end());
    EXPECT_EQ(where, (std::vector<std::string>{"channels.CH2.input-typ", "channels.CH2.offset", "channels.CH2.upper-limit",
                                               "channels.CH9", "colour", "module.baud", "module.id"}));
    for (const auto& e : errors) {
        if (e.where == "channels.CH2.upper-limit") {
            EXPECT_EQ(e.text(), "channels.CH2.upper-limit: \"5000\": 上限值应为-3276~3276之间的数字");
        } else if (e.where == "module.id") {
            EXPECT_EQ(e.message, "not a setting a profile holds here");
        } else if (e.where == "channels.CH2.input-typ") {
            EXPECT_EQ(e.message, "unknown setting");
        }
    }
}

TEST(Profile, BadJsonGivesLineAndColumn)
{
    struct Case {
        const char* json;
        int line, column;
    };
    const Case cases[] = {
        {"{\n  \"version\": 1,\n  \"module\": {\"baud\" \"9600\"}\n}", 3, 21},
        {"{\"a\": \"一二三\" ,, }", 1, 14},
        {"", 1, 1},
    };
    for (const auto& c : cases) {
        const auto errors = errorsOf(c.json);
        ASSERT_EQ(errors.size(), 1u) << c.json;
        EXPECT_EQ(errors[0].line, c.line) << c.json;
        EXPECT_EQ(errors[0].column, c.column) << c.json;
        EXPECT_EQ(errors[0].text().rfind("line " + std::to_string(c.line) + ", column ", 0), 0u);
    }
}

TEST(Profile, FormatAndVersionAreChecked)
{
    EXPECT_EQ(errorsOf(R"({"format": "other", "version": 1})").at(0).where, "format");
    EXPECT_EQ(errorsOf(R"({"format": "velt4630-profile", "version": 2})").at(0).message,
              "version 2 is newer than this program reads (1)");
    EXPECT_EQ(errorsOf(R"({"format": "velt4630-profile"})").at(0).where, "version");
    EXPECT_EQ(errorsOf(R"({"format": "velt4630-profile", "version": 0})").at(0).where, "version");
    EXPECT_EQ(errorsOf("[1]").at(0).message, "expected an object");
}

TEST(Profile, WrittenProfileReadsBackToTheSameValues)
{
    Profile p;
    p.values = {{"address", 0, 5}, {"parity", 0, 2}, {"record-interval", 0, 65535}, {"recording", 0, 1}};
    for (int ch = 0; ch < 8; ++ch) {
        p.values.push_back({"input-type", ch, static_cast<std::uint16_t>(0x10 + ch)});
        p.values.push_back({"lower-limit", ch, static_cast<std::uint16_t>(-2000)});
        p.values.push_back({"offset", ch, static_cast<std::uint16_t>(ch * 3 - 12)});
    }
    const std::string text = writeProfile(p);
    EXPECT_NE(text.find("\"input-type\": \"N\""), std::string::npos);
    EXPECT_NE(text.find("\"lower-limit\": -200"), std::string::npos);
    EXPECT_NE(text.find("\"recording\": \"记录开\""), std::string::npos);
    Profile back = profileOf(text);
    auto key = [](const SettingValue& v) { return std::tie(v.channel, v.key); };
    auto order = [&](const SettingValue& a, const SettingValue& b) { return key(a) < key(b); };
    std::sort(p.values.begin(), p.values.end(), order);
    std::sort(back.values.begin(), back.values.end(), order);
    EXPECT_EQ(back.values, p.values);
}

TEST(Profile, PathsNameModuleAndChannelSettings)
{
    EXPECT_EQ(pathOf({"baud", 0, 5}), "module.baud");
    EXPECT_EQ(pathOf({"rate", 2, 1}), "channels.CH3.rate");
}

} // namespace
} // namespace velt::profile
