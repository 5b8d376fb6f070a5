#include "ChannelUnits.h"

namespace velt {

std::string unitOfInputType(int code)
{
    switch (code) {
    case 0x10: case 0x11: case 0x12: case 0x13:
    case 0x14: case 0x15: case 0x16: case 0x17:
        return "°C";
    case 0x22: case 0x23:
        return "mV";
    case 0x26: case 0x27: case 0x28: case 0x29:
        return "V";
    case 0x40: case 0x41: case 0x42:
        return "mA";
    default:
        return "";
    }
}

} // namespace velt
