/*
 * Checks buildCommand, which takes a button's entry from the command table, the window's fields
 * through a FakeForm, and the local time. It gives one of three outcomes: a ButtonRequest with a
 * kind, the fields to clear and the request bytes as hex text; an InvalidInput naming the field
 * and its range; or NeedsSelection when a list or channel has no usable entry. Each frame reads
 * station, function code and register address, then a count, a value or a block of data. Every
 * table entry is pinned to bytes worked out by hand, and the table must hold exactly those
 * buttons.
 */
#include "protocol/CommandSet.h"

#include "support/FakeForm.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace velt;
using namespace velt::protocol;
using namespace velt::test;

namespace {

// Station 1, channel CH3 (register offset 2).
FakeForm windowAt(std::map<std::string, std::string> texts = {}, std::map<std::string, int> selections = {})
{
    // Every test starts at station 1 and channel index 2 (CH3). The given texts and selections
    // override these or add to them.
    FakeForm form;
    form.texts = {{"Slaveaddr", "1"}};
    form.selections = {{"CHx", 2}};
    for (auto& [k, v] : texts) form.texts[k] = v;
    for (auto& [k, v] : selections) form.selections[k] = v;
    return form;
}

// Fields run year, month, day, hour, minute, second, weekday, with Tuesday as 2.
const LocalTime kTuesday{2024, 3, 5, 14, 7, 9, 2};

BuildOutcome press(const char* button, const FakeForm& form, const LocalTime& now = kTuesday)
{
    const ButtonCommand* command = findCommand(button);
    // A name missing from the table is a test failure. Returning NeedsSelection lets the remaining
    // cases still run.
    if (!command) {
        ADD_FAILURE() << button << " is not in the command table";
        return NeedsSelection{};
    }
    return buildCommand(*command, form, now);
}

// Reduces an outcome to one string so that cases can compare it directly.
std::string textOf(const BuildOutcome& outcome)
{
    if (const auto* r = std::get_if<ButtonRequest>(&outcome)) return r->text;
    if (const auto* i = std::get_if<InvalidInput>(&outcome)) return "invalid: " + i->message;
    return "needs selection";
}

// The clears that read buttons use: a text set to one space, a list set to no entry, or dashes
// shown in MAV.
FieldUpdate blank(const char* c) { return FieldUpdate::setText(c, " "); }
FieldUpdate none(const char* c) { return FieldUpdate::select(c, -1); }
const FieldUpdate kDashes = FieldUpdate::setText("MAV", "---");

// Kind 0 marks a write; reads carry a nonzero kind and the fields they clear.
struct ButtonCase {
    const char* button;
    std::map<std::string, std::string> texts;
    std::map<std::string, int> selections;
    ButtonRequest expected;
};

// Expected texts worked out by hand from the register map: station 01, CH3.
const std::vector<ButtonCase> kEveryButton = {
    {"Command20", {}, {}, {13, {blank("fhGPRSaddr")}, "01 03 00 1E 00 01"}},
    {"Command7", {}, {}, {10, {}, "01 03 00 1F 00 01"}},
    {"Command65", {}, {}, {50, {none("usart_stop")}, "01 03 00 22 00 01"}},
    {"Command55", {}, {}, {51, {none("usart_PS")}, "01 03 00 23 00 01"}},
    {"Command29", {}, {}, {8, {blank("random_ID")}, "01 03 00 21 00 01"}},
    {"Command37", {}, {}, {18, {blank("device_Temp")}, "01 03 00 20 00 01"}},
    {"Command62", {}, {}, {19, {blank("dateaddr")}, "01 03 00 14 00 01"}},
    {"Command19", {}, {}, {9, {blank("baocuntime")}, "01 03 01 30 00 01"}},
    {"Command33", {}, {}, {12, {blank("readtime")}, "01 03 00 F0 00 07"}},
    {"Command36", {}, {}, {17, {blank("listnum")}, "01 03 01 31 00 02"}},
    {"Command9", {}, {}, {3, {blank("Conversion_data")}, "01 03 00 2A 00 01"}},
    {"Command10", {}, {}, {4, {blank("Conversion_H")}, "01 03 00 3E 00 01"}},
    {"Command12", {}, {}, {5, {blank("Conversion_L")}, "01 03 00 52 00 01"}},
    {"Command2", {}, {}, {6, {blank("Fullset")}, "01 03 02 FA 00 01"}},
    {"Command28", {}, {}, {52, {blank("ERRoutdata")}, "01 03 05 DE 00 01"}},
    {"Command30", {}, {}, {7, {}, "01 03 00 DE 00 01"}},
    {"Command25", {}, {}, {14, {}, "01 03 02 5A 00 01"}},
    {"Command35", {}, {}, {16, {none("disp_Type")}, "01 03 01 1A 00 01"}},
    {"Command32", {}, {}, {11, {blank("CH_data16Bit"), kDashes}, "01 03 00 02 00 01"}},
    {"Command39", {}, {}, {20, {blank("CH_data16BitX2"), kDashes}, "01 04 00 02 00 01"}},
    {"Command40", {}, {}, {21, {blank("CH_data16BitVORTAN"), kDashes}, "01 03 01 92 00 01"}},

    {"Command21", {{"fhGPRSaddr", "17"}}, {}, {0, {}, "01 06 00 1E 00 11"}},
    {"Command6", {}, {{"bt", 5}}, {0, {}, "01 06 00 1F 00 05"}},
    {"Command64", {}, {{"usart_stop", 2}}, {0, {}, "01 06 00 22 00 02"}},
    {"Command60", {}, {{"usart_PS", 1}}, {0, {}, "01 06 00 23 00 01"}},
    {"Command38", {}, {}, {0, {}, "01 06 00 25 55 AA"}},
    {"Command17", {}, {}, {0, {}, "01 06 01 2F 00 01"}},
    {"Command18", {}, {}, {0, {}, "01 06 01 2F 00 00"}},
    {"Command22", {{"baocuntime", "60"}}, {}, {0, {}, "01 06 01 30 00 3C"}},
    {"Command11", {{"Conversion_H", "25.6"}}, {}, {0, {}, "01 06 00 3E 01 04"}},   // 26 x 10
    {"Command13", {{"Conversion_L", "-200"}}, {}, {0, {}, "01 06 00 52 F8 30"}},   // -2000
    {"Command3", {{"Fullset", "1.5"}}, {}, {0, {}, "01 06 02 FA 00 0F"}},         // 15
    {"Command27", {{"ERRoutdata", "-204.8"}}, {}, {0, {}, "01 06 05 DE F8 00"}},  // -2048
    {"Command31", {}, {{"IN_Type", 16}}, {0, {}, "01 06 00 DE 00 42"}},
    {"Command8", {}, {{"UP_speed", 8}}, {0, {}, "01 06 02 5A 00 08"}},
    {"Command34", {}, {{"disp_Type", 1}}, {0, {}, "01 06 01 1A 00 01"}},
    {"Command14", {}, {}, {0, {}, "01 06 01 42 00 00"}},
    {"Command15", {}, {}, {0, {}, "01 06 01 42 00 01"}},
    {"Command63",
     {{"date1", "17"}, {"date2", "1"}, {"date3", "1"}, {"date4", "1"}, {"date5", "1"}, {"date6", "0"}},
     {},
     {0, {}, "01 10 00 14 00 03 06 17 01 01 01 01 00"}},
    {"Command16", {}, {}, {0, {}, "01 10 00 F0 00 07 0E 00 24 00 03 00 05 00 14 00 07 00 02 00 09"}},
};

} // namespace

