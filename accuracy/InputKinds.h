#pragma once
// What a calibrator sources for each input type of the module, and over
// which electrical range the module scales it to its physical range.
// Thermocouples are sourced by temperature and read in °C.

#include "calibrator/Calibrator.h"

#include <cstdint>
#include <string>

namespace velt::accuracy {

struct InputKind {
    std::uint16_t code; // as the module stores it
    calibrator::Quantity quantity;
    double low = 0, high = 0;      // electrical range in the quantity's unit; thermocouples: none
    std::string_view thermocouple; // "K" .. "N"
};

// nullptr for a code the module does not have.
const InputKind* findInputKind(std::uint16_t code);
// "4-20mA", "K": the input type's plain name.
std::string inputTypeName(std::uint16_t code);

} // namespace velt::accuracy
