#pragma once
// Gathers request bytes into frames the way a Modbus RTU slave does: a frame
// ends when the line has been quiet for 3.5 character times, or as soon as a
// request of a known length (functions 01-06: 8 bytes; 15 and 16: 9 plus
// the byte count) is complete. Time is passed in, in milliseconds.

#include "protocol/FrameCodec.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velt::sim {

// 3.5 characters of 11 bits at the rate, rounded up to whole ms; above
// 19200 bit/s the fixed 1.75 ms. Never below 2 ms, so that one tick of a
// millisecond timer cannot split a frame.
int QuietTimeMs(int baud);

// The full length of a request that starts with these bytes, when its
// function tells; nullopt until it can be told or for other functions.
std::optional<std::size_t> ExpectedRequestLength(std::span<const std::uint8_t> partial);

class SlaveFramer {
public:
    explicit SlaveFramer(int quietMs) : quietMs_(quietMs) {}

    // Bytes that arrived at nowMs; returns the frames they completed. A gap
    // of the quiet time before them ends the frame gathered so far.
    std::vector<protocol::Bytes> receive(std::span<const std::uint8_t> bytes, std::uint64_t nowMs);
    // The frame gathered so far, once the line has been quiet long enough.
    std::optional<protocol::Bytes> idle(std::uint64_t nowMs);
    // When idle() will end the current frame; nullopt with nothing gathered.
    std::optional<std::uint64_t> quietDeadline() const;
    void clear() { partial_.clear(); }
    int quietMs() const { return quietMs_; }

private:
    int quietMs_;
    protocol::Bytes partial_;
    std::uint64_t lastByteMs_ = 0;
};

} // namespace velt::sim