TEST(CommandSet, EveryButtonBuildsItsKindClearsAndText)
{
    for (const auto& c : kEveryButton) {
        // The form holds only this case's inputs, on top of station 1 and CH3.
        const BuildOutcome outcome = press(c.button, windowAt(c.texts, c.selections));
        ASSERT_TRUE(std::holds_alternative<ButtonRequest>(outcome)) << c.button << ": " << textOf(outcome);
        const auto& request = std::get<ButtonRequest>(outcome);
        EXPECT_EQ(request.kind, c.expected.kind) << c.button;
        EXPECT_EQ(request.clears, c.expected.clears) << c.button;
        EXPECT_EQ(request.text, c.expected.text) << c.button;
    }
}

TEST(CommandSet, TheTableHoldsExactlyTheButtonsAboveOnce)
{
    std::multiset<std::string> inTable;
    // Multisets, so a button listed twice in the table fails just as a missing or extra one does.
    for (const auto& command : commandTable()) inTable.insert(command.name);
    std::multiset<std::string> tested;
    for (const auto& c : kEveryButton) tested.insert(c.button);
    EXPECT_EQ(inTable, tested);
    EXPECT_EQ(findCommand("Command23"), nullptr) << "CLR is local to the window";
    EXPECT_EQ(findCommand("Command1"), nullptr) << "auto-find is not a request button";
}

