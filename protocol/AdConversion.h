#pragma once
// The raw 16-bit AD readings converted to mV, V or mA for the large label
// MAV, by the register protocol that was read and the input type selected
// in IN_Type.

#include <optional>
#include <string>

namespace velt::protocol {

enum class AdProtocol {
    One,    // function 03 from 0x0000, unsigned offset binary
    Two,    // function 04 from 0x0000, unsigned
    Vortan, // function 03 from 0x0190, signed
};

// MAV's text for the raw value (unsigned for One and Two, signed for
// Vortan), or nullopt when the input type has no conversion (thermocouples,
// nothing selected): MAV then keeps what the read button put there.
std::optional<std::string> adMavText(AdProtocol protocol, int raw, int inTypeIndex);
// The same in plain English, as the command writes it: the loop marks of a
// 4~20mA channel read "open loop" and "shorted loop".
std::optional<std::string> adPlainText(AdProtocol protocol, int raw, int inTypeIndex);

} // namespace velt::protocol
