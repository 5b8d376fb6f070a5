// The module schema against the module's documented values, restated here
// by hand: request kind codes, list entries with their codes, registers.

#include "protocol/ChannelLabel.h"
#include "protocol/ModuleSchema.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

using namespace velt;
using namespace velt::protocol;
using namespace velt::protocol::schema;

namespace {

using Entries = std::vector<std::pair<std::string, int>>;

// Flattens a list's entries to (text, code) pairs so a whole list compares in one EXPECT_EQ. An
// unknown key records a failure and returns an empty vector, so the comparison that follows fails
// too instead of dereferencing null.
Entries entriesOf(const char* keyOrControl)
{
    Entries out;
    const List* list = findList(keyOrControl);
    if (!list) {
        ADD_FAILURE() << keyOrControl << " is not a list";
        return out;
    }
    for (const ListEntry& e : list->entries) out.emplace_back(std::string(e.text), e.code);
    return out;
}

// Turns a parse result into one string, either the register word in decimal or "invalid: " with
// the message, so the tables below hold both outcomes in one column. Passing exact selects
// parseExact over the window-style parseValue.
std::string parsed(const char* key, const char* text, bool exact = false)
{
    const Setting& s = *findSetting(key);
    const ParsedWord w = exact ? parseExact(s, text) : parseValue(s, text);
    if (const auto* invalid = std::get_if<InvalidInput>(&w)) return "invalid: " + invalid->message;
    return std::to_string(std::get<std::uint16_t>(w));
}

} // namespace

// The numbers have gaps: 1, 2 and 15 have no kind here, and AutoFindOwnsPort is the only negative
// one.
TEST(ModuleSchema, RequestKindsCarryTheirCodes)
{
    const std::pair<RequestKind, std::int32_t> kinds[] = {
        {RequestKind::AutoFindOwnsPort, -1}, {RequestKind::None, 0},          {RequestKind::PhysicalValue, 3},
        {RequestKind::UpperLimit, 4},        {RequestKind::LowerLimit, 5},    {RequestKind::FullScaleOffset, 6},
        {RequestKind::InputType, 7},         {RequestKind::RandomId, 8},      {RequestKind::RecordInterval, 9},
        {RequestKind::BaudRate, 10},         {RequestKind::AdProtocol1, 11},  {RequestKind::Clock, 12},
        {RequestKind::StationAddress, 13},   {RequestKind::ConversionRate, 14}, {RequestKind::DisplayType, 16},
        {RequestKind::RecordPosition, 17},   {RequestKind::InternalTemperature, 18},
        {RequestKind::DataPosition, 19},     {RequestKind::AdProtocol2, 20},  {RequestKind::AdVortan, 21},
        {RequestKind::StopBits, 50},         {RequestKind::Parity, 51},       {RequestKind::ErrorOutput, 52},
    };
    for (const auto& [kind, number] : kinds) EXPECT_EQ(code(kind), number);
}

