#pragma once
// The engine's view of a serial line: read what has arrived, write a frame.
// A thin driver puts it over the serial routines (SerialLine.h); tests may
// put it over anything.

#include "base/Event.h"
#include "protocol/NetworkLine.h"

#include <cstdint>
#include <span>

namespace velt::engine {

class Line {
public:
    static constexpr int kLost = -1;

    virtual ~Line() = default;
    virtual bool isOpen() const = 0;
    // Never blocks: the count of bytes placed in buf (at most len), 0 for
    // none, kLost when the device behind the port has gone away.
    virtual int read(std::uint8_t* buf, int len) = 0;
    // Returns once the bytes have left (or the write timed out); false when
    // the write failed.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
    // The same request again after it went unanswered (see SerialLibrary::sio_writeAgain).
    virtual bool writeAgain(std::span<const std::uint8_t> bytes) { return write(bytes); }
    // True when BytesArrived is raised, and raised again for whatever
    // arrives after a read that came back short; otherwise the engine polls
    // read().
    virtual bool notifiesArrival() const = 0;
    // Replies the line itself dropped so far, unseen by read() (a Modbus TCP
    // line drops those whose header does not fit); none on a serial line.
    virtual protocol::net::DroppedReplies droppedReplies() const { return {}; }
    // True when the line itself never hands over a reply to an earlier
    // request (Modbus TCP's transaction id): then no late reply needs guarding.
    virtual bool tellsLateReplies() const { return false; }

    Event<> BytesArrived;
};

} // namespace velt::engine
