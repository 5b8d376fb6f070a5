#pragma once
// Every read, set and action button of the main window as one table: the
// request kind it records, what it clears first, the list whose selection
// it checks, and how its command text is built from the window's values.
//
// A command text is A, the function, the register (high, low; a channel
// register adds the CHx selection) and the button's own bytes, each byte as
// two hex digits joined by single spaces.

#include "base/Clock.h"
#include "protocol/Form.h"
#include "protocol/ModuleSchema.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velt::protocol {

// "Choose first": a list the button needs has nothing selected.
inline constexpr char kSelectFirstText[] = "请先选择\n";

struct ButtonRequest {
    std::int32_t kind = 0;             // what PendingRequest becomes: code(RequestKind)
    std::vector<FieldUpdate> clears;   // applied before sending
    std::string text;                  // command text, without CRC
    bool operator==(const ButtonRequest&) const = default;
};

struct NeedsSelection {
    bool operator==(const NeedsSelection&) const = default;
};

using BuildOutcome = std::variant<ButtonRequest, NeedsSelection, InvalidInput>;

// The bytes after the register address, or why there are none.
using Payload = std::variant<std::string, InvalidInput>;
using PayloadBuilder = std::function<Payload(const FormValues&, const LocalTime& now)>;

struct ButtonCommand {
    std::string name;                  // the button, e.g. "Command20"
    std::int32_t kind = 0;             // code(RequestKind); None for set and action buttons
    std::vector<FieldUpdate> clears;
    std::string checkedList;           // empty when the button checks nothing
    std::uint8_t function = 0;         // 0x03, 0x04, 0x06 or 0x10
    std::uint16_t reg = 0;
    bool perChannel = false;           // reg + the CHx selection
    PayloadBuilder payload;
};

const std::vector<ButtonCommand>& commandTable();
// nullptr for a name that is not a request button.
const ButtonCommand* findCommand(std::string_view name);

// Checks the button's list, the channel and the station address, then
// builds its request. Only Command16 reads now.
BuildOutcome buildCommand(const ButtonCommand& command, const FormValues& form, const LocalTime& now);

} // namespace velt::protocol
