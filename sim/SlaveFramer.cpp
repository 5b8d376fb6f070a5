/*
 * Works out RTU frame timing and splits a byte stream into request frames, either by a known
 * length or by a silent gap. SlaveFramer keeps the partial frame and the time its last bytes
 * arrived. The caller passes the time into receive and idle, and uses quietDeadline to know when
 * to call idle.
 */
#include "SlaveFramer.h"

#include <algorithm>

namespace velt::sim {

int QuietTimeMs(int baud)
{
    if (baud <= 0) return 2;
    if (baud > 19200) return 2;
    // Worked: 9600 gives 4011 µs, rounded up to 5 ms; 19200 gives 3 ms; 1200 gives 33 ms.
    const int us = (3'500 * 11 * 1'000 + baud - 1) / baud; // 3.5 chars * 11 bits, in microseconds
    return std::max(2, (us + 999) / 1000);
}

std::optional<std::size_t> ExpectedRequestLength(std::span<const std::uint8_t> partial)
{
    if (partial.size() < 2) return std::nullopt;
    switch (partial[1]) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06: return 8;
    case 0x0F:
    case 0x10:
        if (partial.size() < 7) return std::nullopt;
        // Byte 6 is the data byte count after address, function, start and quantity. The 9 covers
        // those 7 bytes and the CRC, so a write of 2 registers (count 4) is 13 bytes.
        return 9 + static_cast<std::size_t>(partial[6]);
    default: return std::nullopt;
    }
}

std::vector<protocol::Bytes> SlaveFramer::receive(std::span<const std::uint8_t> bytes, std::uint64_t nowMs)
{
    std::vector<protocol::Bytes> frames;
    if (bytes.empty()) return frames;
    // Checked before appending, so a gap ends the old frame instead of merging it with the new
    // bytes.
    if (auto ended = idle(nowMs)) frames.push_back(std::move(*ended));
    for (const auto b : bytes) {
        partial_.push_back(b);
        const auto expected = ExpectedRequestLength(partial_);
        if (expected && partial_.size() >= *expected) {
            frames.push_back(std::move(partial_));
            partial_.clear();
        }
    }
    lastByteMs_ = nowMs;
    return frames;
}

std::optional<protocol::Bytes> SlaveFramer::idle(std::uint64_t nowMs)
{
    if (partial_.empty() || nowMs < lastByteMs_ + static_cast<std::uint64_t>(quietMs_)) return std::nullopt;
    protocol::Bytes frame = std::move(partial_);
    partial_.clear();
    return frame;
}

std::optional<std::uint64_t> SlaveFramer::quietDeadline() const
{
    if (partial_.empty()) return std::nullopt;
    return lastByteMs_ + static_cast<std::uint64_t>(quietMs_);
}

} // namespace velt::sim
