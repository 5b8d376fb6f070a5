#pragma once
// What a channel measures for each input type code, and how an electrical
// reading is written in the three AD register formats.

#include <cstdint>

namespace velt::sim {

enum class Family { Thermocouple, Millivolt, Volt, Milliamp };

struct InputType {
    std::uint8_t code;
    Family family;
    double low;           // electrical range in the family's unit (mV, V, mA)
    double high;
    double mvPerDegree;   // thermocouples only: rough sensitivity near room temperature
};

// The entry of a type code; nullptr for a code the module does not know.
const InputType* findInputType(std::uint8_t code);

bool isBipolar(const InputType& t);
bool isLoop420(const InputType& t);

// AD protocol 1 (function 03): offset binary around 32768 over +-full scale;
// 4-20 mA spans 0..65535 over 4..20 mA. Thermocouples read as +-100 mV.
std::uint16_t adProtocol1(const InputType& t, double electrical);
// AD protocol 2 (input registers, unsigned): unipolar ranges span 0..65535;
// bipolar ranges give 0..32767 for 0..+full scale, and 0 below zero, since
// the register has no sign.
std::uint16_t adProtocol2(const InputType& t, double electrical);
// VORTAN: signed, 0.01 mV, 0.1 mV (volts as 1/10000 V) or 1 uA steps;
// 4-20 mA as 0..20000 over 4..20 mA.
std::int16_t adVortan(const InputType& t, double electrical);

inline constexpr std::int16_t kVortanOpen = 0x7FF0;
inline constexpr std::int16_t kVortanShort = 0x7FFF;

} // namespace velt::sim
