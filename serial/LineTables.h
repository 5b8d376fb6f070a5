#pragma once
// Line parameter tables: display texts and the serial library's codes for
// baud rate, parity, data bits and stop bits. Parallel tables: the text at
// position i names the code at position i.

#include <array>
#include <cstdint>
#include <string>

namespace velt::serial {

extern std::array<std::string, 20> BaudRateTexts;
extern std::array<std::int16_t, 20> BaudRateCodes;
extern std::array<std::string, 5> ParityTexts;
extern std::array<std::int16_t, 5> ParityCodes;
extern std::array<std::string, 4> DataBitsTexts;
extern std::array<std::int16_t, 4> DataBitsCodes;
extern std::array<std::string, 2> StopBitsTexts;
extern std::array<std::int16_t, 2> StopBitsCodes;
extern bool TablesFilled;

// Fills the tables on the first call; later calls return at once.
void InitLineTables();

// The library baud code of a rate in bit/s, or -1 when the rate has no row.
std::int32_t LookupBaudCode(std::int32_t rate);

// The rate in bit/s of a library baud code, or 0 for an unknown code.
std::int32_t BaudRateOfCode(int code);

} // namespace velt::serial