TEST(CommandSet, ExamplesOfAddressChannelAndValueBytes)
{
    struct Case {
        const char* button;
        std::map<std::string, std::string> texts;
        std::map<std::string, int> selections;
        const char* expected;
    };
    // Channel index 7 moves the CH3 register 0x02FA up to 0x02FF, and index 0 moves 0x2A down to
    // 0x28. The station accepts 0 to 255 after trimming spaces, and accepts 12.0 as a whole
    // number. Negative values go out in two's complement: -12.8 is -128, FF 80.
    const Case cases[] = {
        {"Command2", {}, {{"CHx", 7}}, "01 03 02 FF 00 01"},                     // CH8 offset register FF
        {"Command9", {}, {{"CHx", 0}}, "01 03 00 28 00 01"},                     // CH1
        {"Command3", {{"Fullset", "-12.8"}}, {}, "01 06 02 FA FF 80"},
        {"Command3", {{"Fullset", "12.7"}}, {}, "01 06 02 FA 00 7F"},
        {"Command20", {{"Slaveaddr", "255"}}, {}, "FF 03 00 1E 00 01"},
        {"Command20", {{"Slaveaddr", "0"}}, {}, "00 03 00 1E 00 01"},
        {"Command20", {{"Slaveaddr", " 7 "}}, {}, "07 03 00 1E 00 01"},
        {"Command20", {{"Slaveaddr", "12.0"}}, {}, "0C 03 00 1E 00 01"},
        // Limits round the typed number first, halves to even, then take tenths.
        {"Command11", {{"Conversion_H", "2.5"}}, {}, "01 06 00 3E 00 14"},      // 2 -> 20
        {"Command11", {{"Conversion_H", "3.5"}}, {}, "01 06 00 3E 00 28"},      // 4 -> 40
        {"Command13", {{"Conversion_L", "-2.5"}}, {}, "01 06 00 52 FF EC"},     // -2 -> -20
        {"Command11", {{"Conversion_H", "3276"}}, {}, "01 06 00 3E 7F F8"},
        {"Command13", {{"Conversion_L", "-3276"}}, {}, "01 06 00 52 80 08"},
        // Offsets take tenths first, then round halves to even.
        {"Command3", {{"Fullset", "0.25"}}, {}, "01 06 02 FA 00 02"},
        {"Command3", {{"Fullset", "0.35"}}, {}, "01 06 02 FA 00 04"},
        {"Command27", {{"ERRoutdata", "-0.05"}}, {}, "01 06 05 DE 00 00"},
        {"Command27", {{"ERRoutdata", "3276.7"}}, {}, "01 06 05 DE 7F FF"},
        {"Command27", {{"ERRoutdata", "-3276.8"}}, {}, "01 06 05 DE 80 00"},
        // Station address set and record interval at the ends of their ranges.
        {"Command21", {{"fhGPRSaddr", "1"}}, {}, "01 06 00 1E 00 01"},
        {"Command21", {{"fhGPRSaddr", "254"}}, {}, "01 06 00 1E 00 FE"},
        {"Command22", {{"baocuntime", "1"}}, {}, "01 06 01 30 00 01"},
        {"Command22", {{"baocuntime", "32768"}}, {}, "01 06 01 30 80 00"},
        {"Command22", {{"baocuntime", "65535"}}, {}, "01 06 01 30 FF FF"},
        // The data position sends each field's decimal digits as a BCD byte.
        {"Command63",
         {{"date1", " 24"}, {"date2", "05"}, {"date3", "31"}, {"date4", "0"}, {"date5", "59"}, {"date6", "9"}},
         {},
         "01 10 00 14 00 03 06 24 05 31 00 59 09"},
        {"Command31", {}, {{"IN_Type", 0}}, "01 06 00 DE 00 10"},
        {"Command6", {}, {{"bt", 0}}, "01 06 00 1F 00 00"},
    };
    // Limits round to whole units first: 2.5 gives 2 and then 20, and 3276 gives 32760, 0x7FF8.
    // Offsets take tenths first, so 0.25 gives 2.5 and then 2, 0.35 gives 4, and -0.05 ends at 0.
    // The interval is unsigned, 32768 being 0x8000. Date fields go out as BCD, so "05" becomes
    // 0x05 and " 24" becomes 0x24. List entries send their code, so IN_Type index 0 is 0x10.
    for (const auto& c : cases)
        EXPECT_EQ(textOf(press(c.button, windowAt(c.texts, c.selections))), c.expected) << c.button;
}

