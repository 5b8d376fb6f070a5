#pragma once
// Recording stand-ins for the message seam and the monitor box.

#include "base/MessageOwner.h"
#include "base/MessageSink.h"
#include "base/MonitorSink.h"

#include <string>
#include <vector>

namespace velt::test {

struct ShownMessage {
    std::string text;
    MessageIcon icon;
    std::string title;
    bool operator==(const ShownMessage&) const = default;
};

class RecordingMessageSink : public MessageSink {
public:
    void showMessage(const std::string& text, MessageIcon icon, const std::string& title) override
    {
        shown.push_back({text, icon, title});
        owners.push_back(MessageOwner::current());
    }
    std::vector<ShownMessage> shown;
    std::vector<QObject*> owners; // the window each message belongs to; nullptr for the main window
};

class RecordingMonitor : public MonitorSink {
public:
    void AppendMonitor(const std::string& text) override { appended.push_back(text); }
    std::vector<std::string> appended;
};

} // namespace velt::test
