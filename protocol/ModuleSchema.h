#pragma once
// The VELT4630 as data: the request kinds, every list with its entries and
// module codes, and every setting with its register, scaling, range, list
// and texts. The command table, the reply decoder, the window's lists and
// the simulated module read it; tools speak in its setting keys.
// Pure: no Qt, no serial code.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velt::protocol {

// The request kinds of PendingRequest, by the codes the window records.
enum class RequestKind : std::int32_t {
    AutoFindOwnsPort = -1,
    None = 0,
    PhysicalValue = 3,
    UpperLimit = 4,
    LowerLimit = 5,
    FullScaleOffset = 6,
    InputType = 7,
    RandomId = 8,
    RecordInterval = 9,
    BaudRate = 10,
    AdProtocol1 = 11,
    Clock = 12,
    StationAddress = 13,
    ConversionRate = 14,
    DisplayType = 16,
    RecordPosition = 17,
    InternalTemperature = 18,
    DataPosition = 19,
    AdProtocol2 = 20,
    AdVortan = 21,
    StopBits = 50,
    Parity = 51,
    ErrorOutput = 52,
};

// PendingRequest's 32-bit code of a kind.
constexpr std::int32_t code(RequestKind kind) { return static_cast<std::int32_t>(kind); }

// A typed value that cannot be sent; the message names the field and its range.
struct InvalidInput {
    std::string message;
    bool operator==(const InvalidInput&) const = default;
};

