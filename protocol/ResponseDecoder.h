#pragma once
// What a checked reply shows in the window, by the request kind that was
// pending. Pure: the caller applies the updates. R0 is the station, R1 the
// function, R2 the byte count, R3 on the register data, then the CRC.
//
// A reply that does not reach the last data byte its kind reads (the CRC
// does not count as data) changes nothing, so the field stays as the read
// button left it. A list index the list does not have is not selected.
// Selecting entry 8 or 9 of bt is left to the window's guard on that list,
// which turns it into entry 5.

#include "protocol/Form.h"

#include <cstdint>
#include <span>
#include <vector>

namespace velt::protocol {

// inTypeIndex is IN_Type's current selection (-1 for none); it decides how
// the AD readings are converted for MAV.
std::vector<FieldUpdate> decode(std::int32_t kind, std::span<const std::uint8_t> reply, int inTypeIndex);

// The reply length (CRC included) a kind needs; 0 for a kind that decodes
// nothing.
std::size_t replyLengthNeeded(std::int32_t kind);

} // namespace velt::protocol
