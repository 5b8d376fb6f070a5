/*
 * Holds the module's register map as constant tables, with the lookups and conversions built on
 * them. The tables are the drop-down lists of window text, code and plain name, plus one Setting
 * row per register value. Every lookup scans its table in order, so the first matching row or
 * entry wins. parseValue and parseExact turn operator or command text into one 16-bit word checked
 * against a row's range or list. formatValue and plainValue turn a read word back into text, and
 * expectedValues and refusalOf explain a rejected text.
 */
#include "ModuleSchema.h"

#include "protocol/DisplayText.h"
#include "protocol/TextScan.h"
#include "protocol/TypedNumber.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace velt::protocol::schema {
namespace {

// Modbus function 03 reads holding registers and 04 reads input registers. settingAt uses this
// field to keep the two address spaces apart, and a row with read function 0 falls in the holding
// space.
constexpr std::uint8_t kRead = 0x03;
constexpr std::uint8_t kReadInput = 0x04;

// Window text, module code, plain name.
constexpr ListEntry kInputTypes[] = {
    {"K", 0x10, "K"}, {"J", 0x11, "J"}, {"R", 0x12, "R"}, {"S", 0x13, "S"}, {"T", 0x14, "T"}, {"E", 0x15, "E"},
    {"B", 0x16, "B"}, {"N", 0x17, "N"}, {"0~100mV", 0x22, "0-100mV"}, {"+-100mV", 0x23, "+-100mV"},
    {"0~1V", 0x26, "0-1V"}, {"+-1V", 0x27, "+-1V"}, {"0~2V", 0x28, "0-2V"}, {"+-2V", 0x29, "+-2V"},
    {"0~20mA", 0x40, "0-20mA"}, {"+-20mA", 0x41, "+-20mA"}, {"4~20mA", 0x42, "4-20mA"},
};
// Codes 0 and 1 are rates the module does not have; the window turns 43000
// and 56000 into 9600 before it sends them.
constexpr ListEntry kModuleBauds[] = {
    {"不支持", 0, "unsupported", false}, {"不支持", 1, "unsupported", false}, {"1200", 2, "1200"},
    {"2400", 3, "2400"}, {"4800", 4, "4800"}, {"9600", 5, "9600"}, {"19200", 6, "19200"}, {"38400", 7, "38400"},
    {"43000", 8, "43000", false}, {"56000", 9, "56000", false}, {"57600", 10, "57600"}, {"115200", 11, "115200"},
};
// Code 0 turns conversion off; codes 1 to 8 are the samples per second named.
constexpr ListEntry kRates[] = {
    {"关闭", 0, "off"}, {"8", 1, "8"}, {"16", 2, "16"}, {"32", 3, "32"}, {"64", 4, "64"},
    {"128", 5, "128"}, {"250", 6, "250"}, {"475", 7, "475"}, {"860", 8, "860"},
};
constexpr ListEntry kChannelsList[] = {
    {"CH1", 0, "CH1"}, {"CH2", 1, "CH2"}, {"CH3", 2, "CH3"}, {"CH4", 3, "CH4"},
    {"CH5", 4, "CH5"}, {"CH6", 5, "CH6"}, {"CH7", 6, "CH7"}, {"CH8", 7, "CH8"},
};
// The module's stop bits are coded by position, 0 to 2 for 1, 1.5 and 2. The PC list further down
// codes the count itself and has no 1.5.
constexpr ListEntry kModuleStopBits[] = {{"1.0", 0, "1"}, {"1.5", 1, "1.5"}, {"2.0", 2, "2"}};
constexpr ListEntry kModuleParity[] = {{"NONE", 0, "none"}, {"ODD", 1, "odd"}, {"EVEN", 2, "even"}};
constexpr ListEntry kDisplayTypes[] = {{"AD值", 0, "ad"}, {"物理量", 1, "physical"}};
// The window sets these two with a button per value; the captions name them.
constexpr ListEntry kRecordModes[] = {{"记录AD值", 0, "ad"}, {"记录物理量", 1, "physical"}};
constexpr ListEntry kRecordingStates[] = {{"记录关", 0, "off"}, {"记录开", 1, "on"}};
// The PC side of the line: rates in bit/s, stop bits, parity none/odd/even.
constexpr ListEntry kLineRates[] = {
    {"300", 300, "300"}, {"600", 600, "600"}, {"1200", 1200, "1200"}, {"2400", 2400, "2400"},
    {"4800", 4800, "4800"}, {"9600", 9600, "9600"}, {"19200", 19200, "19200"}, {"38400", 38400, "38400"},
    {"43000", 43000, "43000"}, {"56000", 56000, "56000"}, {"57600", 57600, "57600"}, {"115200", 115200, "115200"},
};
constexpr ListEntry kLineStopBits[] = {{"1", 1, "1"}, {"2", 2, "2"}};
constexpr ListEntry kLineParity[] = {{"None", 0, "none"}, {"Odd", 1, "odd"}, {"Even", 2, "even"}};

// Each list has a command key and, where the window has a drop-down, a control name. findList
// answers to either, but listSize only to a control name, so the record-mode and recording lists,
// which have no control, have size 0 there.
constexpr List kLists[] = {
    {"input-type", "IN_Type", kInputTypes},
    {"baud", "bt", kModuleBauds},
    {"rate", "UP_speed", kRates},
    {"channel", "CHx", kChannelsList},
    {"stop-bits", "usart_stop", kModuleStopBits},
    {"parity", "usart_PS", kModuleParity},
    {"display", "disp_Type", kDisplayTypes},
    {"record-mode", "", kRecordModes},
    {"recording", "", kRecordingStates},
    {"line-baud", "Combt", kLineRates},
    {"line-stop-bits", "StopBit", kLineStopBits},
    {"line-parity", "Parity", kLineParity},
};

using enum SettingId;
using enum Scope;
using enum Scaling;
using K = RequestKind;

// Fields left out keep their defaults: no unit, control, list or range;
// a read function of 0 means the value is not read.
const Setting kSettings[] = {
    {.id = InputType, .key = "input-type", .label = "Input type", .caption = "输入类型", .field = "IN_Type",
     .scope = Channel, .reg = 0x00DC, .registers = 1, .readFunction = kRead, .writable = true, .scaling = ListCode,
     .list = "input-type", .readKind = K::InputType},
    {.id = UpperLimit, .key = "upper-limit", .label = "Upper limit of the physical range", .caption = "物理量设置",
     .field = "Conversion_H", .rangeName = "上限值", .scope = Channel, .reg = 0x003C, .registers = 1,
     .readFunction = kRead, .writable = true, .scaling = WholeTenths, .lo = -3276, .hi = 3276,
     .rangeText = "-3276~3276", .readKind = K::UpperLimit},
    {.id = LowerLimit, .key = "lower-limit", .label = "Lower limit of the physical range", .caption = "物理量设置",
     .field = "Conversion_L", .rangeName = "下限值", .scope = Channel, .reg = 0x0050, .registers = 1,
     .readFunction = kRead, .writable = true, .scaling = WholeTenths, .lo = -3276, .hi = 3276,
     .rangeText = "-3276~3276", .readKind = K::LowerLimit},
    {.id = FullScaleOffset, .key = "offset", .label = "Full-scale offset", .caption = "满量程偏移值设置",
     .field = "Fullset", .rangeName = "满量程偏移值", .scope = Channel, .reg = 0x02F8, .registers = 1,
     .readFunction = kRead, .writable = true, .scaling = Tenths, .lo = -32768, .hi = 32767,
     .rangeText = "-3276.8~3276.7", .readKind = K::FullScaleOffset},
    {.id = ErrorOutput, .key = "error-output", .label = "Error output value", .caption = "错误输出值",
     .field = "ERRoutdata", .rangeName = "错误输出值", .scope = Channel, .reg = 0x05DC, .registers = 1,
     .readFunction = kRead, .writable = true, .scaling = Tenths, .lo = -32768, .hi = 32767,
     .rangeText = "-3276.8~3276.7", .readKind = K::ErrorOutput},
    {.id = ConversionRate, .key = "rate", .label = "Conversion rate", .unit = "samples/s", .caption = "转换速率（SPS)",
     .field = "UP_speed", .scope = Channel, .reg = 0x0258, .registers = 1, .readFunction = kRead, .writable = true,
     .scaling = ListCode, .list = "rate", .readKind = K::ConversionRate},
    {.id = DisplayType, .key = "display", .label = "Display type", .caption = "显示类型", .field = "disp_Type",
     .scope = Channel, .reg = 0x0118, .registers = 1, .readFunction = kRead, .writable = true, .scaling = ListCode,
     .list = "display", .readKind = K::DisplayType},
    {.id = RecordMode, .key = "record-mode", .label = "Record mode", .caption = "记录功能", .scope = Channel,
     .reg = 0x0140, .registers = 1, .writable = true, .scaling = ListCode, .list = "record-mode",
     .readKind = K::None},
    {.id = StationAddress, .key = "address", .label = "Station address", .caption = "站地址设置", .field = "fhGPRSaddr",
     .rangeName = "设置的站地址", .scope = Module, .reg = 0x001E, .registers = 1, .readFunction = kRead, .writable = true,
     .scaling = LowByte, .lo = 1, .hi = 254, .wholeOnly = true, .rangeText = "1~254", .readKind = K::StationAddress},
    {.id = BaudRate, .key = "baud", .label = "Baud rate of the module", .unit = "bit/s", .caption = "波特率",
     .field = "bt", .scope = Module, .reg = 0x001F, .registers = 1, .readFunction = kRead, .writable = true,
     .scaling = ListCode, .list = "baud", .readKind = K::BaudRate},
    {.id = StopBits, .key = "stop-bits", .label = "Stop bits of the module", .caption = "停止位",
     .field = "usart_stop", .scope = Module, .reg = 0x0022, .registers = 1, .readFunction = kRead, .writable = true,
     .scaling = ListCode, .list = "stop-bits", .readKind = K::StopBits},
    {.id = Parity, .key = "parity", .label = "Parity of the module", .caption = "校验", .field = "usart_PS",
     .scope = Module, .reg = 0x0023, .registers = 1, .readFunction = kRead, .writable = true, .scaling = ListCode,
     .list = "parity", .readKind = K::Parity},
    {.id = RecordInterval, .key = "record-interval", .label = "Record interval", .unit = "s", .caption = "记录功能",
     .field = "baocuntime", .rangeName = "记录间隔", .scope = Module, .reg = 0x0130, .registers = 1,
     .readFunction = kRead, .writable = true, .scaling = Unsigned, .lo = 1, .hi = 65535, .rangeText = "1~65535",
     .readKind = K::RecordInterval},
    {.id = Recording, .key = "recording", .label = "Recording", .caption = "记录功能", .scope = Module, .reg = 0x012F,
     .registers = 1, .writable = true, .scaling = ListCode, .list = "recording", .readKind = K::None},
    {.id = Restart, .key = "restart", .label = "Restart the module", .caption = "重启模块", .scope = Module,
     .reg = 0x0025, .registers = 1, .writable = true, .scaling = Fixed, .fixedWord = kRestartConfirmValue,
     .readKind = K::None},
    {.id = DataPosition, .key = "data-position", .label = "Data position", .caption = "数据位置（年月日时分秒）",
     .field = "dateaddr", .scope = Module, .reg = 0x0014, .registers = 3, .readFunction = kRead, .writable = true,
     .scaling = Words, .readKind = K::DataPosition},
    {.id = Clock, .key = "clock", .label = "Module clock", .caption = "记录功能", .field = "readtime", .scope = Module,
     .reg = 0x00F0, .registers = 7, .readFunction = kRead, .writable = true, .scaling = Words, .readKind = K::Clock},
    {.id = PhysicalValue, .key = "physical-value", .label = "Physical value or temperature",
     .caption = "实时物理量值/温度值", .field = "Conversion_data", .scope = Channel, .reg = 0x0028, .registers = 1,
     .readFunction = kRead, .writable = false, .scaling = Tenths, .readKind = K::PhysicalValue},
    {.id = AdProtocol1, .key = "ad-1", .label = "AD value, protocol 1", .caption = "实时AD值（16Bit)协议1",
     .field = "CH_data16Bit", .scope = Channel, .reg = 0x0000, .registers = 1, .readFunction = kRead,
     .writable = false, .scaling = Unsigned, .readKind = K::AdProtocol1},
    {.id = AdProtocol2, .key = "ad-2", .label = "AD value, protocol 2", .caption = "实时AD值（16Bit)协议2",
     .field = "CH_data16BitX2", .scope = Channel, .reg = 0x0000, .registers = 1, .readFunction = kReadInput,
     .writable = false, .scaling = Unsigned, .readKind = K::AdProtocol2},
    {.id = AdVortan, .key = "ad-vortan", .label = "AD value, VORTAN protocol", .caption = "实时AD值（16Bit)VORTAN协议",
     .field = "CH_data16BitVORTAN", .scope = Channel, .reg = 0x0190, .registers = 1, .readFunction = kRead,
     .writable = false, .scaling = Signed, .readKind = K::AdVortan},
    {.id = InternalTemperature, .key = "temperature", .label = "Internal temperature", .unit = "°C",
     .caption = "设备温度", .field = "device_Temp", .scope = Module, .reg = 0x0020, .registers = 1,
     .readFunction = kRead, .writable = false, .scaling = Tenths, .readKind = K::InternalTemperature},
    {.id = RandomId, .key = "id", .label = "Random ID", .caption = "ID", .field = "random_ID", .scope = Module,
     .reg = 0x0021, .registers = 1, .readFunction = kRead, .writable = false, .scaling = Unsigned,
     .readKind = K::RandomId},
    {.id = RecordPosition, .key = "record-position", .label = "Current record position", .caption = "记录功能",
     .field = "listnum", .scope = Module, .reg = 0x0131, .registers = 2, .readFunction = kRead, .writable = false,
     .scaling = Words, .readKind = K::RecordPosition},
};

// A two-digit year, then month, day, hour, minute and second, each with the bounds parseDateField
// checks.
constexpr DateField kDateFields[] = {
    {"date1", "年", 0, 99}, {"date2", "月", 1, 12}, {"date3", "日", 1, 31},
    {"date4", "时", 0, 23}, {"date5", "分", 0, 59}, {"date6", "秒", 0, 59},
};

// Equal but for the case of ASCII letters.
bool sameLetters(std::string_view a, std::string_view b)
{
    // Only A to Z are folded; any other byte, including parts of multibyte UTF-8 text, must match
    // exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The shortest text that reads back as v: "0.1", "-3276.8", "65535".
std::string numberText(double v)
{
    std::array<char, 32> buffer{};
    // Without a format, std::to_chars writes the shortest text that reads back to the same double,
    // so 1.0 gives "1"; on an error the result is empty.
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v);
    return ec == std::errc() ? std::string(buffer.data(), end) : std::string();
}

// High and low byte of v's 16-bit form (two's complement when negative).
std::uint16_t wordOf(long long v) { return static_cast<std::uint16_t>(static_cast<unsigned long long>(v) & 0xFFFFu); }

} // namespace