TEST(CommandSet, ClockSyncSendsTwoDigitYearAndSundayAsSeven)
{
    // Each of the seven fields is sent as a register with high byte 0, 14 bytes in all: year 2023
    // as 23, December as 12, and Sunday as 7, placed before the seconds.
    const LocalTime sunday{2023, 12, 31, 23, 59, 58, 7};
    EXPECT_EQ(textOf(press("Command16", windowAt(), sunday)),
              "01 10 00 F0 00 07 0E 00 23 00 12 00 31 00 23 00 59 00 07 00 58");
    const LocalTime newYear{2000, 1, 1, 0, 0, 0, 6};
    // Year 2000 goes out as 00.
    EXPECT_EQ(textOf(press("Command16", windowAt(), newYear)),
              "01 10 00 F0 00 07 0E 00 00 00 01 00 01 00 00 00 00 00 06 00 00");
}

TEST(CommandSet, ListBasedButtonsNeedASelectionFirst)
{
    const std::pair<const char*, const char*> buttons[] = {
        {"Command6", "bt"},       {"Command64", "usart_stop"}, {"Command60", "usart_PS"},
        {"Command31", "IN_Type"}, {"Command8", "UP_speed"},    {"Command34", "disp_Type"},
    };
    for (const auto& [button, list] : buttons) {
        EXPECT_EQ(press(button, windowAt({}, {{list, -1}})), BuildOutcome{NeedsSelection{}}) << button;
        // An invalid station "x" still gives NeedsSelection, because the list is checked first.
        EXPECT_EQ(press(button, windowAt({{"Slaveaddr", "x"}}, {{list, -1}})), BuildOutcome{NeedsSelection{}})
            << button << ": the list is checked before the address";
    }
    // Index 12 is past the end of the baud list and counts as no selection.
    EXPECT_EQ(press("Command6", windowAt({}, {{"bt", 12}})), BuildOutcome{NeedsSelection{}}) << "no such entry";
}

TEST(CommandSet, ChannelButtonsNeedAChannel)
{
    // Channel buttons with no channel selected need a selection even when their input is valid; a
    // module register read needs none.
    for (const char* button : {"Command9", "Command3", "Command14"})
        EXPECT_EQ(press(button, windowAt({{"Fullset", "1"}}, {{"CHx", -1}})), BuildOutcome{NeedsSelection{}}) << button;
    EXPECT_EQ(textOf(press("Command20", windowAt({}, {{"CHx", -1}}))), "01 03 00 1E 00 01") << "module registers need none";
}

