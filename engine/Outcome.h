#pragma once
// What one transaction ends with: the checked reply, or a typed error.
// Errors are values with English names; an exception carries its code and
// the name from the exception table the window uses.

#include "protocol/FrameCodec.h"
#include "protocol/NetworkLine.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velt::engine {

enum class ErrorKind {
    Timeout,       // no complete reply within the timeout
    BadCrc,
    WrongAddress,  // from another station than the one asked
    WrongFunction, // neither the function asked nor its exception
    WrongLength,   // a byte count that does not fit the request
    WrongEcho,     // a write's reply that does not echo its register and value (or count)
    Exception,     // the station refused the request
    PortLost,      // the device went away
    PortClosed,    // the port is not open
    Cancelled,     // dropped by cancelAll() before it finished
    NeverQuiet,    // bytes kept coming where the line had to go quiet before a send
};

struct Failure {
    ErrorKind kind = ErrorKind::Timeout;
    std::uint8_t exceptionCode = 0; // for Exception
    // What the line dropped while the request ran: a Modbus TCP gateway that
    // answers, but never so that the answer fits, is not a silent one.
    protocol::net::DroppedReplies dropped{};
    // For NeverQuiet: what came meanwhile, and for how long.
    std::uint64_t noiseBytes = 0;
    std::uint32_t noiseMs = 0;
    bool operator==(const Failure&) const = default;
};

// "timeout", "bad CRC", "wrong address", ... ("exception" for Exception).
std::string errorName(ErrorKind kind);
// One line for people, in English as the command speaks: "timeout",
// "exception 02: illegal data address", or for a timeout with dropped
// replies "3 replies dropped: wrong transaction id".
std::string describe(const Failure& failure);
// "3 replies dropped: wrong transaction id", "2 replies dropped: 1 wrong
// protocol id, 1 wrong length"; "" when none were.
std::string describe(const protocol::net::DroppedReplies& dropped);

struct Outcome {
    std::optional<Failure> failure; // empty: reply is the checked answer
    protocol::Bytes reply;                    // on failure, what the last attempt gathered
    int attempts = 0;               // sends made for this request
    std::size_t staleBytes = 0;     // bytes discarded before its sends or behind its reply

    bool late = false;              // answered after its timeout, while a retry waited

    // Needed more than one send, or came after its timeout.
    bool retried() const { return attempts > 1 || late; }

    bool ok() const { return !failure; }
    // The register values of a 03 or 04 reply, high byte first; empty otherwise.
    std::vector<std::uint16_t> registers() const;
};

} // namespace velt::engine
