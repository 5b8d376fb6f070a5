/*
 * Holds the main window's button commands and turns a pressed button into a command text. Read
 * buttons take their read kind, function, register and register count from the schema setting. Set
 * buttons carry a payload builder that reads the form only when the button is pressed.
 * buildCommand checks the list selection, then the CHx channel, then the station address. It then
 * joins station, function, register and payload as hex bytes. The table is built once and shared
 * by commandTable and findCommand.
 */
#include "CommandSet.h"

#include "protocol/FrameCodec.h"
#include "protocol/ModuleSchema.h"
#include "protocol/TypedNumber.h"

#include <algorithm>

namespace velt::protocol {
namespace {

using schema::Setting;
using schema::SettingId;

constexpr std::uint8_t kWrite = 0x06;
constexpr std::uint8_t kWriteMany = 0x10;

FieldUpdate blank(const char* control) { return FieldUpdate::setText(control, " "); }
FieldUpdate noSelection(const char* list) { return FieldUpdate::select(list, -1); }
FieldUpdate mavDashes() { return FieldUpdate::setText("MAV", "---"); }

// High and low byte of the 16-bit form of v (two's complement when negative).
std::string word(long long v) { return Hex2(v >> 8) + " " + Hex2(v); }

// A parse failure is passed on unchanged; otherwise the parsed 16-bit word goes out as high byte
// then low byte.
Payload wordPayload(const schema::ParsedWord& parsed)
{
    if (const auto* invalid = std::get_if<InvalidInput>(&parsed)) return *invalid;
    return word(std::get<std::uint16_t>(parsed));
}

// The word is fixed when the table is built and ignores the form. Read buttons use it for the
// number of registers to read.
PayloadBuilder fixed(long long v)
{
    return [v](const FormValues&, const LocalTime&) -> Payload { return word(v); };
}

// A number typed into the setting's own text box.
PayloadBuilder typed(const Setting& s)
{
    // The Setting is captured by reference, so the schema's setting must outlive the table.
    return [&s](const FormValues& form, const LocalTime&) {
        return wordPayload(schema::parseValue(s, form.text(std::string(s.field))));
    };
}

// The code of the entry selected in the setting's list.
PayloadBuilder selectedCode(const Setting& s)
{
    // The index is used without a check here. buildCommand checks it beforehand through
    // checkedList, which set fills with this list's control name.
    return [&s](const FormValues& form, const LocalTime&) -> Payload {
        const schema::List& list = *schema::findList(s.list);
        const int index = form.selection(std::string(list.control));
        return word(list.entries[static_cast<std::size_t>(index)].code);
    };
}

// Three registers, six bytes: each date field as one BCD byte.
Payload dataPosition(const FormValues& form, const LocalTime&)
{
    // Register count 3 and byte count 6 lead, then one BCD byte per date field. The first field
    // that fails to parse stops the build.
    std::string text = "00 03 06";
    for (const schema::DateField& field : schema::dateFields()) {
        const auto byte = schema::parseDateField(field, form.text(std::string(field.control)));
        if (const auto* invalid = std::get_if<InvalidInput>(&byte)) return *invalid;
        text += " " + Hex2(std::get<std::uint8_t>(byte));
    }
    return text;
}

// Seven registers: year, month, day, hour, minute, weekday, second.
Payload clockNow(const FormValues&, const LocalTime& now)
{
    // Register count 7 and byte count 14 (0x0E) lead. Each part is then one register: a zero high
    // byte with bcdByte of the part as low byte. Only the year's last two digits are sent.
    std::string text = "00 07 0E";
    for (int part : {now.year % 100, now.month, now.day, now.hour, now.minute, now.weekday, now.second})
        text += " 00 " + Hex2(bcdByte(part));
    return text;
}

// A channel-scope setting marks the button per channel, so its register is offset by the CHx
// selection.
ButtonCommand read(const char* name, SettingId id, std::vector<FieldUpdate> clears = {})
{
    const Setting& s = schema::setting(id);
    return {name, code(s.readKind), std::move(clears), "", s.readFunction, s.reg, s.scope == schema::Scope::Channel,
            fixed(schema::registersRead(s))};
}

// Set buttons record no request kind. A list-coded setting whose list has a window control checks
// that control, so nothing is built until an entry is selected.
ButtonCommand set(const char* name, SettingId id, PayloadBuilder payload, std::uint8_t function = kWrite)
{
    const Setting& s = schema::setting(id);
    const std::string checked = s.scaling == schema::Scaling::ListCode && !schema::findList(s.list)->control.empty()
                                    ? std::string(schema::findList(s.list)->control)
                                    : std::string();
    return {name, code(RequestKind::None), {}, checked, function, s.reg, s.scope == schema::Scope::Channel,
            std::move(payload)};
}

ButtonCommand setTyped(const char* name, SettingId id) { return set(name, id, typed(schema::setting(id))); }
ButtonCommand setSelected(const char* name, SettingId id) { return set(name, id, selectedCode(schema::setting(id))); }

// Command17/18 and Command14/15 each share one setting and differ only by the fixed 1 or 0.
// DataPosition and Clock write several registers with 0x10.
std::vector<ButtonCommand> makeTable()
{
    using enum SettingId;
    return {
        // Read buttons.
        read("Command20", StationAddress, {blank("fhGPRSaddr")}),
        read("Command7", BaudRate),
        read("Command65", StopBits, {noSelection("usart_stop")}),
        read("Command55", Parity, {noSelection("usart_PS")}),
        read("Command29", RandomId, {blank("random_ID")}),
        read("Command37", InternalTemperature, {blank("device_Temp")}),
        read("Command62", DataPosition, {blank("dateaddr")}),
        read("Command19", RecordInterval, {blank("baocuntime")}),
        read("Command33", Clock, {blank("readtime")}),
        read("Command36", RecordPosition, {blank("listnum")}),
        read("Command9", PhysicalValue, {blank("Conversion_data")}),
        read("Command10", UpperLimit, {blank("Conversion_H")}),
        read("Command12", LowerLimit, {blank("Conversion_L")}),
        read("Command2", FullScaleOffset, {blank("Fullset")}),
        read("Command28", ErrorOutput, {blank("ERRoutdata")}),
        read("Command30", InputType),
        read("Command25", ConversionRate),
        read("Command35", DisplayType, {noSelection("disp_Type")}),
        read("Command32", AdProtocol1, {blank("CH_data16Bit"), mavDashes()}),
        read("Command39", AdProtocol2, {blank("CH_data16BitX2"), mavDashes()}),
        read("Command40", AdVortan, {blank("CH_data16BitVORTAN"), mavDashes()}),
        // Set and action buttons.
        setTyped("Command21", StationAddress),
        setSelected("Command6", BaudRate),
        setSelected("Command64", StopBits),
        setSelected("Command60", Parity),
        set("Command38", Restart, fixed(schema::kRestartConfirmValue)),
        set("Command17", Recording, fixed(1)),
        set("Command18", Recording, fixed(0)),
        setTyped("Command22", RecordInterval),
        setTyped("Command11", UpperLimit),
        setTyped("Command13", LowerLimit),
        setTyped("Command3", FullScaleOffset),
        setTyped("Command27", ErrorOutput),
        setSelected("Command31", InputType),
        setSelected("Command8", ConversionRate),
        setSelected("Command34", DisplayType),
        set("Command14", RecordMode, fixed(0)),
        set("Command15", RecordMode, fixed(1)),
        set("Command63", DataPosition, dataPosition, kWriteMany),
        set("Command16", Clock, clockNow, kWriteMany),
    };
}

} // namespace

const std::vector<ButtonCommand>& commandTable()
{
    // Built on the first call only. Later calls and findCommand see the same vector, so pointers
    // returned by findCommand stay valid.
    static const std::vector<ButtonCommand> table = makeTable();
    return table;
}

const ButtonCommand* findCommand(std::string_view name)
{
    const auto& table = commandTable();
    // Linear search by exact name; the first match is returned.
    const auto it = std::find_if(table.begin(), table.end(), [name](const ButtonCommand& c) { return c.name == name; });
    return it == table.end() ? nullptr : &*it;
}

BuildOutcome buildCommand(const ButtonCommand& command, const FormValues& form, const LocalTime& now)
{
    // A missing list or channel selection returns NeedsSelection before the station address is
    // even read.
    if (!command.checkedList.empty() && !schema::listHas(command.checkedList, form.selection(command.checkedList)))
        return NeedsSelection{};
    int channel = 0;
    if (command.perChannel) {
        channel = form.selection("CHx");
        if (!schema::listHas("CHx", channel)) return NeedsSelection{};
    }
    // The station must be a whole number from 0 to 255; anything else returns the range message.
    const auto station = wholeValue(form.text("Slaveaddr"));
    if (!station || *station < 0 || *station > 255) return InvalidInput{schema::rangeMessage("站地址", "0~255", true)};

    // The payload is built only after all checks pass, so the clock button reads the given time at
    // this point.
    Payload payload = command.payload(form, now);
    if (auto* invalid = std::get_if<InvalidInput>(&payload)) return *invalid;

    // The zero-based CHx index is added to the register. For example, station 1, function 3,
    // register 0x0012 and payload "00 01" give "01 03 00 12 00 01".
    const int reg = command.reg + channel;
    return ButtonRequest{command.kind, command.clears,
                   Hex2(*station) + " " + Hex2(command.function) + " " + word(reg) + " " + std::get<std::string>(payload)};
}

} // namespace velt::protocol
