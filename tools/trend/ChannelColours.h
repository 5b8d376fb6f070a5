#pragma once
// One colour per channel, shared by the lines, their marks, the legend
// and the channel check boxes. Picked to stay apart on a white chart.

#include <QColor>

#include <array>

namespace velt::trend {

inline QColor channelColour(int ch)
{
    static const std::array<QColor, 8> colours{
        QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
        QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf),
    };
    return colours[static_cast<std::size_t>(ch) % colours.size()];
}

} // namespace velt::trend