std::span<const List> lists() { return kLists; }

// Returns the first list whose key or non-empty control equals the argument, and nullptr when none
// does; no key is empty, so an empty argument matches nothing.
const List* findList(std::string_view keyOrControl)
{
    for (const List& l : kLists) {
        if (l.key == keyOrControl || (!l.control.empty() && l.control == keyOrControl)) return &l;
    }
    return nullptr;
}

// Counts only lists that have a control, so listSize("bt") is 12 but listSize("baud") is 0; an
// unknown name also gives 0.
int listSize(std::string_view control)
{
    for (const List& l : kLists) {
        if (!l.control.empty() && l.control == control) return static_cast<int>(l.entries.size());
    }
    return 0;
}

bool listHas(std::string_view control, int index) { return index >= 0 && index < listSize(control); }

// Returns the position of the first entry with that code, not the code itself: code 0x42 in
// input-type is position 16, and code 9600 in line-baud is position 5.
std::optional<int> entryOfCode(const List& list, std::int32_t code)
{
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        if (list.entries[i].code == code) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::span<const Setting> settings() { return kSettings; }

const Setting* findSetting(std::string_view key)
{
    for (const Setting& s : kSettings) {
        if (s.key == key) return &s;
    }
    return nullptr;
}

const Setting& setting(SettingId id)
{
    // Every id has its row; the table test checks that.
    return *std::find_if(std::begin(kSettings), std::end(kSettings), [id](const Setting& s) { return s.id == id; });
}

// Maps a register address back to its row and the offset within that row. Only rows in the
// requested space are tried. A channel row covers kChannels registers from its base, and a module
// row covers its own register count. The first row in table order wins: in the holding space
// 0x0016 is DataPosition with offset 2, and register 0 is AdProtocol1 there but AdProtocol2 in the
// input space.
const Setting* settingAt(std::uint16_t reg, bool inputRegister, int& offset)
{
    for (const Setting& s : kSettings) {
        if ((s.readFunction == kReadInput) != inputRegister) continue;
        const int span = s.scope == Channel ? kChannels : s.registers;
        if (reg >= s.reg && reg < s.reg + span) {
            offset = reg - s.reg;
            return &s;
        }
    }
    // When nothing matches, offset is left as the caller had it.
    return nullptr;
}

// kind is a RequestKind passed as an integer through code(). None is refused first, because the
// record-mode, recording and restart rows all carry it and the first of them would otherwise be
// returned.
const Setting* settingOfKind(std::int32_t kind)
{
    if (kind == code(RequestKind::None)) return nullptr;
    for (const Setting& s : kSettings) {
        if (code(s.readKind) == kind) return &s;
    }
    return nullptr;
}

// DataPosition is read one register at a time although it spans three; every other row reads all
// its registers, so Clock reads seven.
int registersRead(const Setting& s) { return s.id == DataPosition ? 1 : s.registers; }

std::uint16_t registerOf(const Setting& s, int channel)
{
    // Channel rows step one register per channel, so UpperLimit for channel 2 is 0x003E; module
    // rows ignore channel.
    return static_cast<std::uint16_t>(s.reg + (s.scope == Channel ? channel : 0));
}

std::string rangeMessage(std::string_view name, std::string_view range, bool wholeOnly)
{
    return std::string(name) + "应为" + std::string(range) + (wholeOnly ? "之间的整数" : "之间的数字");
}

ParsedWord parseValue(const Setting& s, std::string_view text)
{
    // Built once up front from the row's range name and range text; every unreadable or
    // out-of-range number returns it.
    const InvalidInput invalid{rangeMessage(s.rangeName, s.rangeText, s.wholeOnly)};
    // Checks v against lo and hi before scaling, then stores v times factor as a 16-bit word.
    const auto ranged = [&](std::optional<long long> v, long long factor) -> ParsedWord {
        if (!v || *v < s.lo || *v > s.hi) return invalid;
        return wordOf(*v * factor);
    };
    switch (s.scaling) {
    // The writable Tenths rows keep lo and hi in tenths (-32768 to 32767), so the value is read at
    // tenths and stored as it is.
    case Tenths: return ranged(roundScaled(text, 1), 1);
    // WholeTenths rows check whole units against ±3276 and then multiply by 10, so the word stays
    // within ±32760.
    case WholeTenths: return ranged(roundScaled(text), 10);
    case Unsigned:
    case LowByte:
    // Only a wholeOnly row, the station address, goes through wholeValue; the other rows are read
    // by roundScaled.
    case Signed: return ranged(s.wholeOnly ? wholeValue(text) : roundScaled(text), 1);
    case ListCode: {
        const List* list = findList(s.list);
        const std::string_view wanted = trimmed(text);
        // Matches the trimmed text against the window text exactly, or against the plain name
        // ignoring ASCII case, earliest entry first. So "Odd" or "ODD" gives parity 1, and
        // "unsupported" gives baud code 0.
        for (const ListEntry& e : list->entries) {
            if (e.text == wanted || sameLetters(e.name, wanted)) return static_cast<std::uint16_t>(e.code);
        }
        return InvalidInput{std::string(s.label) + ": not an entry of its list"};
    }
    // The text is ignored and the row's fixed word is sent, such as the restart confirmation.
    case Fixed: return s.fixedWord;
    case Words: break;
    }
    // Words rows (data position, clock, record position) span several registers and cannot come
    // from one text.
    return InvalidInput{std::string(s.label) + ": spans several registers"};
}

std::string formatValue(const Setting& s, std::uint16_t word)
{
    // The word is also read as signed, so 0xFFFF shows as -1 for Signed rows but as 65535 for
    // Unsigned ones.
    const auto sword = static_cast<std::int16_t>(word);
    switch (s.scaling) {
    case Tenths:
    // WholeTenths words were stored times ten, so they are shown as tenths just like Tenths words.
    case WholeTenths: return tenthsText(sword);
    case Unsigned:
    case Words: return std::to_string(word);
    // Only the low byte counts: 0x0105 shows as 5.
    case LowByte: return std::to_string(word & 0xFFu);
    case Signed: return std::to_string(sword);
    case ListCode: {
        const List* list = findList(s.list);
        if (const auto i = entryOfCode(*list, word)) return std::string(list->entries[static_cast<std::size_t>(*i)].text);
        return std::to_string(word);
    }
    case Fixed: return std::to_string(word);
    }
    return {};
}

// refusalOf recognises this form, for example "code 7 (unknown)", when it comes back as input.
std::string unknownCodeText(std::int32_t code) { return "code " + std::to_string(code) + " (unknown)"; }

bool plainIsNumber(const Setting& s) { return s.scaling != ListCode && s.scaling != Fixed; }

// Works like formatValue, except that list codes become plain names: parity word 2 gives "even",
// and an unknown word 7 gives "code 7 (unknown)".
std::string plainValue(const Setting& s, std::uint16_t word)
{
    if (s.scaling != ListCode) return formatValue(s, word);
    const List* list = findList(s.list);
    if (const auto i = entryOfCode(*list, word)) return std::string(list->entries[static_cast<std::size_t>(*i)].name);
    return unknownCodeText(word);
}

namespace {

// A value at its register's resolution, over what the register holds:
// limits and offsets in tenths as the module keeps them, whole numbers
// for the rest.
struct ExactRange {
    long long lo, hi; // in register units
    int tenPower;     // 1 for tenths
};

// Both tenth scalings get the full signed 16-bit range at tenth resolution and ignore the row's lo
// and hi. The integer scalings use lo and hi at unit resolution. List, fixed and multi-register
// rows have no exact range.
std::optional<ExactRange> exactRangeOf(const Setting& s)
{
    switch (s.scaling) {
    case Tenths:
    case WholeTenths: return ExactRange{-32768, 32767, 1};
    case Unsigned:
    case LowByte:
    case Signed: return ExactRange{s.lo, s.hi, 0};
    case ListCode:
    case Fixed:
    case Words: break;
    }
    return std::nullopt;
}

} // namespace

std::optional<double> resolutionOf(const Setting& s)
{
    const auto range = exactRangeOf(s);
    if (!range) return std::nullopt;
    return range->tenPower == 1 ? 0.1 : 1.0;
}

std::optional<TypedRange> typedRange(const Setting& s)
{
    const auto range = exactRangeOf(s);
    // Only writable rows get a typed range, so a read-only tenths row such as the physical value
    // gets nullopt.
    if (!s.writable || !range) return std::nullopt;
    const double scale = range->tenPower == 1 ? 10 : 1;
    // Register units are divided by the scale: a tenths row gives -3276.8 to 3276.7 in steps of
    // 0.1, and the station address gives 1 to 254 in steps of 1.
    return TypedRange{static_cast<double>(range->lo) / scale, static_cast<double>(range->hi) / scale, 1 / scale};
}

// The strict counterpart of parseValue. Rows with an exact range are read at their resolution by
// exactScaled and must fit the full range from exactRangeOf; all other rows fall back to
// parseValue.
ParsedWord parseExact(const Setting& s, std::string_view text)
{
    const auto range = exactRangeOf(s);
    if (!range) return parseValue(s, text);
    const auto typed = typedRange(s);
    // The range in the message comes from typedRange, so a read-only row gets an empty range text.
    const std::string rangeText = typed ? numberText(typed->min) + "~" + numberText(typed->max) : std::string();
    std::string message = rangeMessage(s.rangeName, rangeText, range->tenPower == 0);
    if (range->tenPower == 1) message += "，最多一位小数";
    // v is in register units. refusalOf treats a failure here, on text that rounds into range, as
    // text finer than the register holds.
    const auto v = exactScaled(text, range->tenPower);
    if (!v || *v < range->lo || *v > range->hi) return InvalidInput{message};
    // No further scaling is applied; wordOf stores -1 as 0xFFFF and -32768 as 0x8000.
    return wordOf(*v);
}

std::vector<std::string_view> offeredNames(const Setting& s)
{
    std::vector<std::string_view> names;
    if (s.scaling != ListCode) return names;
    for (const ListEntry& e : findList(s.list)->entries) {
        // Entries marked as not offered are left out; in the baud list these are codes 0, 1, 8 and
        // 9, which leaves eight rates.
        if (e.offered) names.push_back(e.name);
    }
    return names;
}

std::string expectedValues(const Setting& s)
{
    if (s.scaling == ListCode) {
        std::string names;
        for (const std::string_view name : offeredNames(s)) names += (names.empty() ? "" : ", ") + std::string(name);
        return "one of " + names;
    }
    const auto range = typedRange(s);
    // Rows without a typed range (read-only, fixed or multi-register) expect no value.
    if (!range) return "no value";
    const std::string span = "from " + numberText(range->min) + " to " + numberText(range->max);
    // For example, "a whole number from 1 to 254" for the address and "a number from -3276.8 to
    // 3276.7 with at most one decimal" for the offset.
    if (range->resolution == 1) return "a whole number " + span;
    return "a number " + span + " with at most one decimal";
}

std::string refusalOf(const Setting& s, std::string_view text)
{
    const std::string expected = "expected " + expectedValues(s);
    if (s.scaling != ListCode) {
        // A value that is a number in range but finer than the register.
        const auto range = exactRangeOf(s);
        const auto rounded = range ? roundScaled(text, range->tenPower) : std::nullopt;
        // Only tenths rows can be too fine here: the text rounds to an in-range tenth, but
        // exactScaled finds no exact tenth in it.
        if (rounded && range->tenPower == 1 && !exactScaled(text, 1) && *rounded >= range->lo && *rounded <= range->hi)
            return "finer than the module holds, and not rounded; " + expected;
        return expected;
    }
    // What plainValue writes for a code no entry has: say where it came from.
    const std::string_view t = trimmed(text);
    // The text has the form unknownCodeText writes, so a value read from a module and fed back in
    // gets this explanation.
    if (t.starts_with("code ") && t.ends_with(" (unknown)"))
        return "a code that no entry of the list has (as read from a module); " + expected;
    return expected;
}

std::vector<const Setting*> profileSettings(Scope scope)
{
    std::vector<const Setting*> out;
    for (const Setting& s : kSettings) {
        // Keeps only writable single-register rows that take a typed value. In table order, the
        // module scope gives address, baud, stop bits, parity, record interval and recording, and
        // the channel scope gives the eight settings from input type to record mode.
        if (s.scope == scope && s.writable && s.registers == 1 && s.scaling != Fixed) out.push_back(&s);
    }
    return out;
}

std::span<const DateField> dateFields() { return kDateFields; }

std::variant<std::uint8_t, InvalidInput> parseDateField(const DateField& field, std::string_view text)
{
    const InvalidInput invalid{rangeMessage(field.name, std::to_string(field.lo) + "~" + std::to_string(field.hi), true)};
    const std::string_view digits = trimmed(text);
    // The trimmed text must be one or two ASCII digits, so "7" and "07" pass while "007", "+7" and
    // "" fail.
    if (digits.empty() || digits.size() > 2) return invalid;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return invalid;
        value = value * 10 + (c - '0');
    }
    if (value < field.lo || value > field.hi) return invalid;
    // The result is bcdByte of the checked number, not the number itself.
    return bcdByte(value);
}

std::string unitOfInputType(std::int32_t code)
{
    // A range names its unit in its text ("0~100mV", "+-1V", "4~20mA"); a
    // thermocouple is named by its letter alone.
    const auto entry = entryOfCode(*findList("input-type"), code);
    if (!entry) return "";
    // kInputTypes is the array behind the input-type list, so the entry position indexes it
    // directly.
    const std::string_view text = kInputTypes[static_cast<std::size_t>(*entry)].text;
    // mV and mA are tried before V because "0~100mV" also ends in V. Code 0x22 gives mV, 0x26
    // ("0~1V") gives V, and 0x10 ("K") falls through to °C.
    for (const char* unit : {"mV", "mA", "V"})
        if (text.ends_with(unit)) return unit;
    return "°C";
}

} // namespace velt::protocol::schema
