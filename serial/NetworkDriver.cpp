#include "NetworkDriver.h"

namespace velt::serial {

Result<std::unique_ptr<LineDriver>, PortFault> NetworkDriver::open(const std::string& text,
                                                                   std::function<void()> arrived)
{
    auto parsed = protocol::net::parseNetworkLine(text);
    if (!parsed) return Unexpected(PortFault{parsed.error(), false, std::nullopt});
    std::unique_ptr<NetworkDriver> driver(new NetworkDriver(std::move(*parsed)));
    if (auto opened = driver->port_.open(); !opened) return Unexpected(PortFault{opened.error(), false, std::nullopt});
    driver->port_.onBytes(std::move(arrived));
    return std::unique_ptr<LineDriver>(std::move(driver));
}

int NetworkDriver::read(std::uint8_t* buf, int len)
{
    // The reason a connection broke is kept while the port stays open.
    if (const std::string why = port_.lastError(); !why.empty()) failure_ = why;
    return port_.read(buf, len);
}

// Nothing waits for the bytes to leave: the connection queues them.
int NetworkDriver::write(const std::uint8_t* buf, int len, bool again, std::uint32_t /*timeoutMs*/)
{
    failure_.clear();
    if (port_.write(buf, len, again) == len) return len;
    failure_ = port_.lastError();
    return -1;
}

} // namespace velt::serial
