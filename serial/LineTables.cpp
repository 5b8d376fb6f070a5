/*
 * Fills the parallel text and code tables once, then converts between a rate and the library's
 * baud code by searching the rate texts.
 */
#include "LineTables.h"

#include <charconv>

namespace velt::serial {

std::array<std::string, 20> BaudRateTexts;
std::array<std::int16_t, 20> BaudRateCodes{};
std::array<std::string, 5> ParityTexts;
std::array<std::int16_t, 5> ParityCodes{};
std::array<std::string, 4> DataBitsTexts;
std::array<std::int16_t, 4> DataBitsCodes{};
std::array<std::string, 2> StopBitsTexts;
std::array<std::int16_t, 2> StopBitsCodes{};
bool TablesFilled = false;

void InitLineTables()
{
    if (TablesFilled) return;
    BaudRateTexts = {"50", "75", "110", "134", "150", "300", "600", "1200", "1800", "2400",
                     "4800", "7200", "9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"};
    ParityTexts = {"None", "Even", "Odd", "Mark", "Space"};
    DataBitsTexts = {"5", "6", "7", "8"};
    StopBitsTexts = {"1", "2"};
    // A baud code is its row index, so 9600, at row 12, has code 12.
    for (std::size_t i = 0; i < BaudRateCodes.size(); ++i) BaudRateCodes[i] = static_cast<std::int16_t>(i);
    ParityCodes = {0x00, 0x18, 0x08, 0x28, 0x38};
    DataBitsCodes = {0, 1, 2, 3};
    StopBitsCodes = {0, 4};
    TablesFilled = true;
}

std::int32_t LookupBaudCode(std::int32_t rate)
{
    // This relies on the tables being filled: while the texts are empty, no row parses and the
    // result is -1.
    for (std::size_t i = 0; i < BaudRateTexts.size(); ++i) {
        const std::string& text = BaudRateTexts[i];
        std::int32_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must parse and equal the rate, so 9600 matches the text "9600" and
        // returns code 12.
        if (ec == std::errc() && end == text.data() + text.size() && value == rate) return BaudRateCodes[i];
    }
    return -1;
}

std::int32_t BaudRateOfCode(int code)
{
    InitLineTables();
    for (std::size_t i = 0; i < BaudRateCodes.size(); ++i) {
        // The code's row text is read back as a number.
        if (BaudRateCodes[i] == code) return std::stoi(BaudRateTexts[i]);
    }
    return 0;
}

} // namespace velt::serial
