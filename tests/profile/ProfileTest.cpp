/*
 * Checks parseProfile, which reads a JSON profile into register words per setting and channel plus
 * per-channel labels, or else returns every problem found as a ProfileError. Each error has a path
 * and a message, and for bad JSON a line and column. Also checks writeProfile, which turns a
 * Profile back into JSON that parses to the same values. Numbers with a decimal are held as tenths
 * in 16-bit two's complement, and list settings as their codes. errorsOf and profileOf let each
 * test treat a parse as expected to fail or expected to pass.
 */
#include "profile/Profile.h"

#include <gtest/gtest.h>

#include <array>

namespace velt::profile {
namespace {

std::vector<ProfileError> errorsOf(std::string_view json)
{
    // A successful parse gives no errors, so a test that expects some fails on the count.
    auto parsed = parseProfile(json);
    if (!parsed) return parsed.error();
    return {};
}

Profile profileOf(std::string_view json)
{
    auto parsed = parseProfile(json);
    // A failed parse is recorded with its first error text, and an empty Profile is returned so
    // the test goes on to report its own mismatches.
    EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().front().text());
    return parsed ? *parsed : Profile{};
}

TEST(Profile, ValuesBecomeRegisterWordsAtTheRegistersResolution)
{
    // CH3 is channel 2. 25.6 becomes 256 tenths, and -12.8 becomes -128, stored as 0xFF80. A
    // number given as a string, "-204.8", is read the same way and gives -2048. List entries such
    // as "19200", 860 and "4~20mA" become their codes.
    const Profile p = profileOf(R"({"format": "velt4630-profile", "version": 1,
        "module": {"record-interval": 40000, "address": 254, "baud": "19200"},
        "channels": {"CH3": {"input-type": "4~20mA", "upper-limit": 25.6, "offset": -12.8, "rate": 860,
                             "error-output": "-204.8", "display": "物理量"}}})");
    const std::vector<SettingValue> expected{
        {"record-interval", 0, 40000}, {"address", 0, 254}, {"baud", 0, 6},
        {"input-type", 2, 0x42}, {"upper-limit", 2, 256}, {"offset", 2, 0xFF80}, {"rate", 2, 8},
        {"error-output", 2, static_cast<std::uint16_t>(-2048)}, {"display", 2, 1},
    };
    for (const auto& v : expected) {
        const auto it = std::find(p.values.begin(), p.values.end(), v);
        EXPECT_NE(it, p.values.end()) << v.key << " on channel " << v.channel << " should be " << v.word;
    }
    // The count catches any value produced beyond those expected.
    EXPECT_EQ(p.values.size(), expected.size());
}

TEST(Profile, EveryProblemIsNamedAndNothingIsKept)
{
    // One profile holding a dozen problems: every one must be reported, from an unknown top-level
    // key to an empty but unusable channel, and the parse returns only errors, no values.
    const auto errors = errorsOf(R"({"format": "velt4630-profile", "version": 1, "colour": "red",
        "module": {"baud": "43001", "id": 5, "record-interval": 0},
        "channels": {"CH9": {}, "CH2": {"upper-limit": 5000, "input-typ": "K", "offset": true, "lower-limit": 100.15,
                                        "tag": "a\u0007b", "unit": 5},
                     "CH3": {"unit": "much too long a unit"}}})");
    std::vector<std::string> where;
    for (const auto& e : errors) where.push_back(e.where);
    // Sorted, since the test checks which places are named, not their order.
    std::sort(where.begin(), where.end());
    EXPECT_EQ(where, (std::vector<std::string>{"channels.CH2.input-typ", "channels.CH2.lower-limit", "channels.CH2.offset",
                                               "channels.CH2.tag", "channels.CH2.unit", "channels.CH2.upper-limit",
                                               "channels.CH3.unit", "channels.CH9", "colour", "module.baud", "module.id",
                                               "module.record-interval"}));
    for (const auto& e : errors) {
        // text() is the path, a colon, then the message. The range is a 16-bit register in tenths:
        // -32768 to 32767 becomes -3276.8 to 3276.7.
        if (e.where == "channels.CH2.upper-limit") {
            EXPECT_EQ(e.text(), "channels.CH2.upper-limit: \"5000\": expected a number from -3276.8 to 3276.7 with at "
                                "most one decimal");
        } else if (e.where == "channels.CH2.lower-limit") {
            // Never rounded: 100.2 would be written where 100.15 was asked for.
            EXPECT_EQ(e.message, "\"100.15\": finer than the module holds, and not rounded; expected a number from "
                                 "-3276.8 to 3276.7 with at most one decimal");
        } else if (e.where == "channels.CH2.tag") {
            // The control character is shown escaped, not raw.
            EXPECT_EQ(e.message, "\"a\\u0007b\": holds a control character");
        } else if (e.where == "module.record-interval") {
            EXPECT_EQ(e.message, "\"0\": expected a whole number from 1 to 65535");
        } else if (e.where == "channels.CH3.unit") {
            EXPECT_EQ(e.message, "\"much too long a unit\": longer than 12 characters");
        } else if (e.where == "module.id") {
            // A key the module part doesn't hold and a misspelled channel key get different
            // messages.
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
        // The full text must begin with the position.
        EXPECT_EQ(errors[0].text().rfind("line " + std::to_string(c.line) + ", column ", 0), 0u);
    }
}

