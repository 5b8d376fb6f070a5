#pragma once

#include "base/MessageSink.h"

class QWidget;

namespace velt {

// Shows messages as modal QMessageBoxes over the given parent.
class QtMessageSink : public MessageSink {
public:
    explicit QtMessageSink(QWidget* parent = nullptr) : parent_(parent) {}
    void showMessage(const std::string& text, MessageIcon icon, const std::string& title) override;

private:
    QWidget* parent_;
};

} // namespace velt
