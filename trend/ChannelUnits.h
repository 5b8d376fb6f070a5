#pragma once
// The unit of a channel's physical value, from the input type code the
// module stores: thermocouples read in °C, the voltage and current ranges
// in their own unit.

#include <string>

namespace velt {

// "°C", "mV", "V" or "mA"; "" for a code the module does not use.
std::string unitOfInputType(int code);

} // namespace velt
