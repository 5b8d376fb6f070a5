#pragma once
// A calibrator's remote interface as lines of text, over whatever carries
// them (a serial port, a raw TCP socket; a script in tests). Lines come
// without their end; a line ends at CR, LF or both, and empty ones are dropped.

#include "base/Event.h"

#include <string>

namespace velt::calibrator {

class TextLink {
public:
    virtual ~TextLink() = default;
    // Sends text as it is (the line end included); false when the link is gone.
    virtual bool send(const std::string& text) = 0;

    Event<const std::string&> LineReceived;
    Event<const std::string&> Lost; // why
};

// Cuts received bytes into lines for a link.
class LineCutter {
public:
    template <typename F> void push(const std::string& bytes, F&& line)
    {
        for (const char c : bytes) {
            if (c != '\r' && c != '\n') {
                text_ += c;
                continue;
            }
            if (!text_.empty()) line(std::exchange(text_, std::string()));
        }
    }

private:
    std::string text_;
};

} // namespace velt::calibrator