TEST(Profile, FormatAndVersionAreChecked)
{
    // format must be the profile's own name. version must be present and not 0, and a newer
    // version is refused with both numbers named. A top level that isn't an object is refused.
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
    // The values reach the ends of each range, so the round trip also tests the conversions back.
    p.values = {{"address", 0, 5}, {"parity", 0, 2}, {"record-interval", 0, 65535}, {"recording", 0, 1}};
    for (int ch = 0; ch < 8; ++ch) {
        if (ch != 1) p.values.push_back({"input-type", ch, static_cast<std::uint16_t>(0x10 + ch)});
        // -2000 tenths, which is written as -200.
        p.values.push_back({"lower-limit", ch, static_cast<std::uint16_t>(-2000)});
        // Offsets from -12 to 9 tenths; the negative ones wrap to large words.
        p.values.push_back({"offset", ch, static_cast<std::uint16_t>(ch * 3 - 12)});
        // Tenths as a module holds them, to the ends of the register.
        p.values.push_back({"upper-limit", ch, static_cast<std::uint16_t>(std::array{1001, -32768, 32767, -1}[ch % 4])});
    }
    p.labels[2] = {"进口压力", "bar"};
    // Channel 5 has an empty tag and a unit beyond ASCII, and both labels must survive the trip.
    p.labels[5] = {"", "m³/h"};
    // Channel 1 gets 0x42, which is written as "4-20mA".
    p.values.push_back({"input-type", 1, 0x42});
    p.values.push_back({"display", 3, 1});
    const std::string text = writeProfile(p);
    EXPECT_NE(text.find("\"input-type\": \"N\""), std::string::npos);
    EXPECT_NE(text.find("\"lower-limit\": -200"), std::string::npos);
    EXPECT_NE(text.find("\"upper-limit\": 100.1"), std::string::npos);
    EXPECT_NE(text.find("\"tag\": \"进口压力\""), std::string::npos);
    // List entries by their plain names.
    EXPECT_NE(text.find("\"recording\": \"on\""), std::string::npos);
    EXPECT_NE(text.find("\"parity\": \"even\""), std::string::npos);
    EXPECT_NE(text.find("\"input-type\": \"4-20mA\""), std::string::npos);
    EXPECT_NE(text.find("\"display\": \"physical\""), std::string::npos);
    Profile back = profileOf(text);
    // Both sides are sorted by channel, then key, since only the values must match, not the order
    // they are written in.
    auto key = [](const SettingValue& v) { return std::tie(v.channel, v.key); };
    auto order = [&](const SettingValue& a, const SettingValue& b) { return key(a) < key(b); };
    std::sort(p.values.begin(), p.values.end(), order);
    std::sort(back.values.begin(), back.values.end(), order);
    EXPECT_EQ(back.values, p.values);
    EXPECT_EQ(back.labels, p.labels);
}

TEST(Profile, PlainNamesAndTheWindowsTextsReadTheSame)
{
    // The window's texts and the plain names must give identical values: seven, three for the
    // module and four for the channel. stop-bits may be the string "1.0" or the number 1.
    const char* older = R"({"format": "velt4630-profile", "version": 1,
        "module": {"stop-bits": "1.0", "parity": "NONE", "recording": "记录关"},
        "channels": {"CH1": {"input-type": "4~20mA", "rate": "关闭", "display": "AD值", "record-mode": "记录物理量"}}})";
    const char* plain = R"({"format": "velt4630-profile", "version": 1,
        "module": {"stop-bits": 1, "parity": "none", "recording": "off"},
        "channels": {"CH1": {"input-type": "4-20mA", "rate": "off", "display": "ad", "record-mode": "physical"}}})";
    const Profile a = profileOf(older);
    EXPECT_EQ(a.values.size(), 7u);
    EXPECT_EQ(profileOf(plain).values, a.values);
}