// Entries keep the window's order. bt lists 不支持 at both 0 and 1, and Combt's codes are the rates
// themselves, while bt's codes are indexes.
TEST(ModuleSchema, ListsHoldTheWindowEntriesInOrderWithTheModuleCodes)
{
    const std::map<std::string, Entries> expected = {
        {"IN_Type", {{"K", 0x10}, {"J", 0x11}, {"R", 0x12}, {"S", 0x13}, {"T", 0x14}, {"E", 0x15}, {"B", 0x16},
                     {"N", 0x17}, {"0~100mV", 0x22}, {"+-100mV", 0x23}, {"0~1V", 0x26}, {"+-1V", 0x27},
                     {"0~2V", 0x28}, {"+-2V", 0x29}, {"0~20mA", 0x40}, {"+-20mA", 0x41}, {"4~20mA", 0x42}}},
        {"bt", {{"不支持", 0}, {"不支持", 1}, {"1200", 2}, {"2400", 3}, {"4800", 4}, {"9600", 5}, {"19200", 6},
                {"38400", 7}, {"43000", 8}, {"56000", 9}, {"57600", 10}, {"115200", 11}}},
        {"UP_speed", {{"关闭", 0}, {"8", 1}, {"16", 2}, {"32", 3}, {"64", 4}, {"128", 5}, {"250", 6}, {"475", 7},
                      {"860", 8}}},
        {"CHx", {{"CH1", 0}, {"CH2", 1}, {"CH3", 2}, {"CH4", 3}, {"CH5", 4}, {"CH6", 5}, {"CH7", 6}, {"CH8", 7}}},
        {"usart_stop", {{"1.0", 0}, {"1.5", 1}, {"2.0", 2}}},
        {"usart_PS", {{"NONE", 0}, {"ODD", 1}, {"EVEN", 2}}},
        {"disp_Type", {{"AD值", 0}, {"物理量", 1}}},
        {"Combt", {{"300", 300}, {"600", 600}, {"1200", 1200}, {"2400", 2400}, {"4800", 4800}, {"9600", 9600},
                   {"19200", 19200}, {"38400", 38400}, {"43000", 43000}, {"56000", 56000}, {"57600", 57600},
                   {"115200", 115200}}},
        {"StopBit", {{"1", 1}, {"2", 2}}},
        {"Parity", {{"None", 0}, {"Odd", 1}, {"Even", 2}}},
        {"record-mode", {{"记录AD值", 0}, {"记录物理量", 1}}},
        {"recording", {{"记录关", 0}, {"记录开", 1}}},
    };
    // Each list is fetched by its name, so the map's order does not matter.
    for (const auto& [name, entries] : expected) EXPECT_EQ(entriesOf(name.c_str()), entries) << name;
    // Together with the per-list checks, this count shows that no list is left out of the table.
    EXPECT_EQ(lists().size(), expected.size()) << "every list is tested";
    EXPECT_EQ(listSize("IN_Type"), 17);
    // ComboPort has no schema list, so its size is expected to be 0.
    EXPECT_EQ(listSize("ComboPort"), 0) << "filled at load, not a schema list";
    // bt's codes run from 0 to 11, so 12 is absent and 11 present.
    EXPECT_FALSE(listHas("bt", 12));
    EXPECT_TRUE(listHas("bt", 11));
}

TEST(ModuleSchema, SettingsSitAtTheirRegistersWithTheirReadKinds)
{
    struct Row {
        const char* key;
        std::uint16_t reg;
        bool perChannel;
        std::uint16_t registers;
        // A 0 here goes with kind 0 and an empty field: record-mode, recording and restart have no
        // read request.
        std::uint8_t readFunction;
        bool writable;
        std::int32_t kind;
        const char* field;
    };
    const Row rows[] = {
        {"input-type", 0x00DC, true, 1, 0x03, true, 7, "IN_Type"},
        {"upper-limit", 0x003C, true, 1, 0x03, true, 4, "Conversion_H"},
        {"lower-limit", 0x0050, true, 1, 0x03, true, 5, "Conversion_L"},
        {"offset", 0x02F8, true, 1, 0x03, true, 6, "Fullset"},
        {"error-output", 0x05DC, true, 1, 0x03, true, 52, "ERRoutdata"},
        {"rate", 0x0258, true, 1, 0x03, true, 14, "UP_speed"},
        {"display", 0x0118, true, 1, 0x03, true, 16, "disp_Type"},
        {"record-mode", 0x0140, true, 1, 0, true, 0, ""},
        {"address", 0x001E, false, 1, 0x03, true, 13, "fhGPRSaddr"},
        {"baud", 0x001F, false, 1, 0x03, true, 10, "bt"},
        {"stop-bits", 0x0022, false, 1, 0x03, true, 50, "usart_stop"},
        {"parity", 0x0023, false, 1, 0x03, true, 51, "usart_PS"},
        {"record-interval", 0x0130, false, 1, 0x03, true, 9, "baocuntime"},
        {"recording", 0x012F, false, 1, 0, true, 0, ""},
        {"restart", 0x0025, false, 1, 0, true, 0, ""},
        {"data-position", 0x0014, false, 3, 0x03, true, 19, "dateaddr"},
        {"clock", 0x00F0, false, 7, 0x03, true, 12, "readtime"},
        {"physical-value", 0x0028, true, 1, 0x03, false, 3, "Conversion_data"},
        {"ad-1", 0x0000, true, 1, 0x03, false, 11, "CH_data16Bit"},
        {"ad-2", 0x0000, true, 1, 0x04, false, 20, "CH_data16BitX2"},
        {"ad-vortan", 0x0190, true, 1, 0x03, false, 21, "CH_data16BitVORTAN"},
        {"temperature", 0x0020, false, 1, 0x03, false, 18, "device_Temp"},
        {"id", 0x0021, false, 1, 0x03, false, 8, "random_ID"},
        {"record-position", 0x0131, false, 2, 0x03, false, 17, "listnum"},
    };
    std::set<std::string> keys;
    for (const Setting& s : settings()) {
        // A repeated key makes the insert fail, and the message names the key.
        EXPECT_TRUE(keys.insert(std::string(s.key)).second) << s.key << " twice";
        // setting(id) must hand back this same object, so ids and table entries match one to one.
        EXPECT_EQ(&setting(s.id), &s) << s.key;
        EXPECT_FALSE(s.label.empty()) << s.key;
        EXPECT_FALSE(s.caption.empty()) << s.key;
    }
    // Keys are unique, so this count shows the rows cover every setting.
    EXPECT_EQ(keys.size(), std::size(rows)) << "every setting is tested";
    for (const Row& r : rows) {
        const Setting* s = findSetting(r.key);
        ASSERT_NE(s, nullptr) << r.key;
        EXPECT_EQ(s->reg, r.reg) << r.key;
        EXPECT_EQ(s->scope == Scope::Channel, r.perChannel) << r.key;
        EXPECT_EQ(s->registers, r.registers) << r.key;
        EXPECT_EQ(s->readFunction, r.readFunction) << r.key;
        EXPECT_EQ(s->writable, r.writable) << r.key;
        EXPECT_EQ(code(s->readKind), r.kind) << r.key;
        EXPECT_EQ(s->field, r.field) << r.key;
        // Several settings share kind 0, so only nonzero kinds are expected to map back to one
        // setting.
        if (r.kind != 0) {
            EXPECT_EQ(settingOfKind(r.kind), s) << r.key;
        }
    }
    // Channel settings take one register per channel from their base: 0x00DC + 4 = 0x00E0 for the
    // fifth channel.
    EXPECT_EQ(registerOf(*findSetting("input-type"), 4), 0x00E0) << "channel 5";
    EXPECT_EQ(registerOf(*findSetting("baud"), 4), 0x001F) << "module settings ignore the channel";
    EXPECT_EQ(kRestartConfirmValue, 0x55AA);
}

