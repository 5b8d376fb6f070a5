#pragma once
// The module's register map as the tool uses it, shared by the command set
// and the simulated module. Registers are 16-bit holding registers unless
// noted; a channel register is base + channel (0 to 7).

#include <cstdint>

namespace velt::reg {

inline constexpr int kChannels = 8;

inline constexpr std::uint16_t AdProtocol1 = 0x0000;      // + ch, function 03, unsigned offset binary
inline constexpr std::uint16_t AdProtocol2 = 0x0000;      // + ch, input register, function 04, unsigned
inline constexpr std::uint16_t DataPosition = 0x0014;     // 0x14..0x16, six BCD bytes
inline constexpr std::uint16_t StationAddress = 0x001E;
inline constexpr std::uint16_t BaudRate = 0x001F;         // code, see the bt list
inline constexpr std::uint16_t InternalTemperature = 0x0020; // signed tenths
inline constexpr std::uint16_t RandomId = 0x0021;
inline constexpr std::uint16_t StopBits = 0x0022;         // 0 = 1.0, 1 = 1.5, 2 = 2.0
inline constexpr std::uint16_t Parity = 0x0023;           // 0 none, 1 odd, 2 even
inline constexpr std::uint16_t Restart = 0x0025;
inline constexpr std::uint16_t PhysicalValue = 0x0028;    // + ch, signed tenths, -2048 marks an error
inline constexpr std::uint16_t UpperLimit = 0x003C;       // + ch, signed tenths
inline constexpr std::uint16_t LowerLimit = 0x0050;       // + ch, signed tenths
inline constexpr std::uint16_t InputType = 0x00DC;        // + ch
inline constexpr std::uint16_t Clock = 0x00F0;            // 0xF0..0xF6: Y M D h m weekday s, BCD low bytes
inline constexpr std::uint16_t DisplayType = 0x0118;      // + ch, 0 AD, 1 physical
inline constexpr std::uint16_t Recording = 0x012F;        // 1 on, 0 off
inline constexpr std::uint16_t RecordInterval = 0x0130;   // seconds
inline constexpr std::uint16_t RecordPosition = 0x0131;   // 0x131..0x132, 32-bit, high first
inline constexpr std::uint16_t RecordMode = 0x0140;       // + ch, 0 AD, 1 physical
inline constexpr std::uint16_t AdVortan = 0x0190;         // + ch, signed
inline constexpr std::uint16_t ConversionRate = 0x0258;   // + ch, code 0..8
inline constexpr std::uint16_t FullScaleOffset = 0x02F8;  // + ch, signed tenths
inline constexpr std::uint16_t ErrorOutput = 0x05DC;      // + ch, signed tenths

inline constexpr std::int16_t kPhysicalValueError = -2048;

// Writing this to Restart makes the module restart; any other value is refused.
inline constexpr std::uint16_t kRestartConfirmValue = 0x55AA;

} // namespace velt::reg