TEST(Profile, ACodeNoListHasIsWrittenAsSuchAndRefusedOnReading)
{
    // A Profile is values, then labels. Codes with no list entry, baud 12 and input-type 0x99, are
    // written as "code N (unknown)" in decimal (153 for 0x99), so the file states them, but
    // reading it back refuses both.
    const std::string text = writeProfile({{{"baud", 0, 12}, {"input-type", 2, 0x99}}, {}});
    EXPECT_NE(text.find("\"baud\": \"code 12 (unknown)\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"input-type\": \"code 153 (unknown)\""), std::string::npos) << text;
    std::vector<std::string> texts;
    for (const auto& e : errorsOf(text)) texts.push_back(e.text());
    std::sort(texts.begin(), texts.end());
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[0].starts_with("channels.CH3.input-type: \"code 153 (unknown)\": a code that no entry")) << texts[0];
    // The refusal names every entry of the baud list.
    EXPECT_EQ(texts[1], "module.baud: \"code 12 (unknown)\": a code that no entry of the list has (as read "
                        "from a module); expected one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200");
}

TEST(Profile, KeysGivenTwiceAreNamedWithTheirLines)
{
    const auto errors = errorsOf("{\"format\": \"velt4630-profile\", \"version\": 1,\n"
                                 "\"module\": {\"baud\": \"9600\",\n"
                                 "  \"b\\u0061ud\": \"19200\"},\n" // the same key, escaped
                                 "\"channels\": {\"CH1\": {\"rate\": 8}, \"CH2\": {\"rate\": 8, \"rate\": 16}},\n"
                                 "\"version\": 1}");
    std::vector<std::string> texts;
    for (const auto& e : errors) texts.push_back(e.text());
    EXPECT_EQ(texts, (std::vector<std::string>{"module.baud: given twice (lines 2 and 3)",
                                               "channels.CH2.rate: given twice (lines 4 and 4)",
                                               "version: given twice (lines 1 and 5)"}));
}

TEST(Profile, OddValuesAreQuotedShortAndEscaped)
{
    const std::string huge(100000, 'x');
    const struct {
        std::string value;  // a JSON string's contents
        std::string quoted; // as the message shows it
    } cases[] = {
        {huge, "\"" + std::string(40, 'x') + "…\" (100000 bytes)"},
        {"a\\u0000b", "\"a\\u0000b\""},
        {"tab\\there", "\"tab\\u0009here\""},
        {"say \\\"hi\\\"", "\"say \\\"hi\\\"\""},
        {std::string(45, 'x').replace(0, 3, "一"), "\"一" + std::string(39, 'x') + "…\" (45 bytes)"},
    };
    for (const auto& c : cases) {
        // Each value goes in as a rate string and must give one error, whose message starts with
        // the quoted form and a colon. The whole text stays under 200 bytes even for 100000 x's.
        const auto errors = errorsOf(R"({"format": "velt4630-profile", "version": 1, "channels": {"CH1": {"rate": ")" + c.value + "\"}}}");
        ASSERT_EQ(errors.size(), 1u) << c.quoted;
        EXPECT_EQ(errors[0].message.substr(0, c.quoted.size() + 1), c.quoted + ":");
        EXPECT_LT(errors[0].text().size(), 200u);
    }
    // A key is cut and escaped the same way where it names the place.
    const auto key = errorsOf(R"({"format": "velt4630-profile", "version": 1, ")" + huge + "\\u0000\": 1}");
    ASSERT_EQ(key.size(), 1u);
    EXPECT_EQ(key[0].where, std::string(40, 'x') + "… (100001 bytes)");
}

TEST(Profile, AFileLargerThanAProfileCanBeIsNotParsed)
{
    // Valid JSON, padded: refused for its size alone.
    std::string text = R"({"format": "velt4630-profile", "version": 1})";
    EXPECT_TRUE(parseProfile(text).has_value());
    // Spaces after the opening brace keep the text valid JSON while adding kMaxProfileBytes bytes,
    // which pushes it over the limit.
    text.insert(1, kMaxProfileBytes, ' ');
    const auto errors = errorsOf(text);
    ASSERT_EQ(errors.size(), 1u);
    // Refused with one error under the (file) path, and nothing is parsed.
    EXPECT_EQ(errors[0].text(), "(file): larger than 1024 KiB, far more than a profile holds; not read");
}

TEST(Profile, PathsNameModuleAndChannelSettings)
{
    // A module setting on channel 0 is placed under the module, and a channel setting on channel 2
    // under CH3.
    EXPECT_EQ(pathOf({"baud", 0, 5}), "module.baud");
    EXPECT_EQ(pathOf({"rate", 2, 1}), "channels.CH3.rate");
}

} // namespace
} // namespace velt::profile
