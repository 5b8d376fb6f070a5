#pragma once
// The one seam through which windows show modal message boxes, so that
// tests capture what would be shown instead of blocking on it.

#include <string>

namespace velt {

enum class MessageIcon { None, Information, Warning, Critical };

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // An empty title means the program's own title.
    virtual void showMessage(const std::string& text, MessageIcon icon, const std::string& title) = 0;
};

} // namespace velt
