/*
 * Adapts a serial-library port to the engine's Line. Reads and writes go to the library by port
 * number, and the library's arrival notices for all ports are filtered down to this one. The port
 * object stands aside for the whole life of the line.
 */
#include "SerialLine.h"

namespace velt::engine {

SerialLine::SerialLine(serial::SerialLibrary& library, serial::cComm& comm) : library_(library), comm_(comm)
{
    comm_.SetStandAside(true);
    arrival_ = library_.BytesArrived.subscribe([this](int port) {
        if (port == comm_.PortNo()) BytesArrived();
    });
}

SerialLine::~SerialLine()
{
    comm_.SetStandAside(false);
}

int SerialLine::read(std::uint8_t* buf, int len)
{
    if (!comm_.PortOpen()) return 0;
    const int n = library_.sio_read(comm_.PortNo(), buf, len);
    // A lost device is reported as kLost, so the engine ends the request with PortLost; other
    // negative results count as nothing read.
    if (n == serial::SerialLibrary::kDeviceLost) return kLost;
    return n > 0 ? n : 0;
}

bool SerialLine::write(std::span<const std::uint8_t> bytes)
{
    const int n = library_.sio_write(comm_.PortNo(), bytes.data(), static_cast<int>(bytes.size()));
    return n == static_cast<int>(bytes.size());
}

bool SerialLine::writeAgain(std::span<const std::uint8_t> bytes)
{
    const int n = library_.sio_writeAgain(comm_.PortNo(), bytes.data(), static_cast<int>(bytes.size()));
    return n == static_cast<int>(bytes.size());
}

std::uint32_t silenceOf(serial::SerialLibrary& library, const serial::cComm& comm, Parity parity, int stopBits)
{
    // Modbus TCP frames by its header; an RTU-over-TCP line has a serial bus
    // behind it, at the rate the port was given.
    if (!library.framesBySilence(comm.PortNo())) return 0;
    return frameSilenceMicros(library.sio_getbaud(comm.PortNo()), characterBits(parity, stopBits));
}

} // namespace velt::engine
