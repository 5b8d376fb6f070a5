#include "CommandSet.h"

#include "protocol/FrameCodec.h"
#include "protocol/InputTypes.h"
#include "protocol/ListSizes.h"
#include "protocol/RegisterMap.h"
#include "protocol/TypedNumber.h"

#include <algorithm>
#include <optional>

namespace velt {
namespace {

constexpr std::uint8_t kRead = 0x03;
constexpr std::uint8_t kReadInput = 0x04;
constexpr std::uint8_t kWrite = 0x06;
constexpr std::uint8_t kWriteMany = 0x10;

constexpr bool kChannel = true;
constexpr bool kModule = false;

// Values that fit a 16-bit register after the button's scaling.
constexpr long long kSignedMin = -32768;
constexpr long long kSignedMax = 32767;

FieldUpdate blank(const char* control) { return FieldUpdate::setText(control, " "); }
FieldUpdate noSelection(const char* list) { return FieldUpdate::select(list, -1); }
FieldUpdate mavDashes() { return FieldUpdate::setText("MAV", "---"); }

// High and low byte of the 16-bit form of v (two's complement when negative).
std::string word(long long v) { return Hex2(v >> 8) + " " + Hex2(v); }

std::string rangeMessage(const std::string& label, const std::string& range, bool wholeOnly)
{
    return label + "应为" + range + (wholeOnly ? "之间的整数" : "之间的数字");
}

// The rounded value v times factor as a register word when v lies in [lo, hi].
Payload rangedWord(std::optional<long long> v, long long lo, long long hi, long long factor, const std::string& message)
{
    if (!v || *v < lo || *v > hi) return InvalidInput{message};
    return word(*v * factor);
}

PayloadBuilder fixed(long long v)
{
    return [v](const FormValues&, const LocalTime&) -> Payload { return word(v); };
}

PayloadBuilder registerCount(int n) { return fixed(n); }

PayloadBuilder selectedIndex(const char* list)
{
    return [list](const FormValues& form, const LocalTime&) -> Payload { return word(form.selection(list)); };
}

Payload inputTypeCode(const FormValues& form, const LocalTime&)
{
    int code = 0;
    ListIndex_to_type(form.selection("IN_Type"), code);
    return word(code);
}

Payload newStationAddress(const FormValues& form, const LocalTime&)
{
    return rangedWord(wholeValue(form.text("fhGPRSaddr")), 1, 254, 1, rangeMessage("设置的站地址", "1~254", true));
}

Payload recordInterval(const FormValues& form, const LocalTime&)
{
    return rangedWord(roundScaled(form.text("baocuntime")), 0, 65535, 1, rangeMessage("记录间隔", "0~65535", false));
}

// Limits: the typed number is rounded to a whole number, then sent in tenths.
PayloadBuilder wholeThenTenfold(const char* control, const char* label)
{
    return [control, label](const FormValues& form, const LocalTime&) {
        return rangedWord(roundScaled(form.text(control)), kSignedMin / 10, kSignedMax / 10, 10,
                          rangeMessage(label, "-3276~3276", false));
    };
}

// Offsets: the typed number is taken in tenths and rounded.
PayloadBuilder tenthsRounded(const char* control, const char* label)
{
    return [control, label](const FormValues& form, const LocalTime&) {
        return rangedWord(roundScaled(form.text(control), 1), kSignedMin, kSignedMax, 1,
                          rangeMessage(label, "-3276.8~3276.7", false));
    };
}

// Three registers, six bytes: the decimal digits typed go out as BCD.
Payload dataPosition(const FormValues& form, const LocalTime&)
{
    std::string text = "00 03 06";
    for (const char* field : {"date1", "date2", "date3", "date4", "date5", "date6"})
        text += " " + Hex2(hexDigitsByte(form.text(field)));
    return text;
}

// Seven registers: year, month, day, hour, minute, weekday, second.
Payload clockNow(const FormValues&, const LocalTime& now)
{
    std::string text = "00 07 0E";
    for (int part : {now.year % 100, now.month, now.day, now.hour, now.minute, now.weekday, now.second})
        text += " 00 " + Hex2(bcdByte(part));
    return text;
}

ButtonCommand read(const char* name, std::int32_t kind, std::vector<FieldUpdate> clears, std::uint8_t function,
                 std::uint16_t reg, bool perChannel, int registers = 1)
{
    return {name, kind, std::move(clears), "", function, reg, perChannel, registerCount(registers)};
}

ButtonCommand set(const char* name, const char* checkedList, std::uint16_t reg, bool perChannel, PayloadBuilder payload,
                std::uint8_t function = kWrite)
{
    return {name, 0, {}, checkedList, function, reg, perChannel, std::move(payload)};
}

std::vector<ButtonCommand> makeTable()
{
    using namespace reg;
    return {
        // Read buttons.
        read("Command20", 13, {blank("fhGPRSaddr")}, kRead, StationAddress, kModule),
        read("Command7", 10, {}, kRead, BaudRate, kModule),
        read("Command65", 50, {noSelection("usart_stop")}, kRead, StopBits, kModule),
        read("Command55", 51, {noSelection("usart_PS")}, kRead, Parity, kModule),
        read("Command29", 8, {blank("random_ID")}, kRead, RandomId, kModule),
        read("Command37", 18, {blank("device_Temp")}, kRead, InternalTemperature, kModule),
        read("Command62", 19, {blank("dateaddr")}, kRead, DataPosition, kModule),
        read("Command19", 9, {blank("baocuntime")}, kRead, RecordInterval, kModule),
        read("Command33", 12, {blank("readtime")}, kRead, reg::Clock, kModule, 7),
        read("Command36", 17, {blank("listnum")}, kRead, RecordPosition, kModule, 2),
        read("Command9", 3, {blank("Conversion_data")}, kRead, PhysicalValue, kChannel),
        read("Command10", 4, {blank("Conversion_H")}, kRead, UpperLimit, kChannel),
        read("Command12", 5, {blank("Conversion_L")}, kRead, LowerLimit, kChannel),
        read("Command2", 6, {blank("Fullset")}, kRead, FullScaleOffset, kChannel),
        read("Command28", 52, {blank("ERRoutdata")}, kRead, ErrorOutput, kChannel),
        read("Command30", 7, {}, kRead, InputType, kChannel),
        read("Command25", 14, {}, kRead, ConversionRate, kChannel),
        read("Command35", 16, {noSelection("disp_Type")}, kRead, DisplayType, kChannel),
        read("Command32", 11, {blank("CH_data16Bit"), mavDashes()}, kRead, AdProtocol1, kChannel),
        read("Command39", 20, {blank("CH_data16BitX2"), mavDashes()}, kReadInput, AdProtocol2, kChannel),
        read("Command40", 21, {blank("CH_data16BitVORTAN"), mavDashes()}, kRead, AdVortan, kChannel),
        // Set and action buttons.
        set("Command21", "", StationAddress, kModule, newStationAddress),
        set("Command6", "bt", BaudRate, kModule, selectedIndex("bt")),
        set("Command64", "usart_stop", StopBits, kModule, selectedIndex("usart_stop")),
        set("Command60", "usart_PS", Parity, kModule, selectedIndex("usart_PS")),
        set("Command38", "", Restart, kModule, fixed(kRestartConfirmValue)),
        set("Command17", "", Recording, kModule, fixed(1)),
        set("Command18", "", Recording, kModule, fixed(0)),
        set("Command22", "", RecordInterval, kModule, recordInterval),
        set("Command11", "", UpperLimit, kChannel, wholeThenTenfold("Conversion_H", "上限值")),
        set("Command13", "", LowerLimit, kChannel, wholeThenTenfold("Conversion_L", "下限值")),
        set("Command3", "", FullScaleOffset, kChannel, tenthsRounded("Fullset", "满量程偏移值")),
        set("Command27", "", ErrorOutput, kChannel, tenthsRounded("ERRoutdata", "错误输出值")),
        set("Command31", "IN_Type", InputType, kChannel, inputTypeCode),
        set("Command8", "UP_speed", ConversionRate, kChannel, selectedIndex("UP_speed")),
        set("Command34", "disp_Type", DisplayType, kChannel, selectedIndex("disp_Type")),
        set("Command14", "", RecordMode, kChannel, fixed(0)),
        set("Command15", "", RecordMode, kChannel, fixed(1)),
        set("Command63", "", DataPosition, kModule, dataPosition, kWriteMany),
        set("Command16", "", reg::Clock, kModule, clockNow, kWriteMany),
    };
}

} // namespace

const std::vector<ButtonCommand>& commandTable()
{
    static const std::vector<ButtonCommand> table = makeTable();
    return table;
}

const ButtonCommand* findCommand(std::string_view name)
{
    const auto& table = commandTable();
    const auto it = std::find_if(table.begin(), table.end(), [name](const ButtonCommand& c) { return c.name == name; });
    return it == table.end() ? nullptr : &*it;
}

BuildOutcome buildCommand(const ButtonCommand& command, const FormValues& form, const LocalTime& now)
{
    if (!command.checkedList.empty() && !lists::has(command.checkedList, form.selection(command.checkedList)))
        return NeedsSelection{};
    int channel = 0;
    if (command.perChannel) {
        channel = form.selection("CHx");
        if (!lists::has("CHx", channel)) return NeedsSelection{};
    }
    const auto station = wholeValue(form.text("Slaveaddr"));
    if (!station || *station < 0 || *station > 255) return InvalidInput{rangeMessage("站地址", "0~255", true)};

    Payload payload = command.payload(form, now);
    if (auto* invalid = std::get_if<InvalidInput>(&payload)) return *invalid;

    const int reg = command.reg + channel;
    return Request{command.kind, command.clears,
                   Hex2(*station) + " " + Hex2(command.function) + " " + word(reg) + " " + std::get<std::string>(payload)};
}

} // namespace velt
