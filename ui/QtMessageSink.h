#pragma once

#include "base/MessageSink.h"

#include <memory>

class QMessageBox;
class QWidget;

namespace velt::ui {

// Shows messages as modal QMessageBoxes over the window whose message it
// is (MessageOwner), else over the given parent.
class QtMessageSink : public MessageSink {
public:
    explicit QtMessageSink(QWidget* parent = nullptr) : parent_(parent) {}
    void showMessage(const std::string& text, MessageIcon icon, const std::string& title) override;

    // The box showMessage runs: on its owner, titled after it when no
    // title is given, and wide enough that the title is not cut.
    std::unique_ptr<QMessageBox> makeBox(const std::string& text, MessageIcon icon, const std::string& title) const;

private:
    QWidget* parent_;
};

} // namespace velt::ui
