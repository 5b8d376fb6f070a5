// Numbers typed into the set buttons' fields: any text parses or is
// refused, and the readings agree with each other.

#include "protocol/TypedNumber.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const int tenPower = data[0] % 21;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto scaled = velt::protocol::roundScaled(text, tenPower);
    const auto plain = velt::protocol::roundScaled(text, 0);
    const auto whole = velt::protocol::wholeValue(text);
    if (scaled.has_value() != plain.has_value()) std::abort();
    if (whole && (!plain || *whole != *plain)) std::abort();
    if (scaled && (*scaled > velt::protocol::kTypedNumberLimit || *scaled < -velt::protocol::kTypedNumberLimit)) std::abort();
    (void)velt::protocol::hexDigitsByte(text);
    return 0;
}