TEST(ModuleSchema, RegistersFindTheirSettingAndChannel)
{
    // Starting at -1 makes a call that leaves the offset alone fail the first offset check.
    int offset = -1;
    // 0x00DE is two past input-type's base 0x00DC, so the offset is the channel index 2.
    EXPECT_EQ(settingAt(0x00DE, false, offset), findSetting("input-type"));
    EXPECT_EQ(offset, 2);
    // clock spans 0x00F0 to 0x00F6 over its seven registers; 0x00F6 is the last, at offset 6.
    EXPECT_EQ(settingAt(0x00F6, false, offset), findSetting("clock"));
    EXPECT_EQ(offset, 6);
    // Both ad settings start at 0x0000; true selects ad-2, which reads with function 0x04, and
    // false selects ad-1.
    EXPECT_EQ(settingAt(0x0003, true, offset), findSetting("ad-2"));
    EXPECT_EQ(settingAt(0x0003, false, offset), findSetting("ad-1"));
    // 0x0024 falls between parity at 0x0023 and restart at 0x0025, so no setting owns it.
    EXPECT_EQ(settingAt(0x0024, false, offset), nullptr);
    // 0x0008 is one past ad-2's registers for CH1 to CH8.
    EXPECT_EQ(settingAt(0x0008, true, offset), nullptr);
}

