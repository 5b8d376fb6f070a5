/*
 * Picks the network driver for a device text that looks like a network line, and the serial driver
 * otherwise, handing arrived to whichever one opens.
 */
#include "LineDriver.h"

#include "serial/NetworkDriver.h"
#include "serial/SerialDriver.h"

namespace velt::serial {

Result<std::unique_ptr<LineDriver>, PortFault> openLineDriver(const std::string& device, std::function<void()> arrived)
{
    if (protocol::net::looksLikeNetworkLine(device)) return NetworkDriver::open(device, std::move(arrived));
    return SerialDriver::open(device, std::move(arrived));
}

} // namespace velt::serial
