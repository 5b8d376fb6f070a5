/*
 * Moves the batch to other line settings by reopening the main window's port through the batch's
 * own session. Each reopen failure becomes a message that names either the settings or whoever now
 * holds the port.
 */
#include "WindowLine.h"

namespace velt::batchwindow {

WindowLine::WindowLine(tools::ToolContext& context, tools::WindowPortSession& session)
    : context_(context), session_(session)
{
}

void WindowLine::moveTo(const protocol::LineSettings& line, Done done)
{
    const auto moved = session_.reopen(line);
    if (moved) return done({});
    const std::string settings = commission::lineText(line);
    switch (moved.error()) {
    case serial::ReopenFailure::NotHolder: return done(Unexpected("the port was taken by " + context_.portUse.user()));
    case serial::ReopenFailure::NoPort: return done(Unexpected("the port cannot be reopened at " + settings));
    // NotOpened falls through to the general message after the switch, as would any failure value
    // not listed here.
    case serial::ReopenFailure::NotOpened: break;
    }
    done(Unexpected("the port could not be reopened at " + settings));
}

} // namespace velt::batchwindow
