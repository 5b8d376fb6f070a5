#pragma once
// The engine's line over the serial routines, on a port that a port object
// holds open: the window's, borrowed while a tool works, or one of the
// engine's own (OwnPort). While a SerialLine lives, the port object stands
// aside: its polls leave the port's input to the engine, and its timer and
// burst reporting run on unchanged, so the window's own timing is kept.
// Bytes that were waiting when the line was borrowed are discarded and
// counted by the engine before its first send.

#include "engine/Line.h"
#include "engine/LineTiming.h"
#include "serial/SerialLibrary.h"
#include "serial/cComm.h"

namespace velt::engine {

class SerialLine : public Line {
public:
    SerialLine(serial::SerialLibrary& library, serial::cComm& comm);
    ~SerialLine() override;
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    bool isOpen() const override { return comm_.PortOpen(); }
    int read(std::uint8_t* buf, int len) override;
    bool write(std::span<const std::uint8_t> bytes) override;
    bool writeAgain(std::span<const std::uint8_t> bytes) override;
    bool notifiesArrival() const override { return library_.raisesBytesArrived(); }
    protocol::net::DroppedReplies droppedReplies() const override { return library_.droppedReplies(comm_.PortNo()); }
    bool tellsLateReplies() const override { return !library_.framesBySilence(comm_.PortNo()); }

private:
    serial::SerialLibrary& library_;
    serial::cComm& comm_;
    Connection arrival_;
};

// The frame silence of the line the port object has open (its actual rate),
// for the given parity and stop bits.
std::uint32_t silenceOf(serial::SerialLibrary& library, const serial::cComm& comm, Parity parity, int stopBits);

} // namespace velt::engine
