#pragma once

#include <string>

namespace velt {

// The monitor box as the protocol side sees it: AppendMonitor adds the
// text and a CR LF (the text may itself hold CR LF line breaks).
class MonitorSink {
public:
    virtual ~MonitorSink() = default;
    virtual void AppendMonitor(const std::string& text) = 0;
};

} // namespace velt
