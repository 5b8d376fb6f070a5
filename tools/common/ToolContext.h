#pragma once
// What a tool window gets from the main window: its clock, serial routines
// and open port object, its monitor box and message seam, the arbiter of
// its port, and a few of its controls read or set through callbacks. The
// program fills it from frmMain; tests fill it from fakes.

#include "base/Clock.h"
#include "base/MessageSink.h"
#include "engine/LineTiming.h"
#include "protocol/LineAfterWrite.h"
#include "base/MonitorSink.h"
#include "serial/PortArbiter.h"
#include "serial/SerialLibrary.h"
#include "serial/cComm.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace velt::tools {

struct LineChoice {
    int port = 0;   // 1 is COM1
    long baud = 0;
    int address = 0;
};

struct ToolContext {
    Clock& clock;
    serial::SerialLibrary& library;
    serial::cComm& port; // the main window's port object
    MonitorSink& monitor;
    MessageSink& messages;
    serial::PortArbiter& portUse;
    // The main window's station address (Slaveaddr); nullopt when it is not 0 to 255.
    std::function<std::optional<int>()> stationAddress;
    // Parity and stop bits the main window opened its port with.
    std::function<engine::Parity()> parity;
    std::function<int()> stopBits;
    // The port numbers of the main window's port list, in its order.
    std::function<std::vector<int>()> ports;
    // Selects port, rate and station address in the main window.
    std::function<void(const LineChoice&)> selectInMainWindow;
    // Puts a station address into the main window's 地址 (after a tool wrote it to the module).
    std::function<void(int)> setStationAddress;
    // Opens the main window's port again at other line settings; true when it is open.
    std::function<bool(const protocol::LineSettings&)> reopenPort;
    // The window's settings store (the user's channel labels live there); may be null.
    QSettings* settings = nullptr;
    // Asks a yes/no question; true for yes.
    std::function<bool(const std::string&)> confirm;
    // True while the main window's Auto-find scans (it opens and closes the
    // window's port object itself).
    std::function<bool()> autoFindRunning;
    // True for a port that is a network line, where a rate means nothing.
    std::function<bool(int port)> isNetworkPort;
};

// What a tool says when Auto-find has the ports.
inline constexpr char kAutoFindBusyText[] = "自动查找正在进行，请稍候!";

} // namespace velt::tools
