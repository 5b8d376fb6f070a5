/*
 * Turns a button name into a sent request: the command is looked up, built from the form values at
 * the clock's local time, and the outcome variant picks one path. A selection or input problem
 * shows a message and returns before anything changes; only a built request sets the pipeline's
 * PendingRequest, applies its field clears and sends.
 */
#include "RequestButtons.h"

#include "protocol/CommandSet.h"

namespace velt::windowrequests {

RequestButtons::RequestButtons(const protocol::FormValues& form, RequestPipeline& pipeline, MessageSink& messages,
                               const Clock& clock, Apply apply)
    : form_(form), pipeline_(pipeline), messages_(messages), clock_(clock), apply_(std::move(apply))
{
}

RequestButtons::PressResult RequestButtons::press(std::string_view button)
{
    const protocol::ButtonCommand* command = protocol::findCommand(button);
    if (!command) return PressResult::NotARequestButton;

    const protocol::BuildOutcome built = protocol::buildCommand(*command, form_, clock_.localNow());
    if (std::holds_alternative<protocol::NeedsSelection>(built)) {
        messages_.showMessage(protocol::kSelectFirstText, MessageIcon::None, "");
        return PressResult::NeedsSelection;
    }
    if (const auto* invalid = std::get_if<protocol::InvalidInput>(&built)) {
        messages_.showMessage(invalid->message, MessageIcon::Warning, "");
        return PressResult::InvalidInput;
    }

    const protocol::ButtonRequest& request = std::get<protocol::ButtonRequest>(built);
    // Set before the clears and the send, so the reply that arrives later is decoded as this kind.
    pipeline_.PendingRequest = request.kind;
    for (const protocol::FieldUpdate& clear : request.clears) apply_(clear);
    // Built texts are always well formed, so anything but Sent is a closed port.
    return pipeline_.SendCommand(request.text) == RequestPipeline::SendResult::Sent ? PressResult::Sent
                                                                                     : PressResult::PortClosed;
}

} // namespace velt::windowrequests
