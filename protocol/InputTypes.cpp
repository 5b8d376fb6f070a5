#include "InputTypes.h"

#include <array>

namespace velt {
namespace {

// Codes of the entries K J R S T E B N, 0~100mV +-100mV 0~1V +-1V 0~2V +-2V,
// 0~20mA +-20mA 4~20mA, in list order.
constexpr std::array<int, 17> kTypeCodes{
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
    0x22, 0x23, 0x26, 0x27, 0x28, 0x29,
    0x40, 0x41, 0x42};

} // namespace

bool ListIndex_to_type(int intype, int& outData)
{
    const int index = intype & 0xFF;
    if (index >= static_cast<int>(kTypeCodes.size())) return false;
    outData = kTypeCodes[static_cast<std::size_t>(index)];
    return true;
}

bool type_to_ListIndex(int intype, int& outData)
{
    const int code = intype & 0xFF;
    for (std::size_t i = 0; i < kTypeCodes.size(); ++i) {
        if (kTypeCodes[i] == code) {
            outData = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

} // namespace velt