TEST(ModuleSchema, ValuesParseInTheWindowsTermsAndFormatBack)
{
    struct Case {
        const char* key;
        const char* text;
        const char* word;      // decimal register word, or the message
        const char* formatted; // nullptr: the text itself
    };
    // The window rounds the limits to whole units before scaling by ten, so 25.6 becomes 26, word
    // 260, shown as "26". The offset keeps one decimal: 0.35 gives 3.5, rounded to 4 and shown as
    // "0.4". Negative values wrap: -200 is -2000 and 65536 - 2000 = 63536. The lower limit's
    // window range is -3276 to 3276, so 3277 is refused.
    const Case cases[] = {
        {"input-type", "K", "16", nullptr},
        {"input-type", " 4~20mA ", "66", "4~20mA"},
        {"input-type", "0~100mV", "34", nullptr},
        {"baud", "9600", "5", nullptr},
        {"rate", "关闭", "0", nullptr},
        {"display", "物理量", "1", nullptr},
        {"stop-bits", "1.5", "1", nullptr},
        {"parity", "EVEN", "2", nullptr},
        {"record-mode", "记录物理量", "1", nullptr},
        {"upper-limit", "100.2", "1000", "100"},
        {"upper-limit", "25.6", "260", "26"},
        {"lower-limit", "-200", "63536", nullptr},
        {"lower-limit", "3277", "invalid: 下限值应为-3276~3276之间的数字", nullptr},
        {"offset", "-12.8", "65408", nullptr},
        {"offset", "0.35", "4", "0.4"},
        {"error-output", "-204.8", "63488", nullptr},
        {"error-output", "x", "invalid: 错误输出值应为-3276.8~3276.7之间的数字", nullptr},
        {"address", "17", "17", nullptr},
        {"address", "1.5", "invalid: 设置的站地址应为1~254之间的整数", nullptr},
        {"address", "255", "invalid: 设置的站地址应为1~254之间的整数", nullptr},
        {"record-interval", "65535", "65535", nullptr},
        {"record-interval", "9.5", "10", "10"},
        {"record-interval", "65536", "invalid: 记录间隔应为1~65535之间的数字", nullptr},
        {"record-interval", "0", "invalid: 记录间隔应为1~65535之间的数字", nullptr},
    };
    for (const Case& c : cases) {
        // Surrounding spaces are trimmed, so " 4~20mA " parses to 66 (0x42) and formats back
        // without them.
        EXPECT_EQ(parsed(c.key, c.text), c.word) << c.key << " \"" << c.text << "\"";
        // A refused text has no word to format back.
        if (std::string(c.word).starts_with("invalid")) continue;
        const auto word = static_cast<std::uint16_t>(std::stoi(c.word));
        // A nullptr in the table means the text itself is expected back.
        std::string want = c.formatted ? c.formatted : c.text;
        EXPECT_EQ(formatValue(*findSetting(c.key), word), want) << c.key;
    }
    // 0x99 is 153, which has no entry in the list.
    EXPECT_EQ(formatValue(*findSetting("input-type"), 0x99), "153") << "a code outside the list shows as a number";
    EXPECT_EQ(formatValue(*findSetting("record-interval"), 40000), "40000");
    // 0xFF9C is -100 as a signed word, and temperature shows it in tenths as -10.
    EXPECT_EQ(formatValue(*findSetting("temperature"), 0xFF9C), "-10");
    // 0xEC78 is -5000 as a signed word, and ad-vortan shows it unscaled.
    EXPECT_EQ(formatValue(*findSetting("ad-vortan"), 0xEC78), "-5000");
}

