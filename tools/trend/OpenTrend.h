#pragma once
// 实时曲线 as the main window opens it: the trend on the window's open
// port (borrowed only while sampling runs), asking the station address the
// window shows, its frames and failures in the window's monitor box. The
// window deletes itself, and gives the port back, when closed.

#include "base/Clock.h"
#include "base/MessageSink.h"
#include "pipeline/MonitorSink.h"
#include "serial/SerialLibrary.h"
#include "serial/cComm.h"

#include <cstdint>
#include <functional>

class QWidget;

namespace velt {

class TrendWindow;

TrendWindow* openTrendWindow(Clock& clock, SerialLibrary& library, cComm& comm, std::function<std::uint8_t()> station,
                             MonitorSink& monitor, MessageSink& messages, QWidget* parent = nullptr);

} // namespace velt
