#pragma once
// The serial port routines the port object relies on, as one interface so
// that a Qt backend, a recording fake or another platform can stand behind
// it. Port numbers count from 1 (COM1). Routines return 0 on success.

#include "base/Event.h"
#include "protocol/NetworkLine.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velt::serial {

class SerialLibrary {
public:
    static constexpr int kDeviceLost = -100;

    virtual ~SerialLibrary() = default;

    virtual int sio_open(int port) = 0;
    virtual int sio_close(int port) = 0;
    // baud: a baud code (LineTables); mode: data-bit | stop-bit | parity codes.
    virtual int sio_ioctl(int port, int baud, int mode) = 0;
    // mode: 3 for RTS/CTS, OR 12 for XON/XOFF; 0 for none.
    virtual int sio_flowctrl(int port, int mode) = 0;
    virtual int sio_DTR(int port, int mode) = 0;
    virtual int sio_RTS(int port, int mode) = 0;
    // The port's actual rate in bit/s.
    virtual long sio_getbaud(int port) = 0;
    // Never blocks: takes what has arrived, at most len bytes. Returns the
    // count, or 0 or less when nothing was read; kDeviceLost when the device
    // behind the open port has gone away (adapter pulled, far end closed).
    virtual int sio_read(int port, std::uint8_t* buf, int len) = 0;
    // Writes and waits for the bytes to leave, bounded by the write timeout.
    virtual int sio_write(int port, const std::uint8_t* buf, int len) = 0;
    // The same request sent again after it went unanswered: a line that
    // numbers its requests (Modbus TCP) keeps the number, so that an answer
    // to the first send still answers it.
    virtual int sio_writeAgain(int port, const std::uint8_t* buf, int len) { return sio_write(port, buf, len); }
    virtual int sio_SetWriteTimeouts(int port, std::uint32_t totalTimeouts) = 0;
    virtual int sio_GetWriteTimeouts(int port, std::uint32_t& totalTimeouts) = 0;

    // Not one of the routines above: the system's words for the last failure
    // on this port number, for the operator. Empty when nothing is known.
    virtual std::string lastError(int /*port*/) const { return {}; }
    // True when that last failure was a refused permission (on Linux: the
    // user is not in the group that owns the device).
    virtual bool lastErrorIsPermission(int /*port*/) const { return false; }

    // Backends that learn of arriving bytes from the event loop raise this
    // with the port number, so that a reader can wait instead of polling.
    // Where raisesBytesArrived() is false nothing is raised: poll sio_read.
    virtual bool raisesBytesArrived() const { return false; }
    Event<int> BytesArrived;

    // When that last failure found the device held by another program: its
    // process id where the port's lock file names it, else 0. Empty when the
    // device was not in use.
    virtual std::optional<std::int64_t> lastErrorHolder(int /*port*/) const { return std::nullopt; }

    // Replies a network line dropped since the port was opened (Modbus TCP
    // headers that do not fit the request); none on a serial device.
    virtual protocol::net::DroppedReplies droppedReplies(int /*port*/) const { return {}; }

    // False where the line tells frames apart by a header of its own (a
    // Modbus TCP line) rather than by the RTU silence at the line's rate.
    virtual bool framesBySilence(int /*port*/) const { return true; }
};

} // namespace velt::serial
