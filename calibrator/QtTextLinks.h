#pragma once
// The calibrator's line over Qt: a serial port (QSerialPort at the
// description's settings) or a raw TCP socket. Opening a socket is
// asynchronous; done once connected, or with why not.

#include "base/Result.h"
#include "calibrator/Description.h"
#include "calibrator/TextLink.h"

#include <functional>
#include <memory>
#include <string>

namespace velt::calibrator {

using LinkOpened = std::function<void(Result<std::unique_ptr<TextLink>, std::string> link)>;

// A device path ("/dev/ttyUSB0"); settings from the description.
Result<std::unique_ptr<TextLink>, std::string> openSerialLink(const std::string& device,
                                                              const SerialSettings& settings);
// A raw TCP socket; gives up after waitMs.
void openTcpLink(const std::string& host, std::uint16_t port, int waitMs, LinkOpened done);

} // namespace velt::calibrator
