/*
 * Opens a serial port through a port object and, once it is open, wraps it in the engine's line
 * along with the frame silence for its parity and stop bits. Closing drops that line before the
 * port object closes the port.
 */
#include "OwnPort.h"

namespace velt::engine {

OwnPort::OwnPort(serial::SerialLibrary& library, Clock& clock)
    : library_(library), pollTimer_(clock.createTimer()), comm_(library, clock)
{
    comm_.InitObject(*pollTimer_);
}

OwnPort::~OwnPort()
{
    close();
}

std::int32_t OwnPort::open(int port, int baud, Parity parity, int stopBits)
{
    // OpenComm takes parity as an index (0 none, 1 odd, 2 even) and stop bits as 1 for two, 0
    // otherwise.
    const int parityIndex = parity == Parity::Odd ? 1 : parity == Parity::Even ? 2 : 0;
    const std::int32_t code = comm_.OpenComm(port, baud, stopBits == 2 ? 1 : 0, parityIndex);
    if (code != serial::cComm::OpenOk) return code;
    // The engine reads for itself; the port object's polls would find nothing.
    pollTimer_->stop();
    line_.emplace(library_, comm_);
    silence_ = silenceOf(library_, comm_, parity, stopBits);
    return code;
}

void OwnPort::close()
{
    line_.reset();
    if (comm_.PortOpen()) comm_.CloseComm();
}

} // namespace velt::engine
