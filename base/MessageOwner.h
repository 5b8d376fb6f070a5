#pragma once
// Whose message box it is. The windows share one message seam; a tool
// window wraps it in OwnedMessages, so that its boxes sit on it and carry
// its title, not the main window's.

#include "MessageSink.h"

class QObject;

namespace velt {

class MessageOwner {
public:
    explicit MessageOwner(QObject* owner);
    ~MessageOwner();
    MessageOwner(const MessageOwner&) = delete;
    MessageOwner& operator=(const MessageOwner&) = delete;

    // The window showing a message now; nullptr for the main window.
    static QObject* current();

private:
    QObject* previous_;
};

class OwnedMessages : public MessageSink {
public:
    OwnedMessages(MessageSink& messages, QObject* owner) : messages_(messages), owner_(owner) {}
    void showMessage(const std::string& text, MessageIcon icon, const std::string& title) override
    {
        const MessageOwner scope(owner_);
        messages_.showMessage(text, icon, title);
    }

private:
    MessageSink& messages_;
    QObject* owner_;
};

} // namespace velt
