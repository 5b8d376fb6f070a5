#pragma once
// Character times on an asynchronous serial line.

#include <cstdint>

namespace velt::engine {

enum class Parity { None, Odd, Even };

// Start bit, 8 data bits, the parity bit if any, and the stop bits.
int characterBits(Parity parity, int stopBits);

// The silence that separates two frames: 3.5 characters, and a fixed
// 1,750 microseconds above 19,200 bit/s, where the character time would
// ask more of the receiver's timer than it can keep.
std::uint32_t frameSilenceMicros(long baud, int bitsPerCharacter);

// How long a scan waits for a station at a rate: the request (8 bytes)
// and the ID reply (7 bytes) on the line at the longest character (11
// bits), rounded up, and 12 ms for the station's turnaround. The request
// counts too because an adapter may report a write done before the bytes
// have left. 0 or less: no line time.
int scanTimeoutMs(long baud);

} // namespace velt::engine