// The plain spellings that the command, its JSON and the profiles use,
// beside the window's texts of the test above.
TEST(ModuleSchema, ListEntriesHavePlainNamesThatParseBackInEitherCase)
{
    using Names = std::vector<std::string>;
    // Plain names swap the window's ~ for - and the Chinese texts for English words. Lists are
    // keyed here by their key, while findList above also took names such as IN_Type.
    const std::map<std::string, Names> expected = {
        {"input-type", {"K", "J", "R", "S", "T", "E", "B", "N", "0-100mV", "+-100mV", "0-1V", "+-1V", "0-2V",
                        "+-2V", "0-20mA", "+-20mA", "4-20mA"}},
        {"baud", {"unsupported", "unsupported", "1200", "2400", "4800", "9600", "19200", "38400", "43000", "56000",
                  "57600", "115200"}},
        {"rate", {"off", "8", "16", "32", "64", "128", "250", "475", "860"}},
        {"channel", {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7", "CH8"}},
        {"stop-bits", {"1", "1.5", "2"}},
        {"parity", {"none", "odd", "even"}},
        {"display", {"ad", "physical"}},
        {"record-mode", {"ad", "physical"}},
        {"recording", {"off", "on"}},
        {"line-baud", {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "43000", "56000", "57600",
                       "115200"}},
        {"line-stop-bits", {"1", "2"}},
        {"line-parity", {"none", "odd", "even"}},
    };
    // expected.at throws for a list missing from the map, which fails the test until that list is
    // added.
    for (const List& list : lists()) {
        Names names;
        for (const ListEntry& e : list.entries) names.emplace_back(e.name);
        EXPECT_EQ(names, expected.at(std::string(list.key))) << list.key;
    }
    // Every entry of a setting's list reads back from its name, its name in
    // upper or lower case, and the window's text; and shows as its name.
    const auto cased = [](std::string text, int (*change)(int)) {
        // The cast through unsigned char keeps a byte above 127 from reaching toupper or tolower
        // as a negative value.
        for (char& c : text) c = static_cast<char>(change(static_cast<unsigned char>(c)));
        return text;
    };
    for (const Setting& s : settings()) {
        // Only list-coded settings have entry names to parse back.
        if (s.scaling != Scaling::ListCode) continue;
        for (const ListEntry& e : findList(s.list)->entries) {
            // Parsing the shared name gives code 0, so expecting 1 here would fail.
            if (e.text == "不支持" && e.code == 1) continue; // the same text and name as code 0
            const std::string code = std::to_string(e.code);
            const std::string name(e.name);
            // For rate code 0, "off", "OFF", the lower-case form and 关闭 must all give "0".
            for (const std::string& typed : {name, cased(name, ::toupper), cased(name, ::tolower), std::string(e.text)})
                EXPECT_EQ(parsed(std::string(s.key).c_str(), typed.c_str()), code) << s.key << " \"" << typed << "\"";
            EXPECT_EQ(plainValue(s, static_cast<std::uint16_t>(e.code)), name) << s.key;
        }
    }
    // A code missing from the list is shown as unknown rather than refused.
    EXPECT_EQ(plainValue(*findSetting("input-type"), 12), "code 12 (unknown)");
    // 1000 is shown as the whole number 100, as formatValue does. The offset word 0xFF80 is -128
    // and keeps its decimal, giving -12.8.
    EXPECT_EQ(plainValue(*findSetting("upper-limit"), 1000), "100") << "numbers as the window shows them";
    EXPECT_EQ(plainValue(*findSetting("offset"), 0xFF80), "-12.8");
    // rate is a list, so its plain value is a name even where the names are digits.
    EXPECT_TRUE(plainIsNumber(*findSetting("record-interval")));
    EXPECT_FALSE(plainIsNumber(*findSetting("rate")));
}

TEST(ModuleSchema, WhatEachSettingTakesIsSaidInEnglish)
{
    const struct {
        const char* key;
        const char* typed;
        const char* refusal;
    } cases[] = {
        {"input-type", "Q", "expected one of K, J, R, S, T, E, B, N, 0-100mV, +-100mV, 0-1V, +-1V, 0-2V, +-2V, "
                            "0-20mA, +-20mA, 4-20mA"},
        // The window never sends these rates; the command does not offer them.
        {"baud", "300", "expected one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200"},
        {"baud", "code 12 (unknown)", "a code that no entry of the list has (as read from a module); expected one of "
                                      "1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200"},
        {"rate", "7", "expected one of off, 8, 16, 32, 64, 128, 250, 475, 860"},
        {"upper-limit", "5000", "expected a number from -3276.8 to 3276.7 with at most one decimal"},
        {"upper-limit", "100.25", "finer than the module holds, and not rounded; expected a number from -3276.8 to "
                                  "3276.7 with at most one decimal"},
        {"offset", "x", "expected a number from -3276.8 to 3276.7 with at most one decimal"},
        {"address", "1.5", "expected a whole number from 1 to 254"},
        {"record-interval", "-1", "expected a whole number from 1 to 65535"},
    };
    // parseExact must refuse each text, and refusalOf must explain why by naming what the setting
    // accepts. "code 12 (unknown)", as shown for a module's unlisted code, gets its own lead-in,
    // and "100.25" is refused as too fine instead of being rounded.
    for (const auto& c : cases) {
        const Setting& s = *findSetting(c.key);
        EXPECT_TRUE(parsed(c.key, c.typed, true).starts_with("invalid")) << c.key << " " << c.typed;
        EXPECT_EQ(refusalOf(s, c.typed), c.refusal) << c.key;
    }

    const struct {
        const char* key;
        std::optional<TypedRange> range;
        std::optional<double> resolution;
    } ranges[] = {
        {"upper-limit", TypedRange{-3276.8, 3276.7, 0.1}, 0.1},
        {"offset", TypedRange{-3276.8, 3276.7, 0.1}, 0.1},
        {"address", TypedRange{1, 254, 1}, 1.0},
        {"physical-value", std::nullopt, 0.1}, // read only
        {"id", std::nullopt, 1.0},
        {"input-type", std::nullopt, std::nullopt},
    };
    // typedRange is empty for read-only and list settings. resolutionOf still gives the step for
    // read-only numbers such as physical-value and id, and nothing for lists.
    for (const auto& r : ranges) {
        const auto range = typedRange(*findSetting(r.key));
        ASSERT_EQ(range.has_value(), r.range.has_value()) << r.key;
        if (range) {
            EXPECT_EQ(range->min, r.range->min) << r.key;
            EXPECT_EQ(range->max, r.range->max) << r.key;
            EXPECT_EQ(range->resolution, r.range->resolution) << r.key;
        }
        EXPECT_EQ(resolutionOf(*findSetting(r.key)), r.resolution) << r.key;
    }
}

TEST(ModuleSchema, ExactValuesKeepWhatTheRegisterHolds)
{
    // Whatever a module holds reads back to the same word, at the ends of
    // the register too; the window's set buttons would round the limits.
    for (const char* key : {"upper-limit", "lower-limit", "offset", "error-output"}) {
        const Setting& s = *findSetting(key);
        for (const int word : {-32768, -1001, -1, 0, 1, 1001, 32767}) {
            // The cast turns -1 into 65535, the word the register holds; to_string(w) gives that
            // unsigned form.
            const auto w = static_cast<std::uint16_t>(word);
            EXPECT_EQ(parsed(key, formatValue(s, w).c_str(), true), std::to_string(w)) << key << " " << word;
        }
    }
    const struct {
        const char* key;
        const char* text;
        const char* exact;
        const char* window;
    } cases[] = {
        {"upper-limit", "100.1", "1001", "1000"},
        {"upper-limit", "100.10", "1001", "1000"},
        {"upper-limit", "100.15", "invalid: 上限值应为-3276.8~3276.7之间的数字，最多一位小数", "1000"},
        {"upper-limit", "3276.8", "invalid: 上限值应为-3276.8~3276.7之间的数字，最多一位小数",
         "invalid: 上限值应为-3276~3276之间的数字"},
        {"offset", "0.35", "invalid: 满量程偏移值应为-3276.8~3276.7之间的数字，最多一位小数", "4"},
        {"record-interval", "9.5", "invalid: 记录间隔应为1~65535之间的整数", "10"},
        {"address", "17", "17", "17"},
        {"rate", "860", "8", "8"},
    };
    // "100.10" is exact because the trailing zero adds no precision. "100.15" is refused exactly
    // but rounded by the window to 100, word 1000. 3276.8 is above both the exact maximum and the
    // window's whole-number range. record-interval refuses 9.5 exactly, while the window rounds it
    // to 10.
    for (const auto& c : cases) {
        EXPECT_EQ(parsed(c.key, c.text, true), c.exact) << c.key << " " << c.text;
        EXPECT_EQ(parsed(c.key, c.text), c.window) << c.key << " " << c.text;
    }
}

TEST(ModuleSchema, EachInputTypeReadsInItsUnit)
{
    const struct {
        std::int32_t code;
        const char* unit;
    } cases[] = {
        {0x10, "°C"}, {0x11, "°C"}, {0x12, "°C"}, {0x13, "°C"}, {0x14, "°C"}, {0x15, "°C"}, {0x16, "°C"},
        {0x17, "°C"}, {0x22, "mV"}, {0x23, "mV"}, {0x26, "V"},  {0x27, "V"},  {0x28, "V"},  {0x29, "V"},
        {0x40, "mA"}, {0x41, "mA"}, {0x42, "mA"}, {0x00, ""},   {0x18, ""},   {0x99, ""},   {-1, ""},
    };
    // The letter types 0x10 to 0x17 read in °C and the voltage and current codes in their own
    // units. 0x00, 0x18 just past the letter types, 0x99 and -1 get no unit.
    for (const auto& c : cases) EXPECT_EQ(unitOfInputType(c.code), c.unit) << std::hex << c.code;
}

TEST(ModuleSchema, APhysicalValueIsInDegreesOrInTheUsersUnit)
{
    const ChannelLabel pressure{"进口压力", "bar"};
    const struct {
        std::int32_t type;
        ChannelLabel label;
        const char* unit;
        const char* title;
    } cases[] = {
        {0x10, {}, "°C", "CH3 (°C)"},
        {0x10, pressure, "°C", "CH3 进口压力 (°C)"}, // the module measures degrees
        {0x42, {}, "", "CH3"},                     // scaled between the limits: never mA
        {0x42, pressure, "bar", "CH3 进口压力 (bar)"},
        {0x22, {"", "%"}, "%", "CH3 (%)"},
        {0x99, pressure, "", "CH3 进口压力"},
    };
    // Temperature types keep °C whatever unit the label names. 0x42 is scaled between the limits,
    // so it takes only the label's unit. An unknown type gets no unit even when the label has one.
    for (const auto& c : cases) {
        EXPECT_EQ(physicalUnit(c.type, c.label), c.unit) << std::hex << c.type;
        // channelTitle takes a zero-based index, so 2 is CH3. An empty name and an empty unit each
        // drop out of the title, parentheses included.
        EXPECT_EQ(channelTitle(2, c.label, physicalUnit(c.type, c.label)), c.title) << std::hex << c.type;
    }
}

TEST(ModuleSchema, AProfileIsPlainSettingValues)
{
    std::vector<std::string> channelKeys;
    // Neither profile list includes the read-only settings, restart, data-position or clock.
    for (const Setting* s : profileSettings(Scope::Channel)) channelKeys.emplace_back(s->key);
    EXPECT_EQ(channelKeys, (std::vector<std::string>{"input-type", "upper-limit", "lower-limit", "offset",
                                                     "error-output", "rate", "display", "record-mode"}));
    std::vector<std::string> moduleKeys;
    for (const Setting* s : profileSettings(Scope::Module)) moduleKeys.emplace_back(s->key);
    EXPECT_EQ(moduleKeys, (std::vector<std::string>{"address", "baud", "stop-bits", "parity", "record-interval",
                                                    "recording"}));

    // "The type of channel 5 is K."
    const Setting& type = *findSetting("input-type");
    // A SettingValue is a key, a zero-based channel and a register word; channel 4 is the fifth
    // channel, at register 0x00E0.
    const SettingValue k{"input-type", 4, std::get<std::uint16_t>(parseValue(type, "K"))};
    EXPECT_EQ(k, (SettingValue{"input-type", 4, 0x10}));
    EXPECT_EQ(registerOf(type, k.channel), 0x00E0);
}

// Each field takes one or two decimal digits, with spaces at the ends trimmed, and returns them as
// BCD, one digit per nibble: "24" gives 0x24. Signs, a third digit, an inner space and a decimal
// point are refused.
TEST(ModuleSchema, DateFieldsTakeOneOrTwoDigitsInRange)
{
    struct Case {
        int field;
        const char* text;
        int bcd; // -1: refused
    };
    // Fields 0 to 5 are year, month, day, hour, minute and second, matching the messages below.
    // Month and day start at 1, and the rest start at 0.
    const Case cases[] = {
        {0, "0", 0x00},  {0, "99", 0x99}, {0, "24", 0x24}, {0, " 7 ", 0x07}, {0, "100", -1}, {0, "ab", -1},
        {0, "", -1},     {0, "-1", -1},   {0, "+5", -1},   {0, "2 4", -1},   {1, "1", 0x01}, {1, "12", 0x12},
        {1, "0", -1},    {1, "13", -1},   {2, "31", 0x31}, {2, "32", -1},    {2, "0", -1},   {3, "23", 0x23},
        {3, "24", -1},   {4, "59", 0x59}, {4, "60", -1},   {5, "05", 0x05},  {5, "60", -1},  {5, "5.0", -1},
    };
    const std::string messages[] = {
        "年应为0~99之间的整数", "月应为1~12之间的整数", "日应为1~31之间的整数",
        "时应为0~23之间的整数", "分应为0~59之间的整数", "秒应为0~59之间的整数",
    };
    // There are six fields, so the indexes 0 to 5 below are in range.
    ASSERT_EQ(dateFields().size(), 6u);
    for (const Case& c : cases) {
        const DateField& field = dateFields()[static_cast<std::size_t>(c.field)];
        const auto got = parseDateField(field, c.text);
        if (c.bcd < 0) {
            // std::get throws if the text was accepted, which fails the test.
            EXPECT_EQ(std::get<InvalidInput>(got).message, messages[c.field]) << field.control << " \"" << c.text << "\"";
        } else {
            // The ASSERT stops the case before std::get reads the wrong alternative.
            ASSERT_TRUE(std::holds_alternative<std::uint8_t>(got)) << field.control << " \"" << c.text << "\"";
            EXPECT_EQ(std::get<std::uint8_t>(got), c.bcd) << field.control << " \"" << c.text << "\"";
        }
    }
}
