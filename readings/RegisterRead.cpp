/*
 * Sorts an engine failure into one of the five outcomes the trend shows; no failure means Ok.
 */
#include "RegisterRead.h"

namespace velt::readings {

ReadOutcome outcomeOf(const std::optional<engine::Failure>& failure)
{
    if (!failure) return ReadOutcome::Ok;
    using engine::ErrorKind;
    switch (failure->kind) {
    case ErrorKind::Timeout: return ReadOutcome::NoReply;
    case ErrorKind::Exception: return ReadOutcome::Exception;
    case ErrorKind::BadCrc:
    case ErrorKind::WrongAddress:
    case ErrorKind::WrongFunction:
    case ErrorKind::WrongLength:
    case ErrorKind::WrongEcho:
    case ErrorKind::NeverQuiet: return ReadOutcome::BadReply;
    case ErrorKind::PortLost:
    case ErrorKind::PortClosed:
    case ErrorKind::Cancelled: return ReadOutcome::PortLost;
    }
    // Any kind not listed above falls back to NoReply.
    return ReadOutcome::NoReply;
}

} // namespace velt::readings