namespace schema {

inline constexpr int kChannels = 8;

// One entry of a list: the window's text, the value the module stores (for
// the PC line lists, the value the line uses), and the plain ASCII spelling
// that the command, its JSON and the profiles write.
struct ListEntry {
    std::string_view text;
    std::int32_t code; // fits a register for every module list
    std::string_view name;
    // False for an entry the window lists but never sends (its guards pick
    // another): the command does not offer it either.
    bool offered = true;
};

struct List {
    std::string_view key;     // e.g. "input-type"
    std::string_view control; // the window's drop-down list; empty when the window has none
    std::span<const ListEntry> entries;
};

std::span<const List> lists();
// By key or by the window's control name; nullptr when there is none.
const List* findList(std::string_view keyOrControl);
// Entry count of the window's list; 0 for a control that is not a list.
int listSize(std::string_view control);
// True when index names an entry of the window's list.
bool listHas(std::string_view control, int index);
// The first entry whose code is code; nullopt when none has it.
std::optional<int> entryOfCode(const List& list, std::int32_t code);

enum class Scope { Module, Channel };

// How a register word is typed and shown.
enum class Scaling {
    Tenths,      // signed tenths: "-12.8" is 0xFF80
    WholeTenths, // signed tenths, typed as a whole number: "25.6" rounds to 26, sent as 260
    Unsigned,    // 0 to 65535
    LowByte,     // the low byte only (the station address)
    Signed,      // -32768 to 32767
    ListCode,    // an entry of the setting's list
    Fixed,       // an action: the one word the module expects
    Words,       // several registers, read and written by their own requests
};

enum class SettingId {
    InputType, UpperLimit, LowerLimit, FullScaleOffset, ErrorOutput, ConversionRate, DisplayType, RecordMode,
    StationAddress, BaudRate, StopBits, Parity, RecordInterval, Recording, Restart, DataPosition, Clock,
    PhysicalValue, AdProtocol1, AdProtocol2, AdVortan, InternalTemperature, RandomId, RecordPosition,
};

struct Setting {
    SettingId id;
    std::string_view key;       // stable English key, e.g. "upper-limit"
    std::string_view label;     // English label
    std::string_view unit{};      // English unit of the typed value; "" for none
    std::string_view caption;   // the window's group caption
    std::string_view field{};     // the window's control that holds the value; "" for none
    std::string_view rangeName{}; // the field's name in the window's range messages
    Scope scope;
    std::uint16_t reg;          // first register; a channel register adds the channel
    std::uint16_t registers;    // registers the value spans
    std::uint8_t readFunction = 0;  // 0x03 or 0x04; 0 when the value is not read
    bool writable = false;
    Scaling scaling;
    std::string_view list{};      // list key for ListCode
    long long lo = 0, hi = 0;   // range of the typed value before scaling
    bool wholeOnly = false;     // a fraction is refused rather than rounded
    std::string_view rangeText{}; // the range as the window's messages write it
    std::uint16_t fixedWord = 0;
    RequestKind readKind = RequestKind::None;
};

std::span<const Setting> settings();
const Setting* findSetting(std::string_view key);
const Setting& setting(SettingId id);
// The setting whose registers hold reg (for function 03/06/16, or 04 when
// inputRegister); channel receives the offset from its first register.
const Setting* settingAt(std::uint16_t reg, bool inputRegister, int& offset);

// The setting a read of this kind asks for; nullptr for kinds that read nothing.
const Setting* settingOfKind(std::int32_t kind);
// Registers a read asks for: the data position is read as its first only.
int registersRead(const Setting& s);

// The register of a setting on a channel (0 to 7); module settings ignore it.
std::uint16_t registerOf(const Setting& s, int channel);

// A value as the window writes it ("K", "0~100mV", "100.2", "9600"), or a
// list entry by its plain name in either case ("4-20mA", "none"), into its
// register word, with the window's ranges, rounding and messages.
using ParsedWord = std::variant<std::uint16_t, InvalidInput>;
ParsedWord parseValue(const Setting& s, std::string_view text);
// A value as profiles, the overview and the command take it: at its
// register's resolution (tenths for limits, offsets and error output) over
// all the register holds; a finer value is refused, never rounded. The
// message is the window's kind. Lists and actions as parseValue.
ParsedWord parseExact(const Setting& s, std::string_view text);
// A register word back into the window's terms; a list code the list lacks
// is shown as its number.
std::string formatValue(const Setting& s, std::uint16_t word);

// A register word as the command and the profiles write it: list entries by
// their plain name ("4-20mA", "none", "off"), numbers as the window shows
// them, and a list code that no entry has as "code 12 (unknown)".
std::string plainValue(const Setting& s, std::uint16_t word);
// "code 12 (unknown)": what plainValue shows for a code that no entry has.
std::string unknownCodeText(std::int32_t code);
// True when plainValue shows this word as a number (not a list entry, not
// an unknown code).
bool plainIsNumber(const Setting& s);

// The step of a numeric value in the setting's unit as its register holds
// it (0.1 for tenths, 1 for whole numbers); nullopt for lists, actions and
// several registers.
std::optional<double> resolutionOf(const Setting& s);
// The range and step of a value as parseExact takes it; nullopt for lists,
// actions and values that are only read.
struct TypedRange {
    double min, max, resolution;
};
std::optional<TypedRange> typedRange(const Setting& s);
// The entries a list setting takes, by plain name, in list order; empty for
// other settings.
std::vector<std::string_view> offeredNames(const Setting& s);
// What a setting takes through parseExact, in English: "one of K, J, ...",
// "a number from -3276.8 to 3276.7 with at most one decimal", "a whole
// number from 1 to 254".
std::string expectedValues(const Setting& s);
// Why text is not a value of s, in English; names what it takes. Meant for
// text that parseExact refused.
std::string refusalOf(const Setting& s, std::string_view text);

// "The type of channel 5 is K" as data: a profile is a list of these.
struct SettingValue {
    std::string key;
    int channel = 0; // 0 to 7; 0 for module settings
    std::uint16_t word = 0;
    bool operator==(const SettingValue&) const = default;
};

// Every setting that a profile can hold (writable single registers that are
// not actions), of one scope, in table order.
std::vector<const Setting*> profileSettings(Scope scope);

// The date fields of the data position: the window's text box, the name
// and the range of each.
struct DateField {
    std::string_view control;
    std::string_view name;
    int lo, hi;
};
std::span<const DateField> dateFields();
// One or two decimal digits within the field's range, as a BCD byte.
std::variant<std::uint8_t, InvalidInput> parseDateField(const DateField& field, std::string_view text);

// The text of a range message: "上限值应为-3276~3276之间的数字".
std::string rangeMessage(std::string_view name, std::string_view range, bool wholeOnly);

// The unit an input type measures in, by the code the module stores: "°C"
// for thermocouples, else the electrical unit its range names ("mV", "V",
// "mA"), which is the unit of the AD conversion, not of the physical value
// (see physicalUnit); "" for a code the module does not use.
std::string unitOfInputType(std::int32_t code);

// Writing this to the restart register makes the module restart.
inline constexpr std::uint16_t kRestartConfirmValue = 0x55AA;
// A physical value of -2048 marks an error.
inline constexpr std::int16_t kPhysicalValueError = -2048;

} // namespace schema
} // namespace velt::protocol
