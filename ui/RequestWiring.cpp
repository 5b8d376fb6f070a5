// The read, set and action buttons of frmMain: every name in the command
// table is connected to one press handler, and replies are decoded into the
// window through its own apply.

#include "frmMain.h"

#include "protocol/CommandSet.h"
#include "windowrequests/WindowDecoder.h"

#include <QPushButton>

namespace velt::ui {

void frmMain::connectRequestButtons()
{
    for (const protocol::ButtonCommand& command : protocol::commandTable()) {
        QPushButton* b = button(command.name);
        if (!b) continue; // tests check that every name has its button
        connect(b, &QPushButton::clicked, this, [this, name = command.name] { pressRequestButton(name); });
    }
}

// A tool using the port would have its frames interleaved with ours.
void frmMain::pressRequestButton(const std::string& name)
{
    if (!requests_ || !portFree()) return;
    if (requests_->press(name) == windowrequests::RequestButtons::PressResult::Sent) noReply_->requestWritten();
}

// Valid from load to unload, like the pipeline it drives.
void frmMain::loadRequestButtons()
{
    auto applyUpdate = [this](const protocol::FieldUpdate& update) { apply(update); };
    pipeline_->setDecoder(windowrequests::makeDecoder(*this, applyUpdate));
    requests_ = std::make_unique<windowrequests::RequestButtons>(*this, *pipeline_, messages_, clock_, applyUpdate);
}

} // namespace velt::ui
