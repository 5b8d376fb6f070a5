#pragma once
// What a click on a read, set or action button does, without any widget:
// look the button up, check its list, channel and values (messages go to
// the message sink), set PendingRequest, apply the clears through the
// window's callback and hand the command text to SendCommand. A check that
// fails changes nothing and sends nothing.

#include "base/Clock.h"
#include "base/MessageSink.h"
#include "protocol/Form.h"
#include "windowrequests/RequestPipeline.h"

#include <functional>
#include <string_view>

namespace velt::windowrequests {

class RequestButtons {
public:
    using Apply = std::function<void(const protocol::FieldUpdate&)>;
    enum class PressResult { Sent, PortClosed, NeedsSelection, InvalidInput, NotARequestButton };

    RequestButtons(const protocol::FormValues& form, RequestPipeline& pipeline, MessageSink& messages, const Clock& clock,
                   Apply apply);

    PressResult press(std::string_view button);

private:
    const protocol::FormValues& form_;
    RequestPipeline& pipeline_;
    MessageSink& messages_;
    const Clock& clock_;
    Apply apply_;
};

} // namespace velt::windowrequests
