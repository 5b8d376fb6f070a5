/*
 * Maps each input-type code the module stores to the quantity a calibrator sources for it and to
 * the electrical range the module scales; findInputKind searches a fixed table one entry at a
 * time, and inputTypeName takes the plain name from the module schema.
 */
#include "accuracy/InputKinds.h"

#include "protocol/ModuleSchema.h"

#include <array>

namespace velt::accuracy {
namespace {

using calibrator::Quantity;

// Thermocouple rows carry a letter and no range, because their span comes from the channel's
// limits; the other rows give low and high in the quantity's unit and an empty letter.
constexpr std::array<InputKind, 17> kKinds{{
    {0x10, Quantity::Thermocouple, 0, 0, "K"},
    {0x11, Quantity::Thermocouple, 0, 0, "J"},
    {0x12, Quantity::Thermocouple, 0, 0, "R"},
    {0x13, Quantity::Thermocouple, 0, 0, "S"},
    {0x14, Quantity::Thermocouple, 0, 0, "T"},
    {0x15, Quantity::Thermocouple, 0, 0, "E"},
    {0x16, Quantity::Thermocouple, 0, 0, "B"},
    {0x17, Quantity::Thermocouple, 0, 0, "N"},
    {0x22, Quantity::Millivolts, 0, 100, ""},
    {0x23, Quantity::Millivolts, -100, 100, ""},
    {0x26, Quantity::Volts, 0, 1, ""},
    {0x27, Quantity::Volts, -1, 1, ""},
    {0x28, Quantity::Volts, 0, 2, ""},
    {0x29, Quantity::Volts, -2, 2, ""},
    {0x40, Quantity::Milliamps, 0, 20, ""},
    {0x41, Quantity::Milliamps, -20, 20, ""},
    {0x42, Quantity::Milliamps, 4, 20, ""},
}};

} // namespace

const InputKind* findInputKind(std::uint16_t code)
{
    // Returns a pointer into the static table, valid for the whole program; an absent code gives
    // nullptr.
    for (const InputKind& k : kKinds)
        if (k.code == code) return &k;
    return nullptr;
}

std::string inputTypeName(std::uint16_t code)
{
    return protocol::schema::plainValue(protocol::schema::setting(protocol::schema::SettingId::InputType), code);
}

} // namespace velt::accuracy