TEST(CommandSet, UnusableValuesSendNothingAndNameTheFieldAndRange)
{
    struct Case {
        const char* button;
        const char* control;
        const char* text;
        const char* message;
    };
    // Each message names the field and its range; for example, the station address must be a whole
    // number from 0 to 255, and the new address one from 1 to 254.
    const char* station = "站地址应为0~255之间的整数";
    const char* newStation = "设置的站地址应为1~254之间的整数";
    const char* interval = "记录间隔应为1~65535之间的数字";
    const char* upper = "上限值应为-3276~3276之间的数字";
    const char* lower = "下限值应为-3276~3276之间的数字";
    const char* offset = "满量程偏移值应为-3276.8~3276.7之间的数字";
    const char* errorOut = "错误输出值应为-3276.8~3276.7之间的数字";
    // Upper limits are rounded before the range check, so 3276.6 becomes 3277 and fails. An offset
    // of -3276.86 is -32768.6 tenths, which rounds below -32768. Exponents, hex, inner spaces, a
    // second decimal point, empty text and a 20-digit number are all refused.
    const Case cases[] = {
        {"Command9", "Slaveaddr", "256", station},     {"Command9", "Slaveaddr", "-1", station},
        {"Command38", "Slaveaddr", "abc", station},    {"Command17", "Slaveaddr", "", station},
        {"Command20", "Slaveaddr", "1.5", station},    {"Command20", "Slaveaddr", "0x01", station},
        {"Command21", "fhGPRSaddr", "0", newStation},  {"Command21", "fhGPRSaddr", "255", newStation},
        {"Command21", "fhGPRSaddr", "1.5", newStation}, {"Command21", "fhGPRSaddr", "", newStation},
        {"Command22", "baocuntime", "65536", interval}, {"Command22", "baocuntime", "-1", interval},
        {"Command22", "baocuntime", "0", interval}, // the field's own range, 1~65535
        {"Command22", "baocuntime", "1 0", interval},
        {"Command11", "Conversion_H", "3277", upper},  {"Command11", "Conversion_H", "3276.6", upper},
        {"Command11", "Conversion_H", "", upper},      {"Command13", "Conversion_L", "-3277", lower},
        {"Command13", "Conversion_L", "abc", lower},   {"Command3", "Fullset", "3276.8", offset},
        {"Command3", "Fullset", "-3276.86", offset},   {"Command3", "Fullset", "12.7.1", offset},
        {"Command27", "ERRoutdata", "1e3", errorOut},  {"Command27", "ERRoutdata", "99999999999999999999", errorOut},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(press(c.button, windowAt({{c.control, c.text}})), BuildOutcome{InvalidInput{c.message}})
            << c.button << " " << c.control << "=\"" << c.text << "\"";
    }
}

TEST(CommandSet, DataPositionRefusesAFieldOutsideItsRangeAndNamesIt)
{
    // Starts from a valid date and spoils one field at a time. Each message names only that
    // field's range: year 0 to 99, month 1 to 12, day 1 to 31, hour 0 to 23, minute and second 0
    // to 59.
    const std::map<std::string, std::string> valid{{"date1", "17"}, {"date2", "1"}, {"date3", "1"},
                                                   {"date4", "1"},  {"date5", "1"}, {"date6", "0"}};
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"date1", "ab", "年应为0~99之间的整数"},  {"date1", "123", "年应为0~99之间的整数"},
        {"date2", "13", "月应为1~12之间的整数"},  {"date3", "", "日应为1~31之间的整数"},
        {"date4", "xy", "时应为0~23之间的整数"},  {"date5", "1x5", "分应为0~59之间的整数"},
        {"date6", "60", "秒应为0~59之间的整数"},
    };
    for (const auto& [field, text, message] : cases) {
        auto texts = valid;
        texts[field] = text;
        EXPECT_EQ(press("Command63", windowAt(texts)), BuildOutcome{InvalidInput{message}}) << field << "=" << text;
    }
}
