#include "EngineReply.h"

namespace velt::readings {
namespace {

RegisterReply replyOf(const engine::Outcome& outcome)
{
    if (outcome.ok()) return RegisterReply{ReadOutcome::Ok, outcome.registers(), 0};
    using engine::ErrorKind;
    switch (outcome.failure->kind) {
    case ErrorKind::Timeout: return {ReadOutcome::NoReply, {}, 0};
    case ErrorKind::Exception: return {ReadOutcome::Exception, {}, outcome.failure->exceptionCode};
    case ErrorKind::BadCrc:
    case ErrorKind::WrongAddress:
    case ErrorKind::WrongFunction:
    case ErrorKind::WrongLength:
    case ErrorKind::WrongEcho: return {ReadOutcome::BadReply, {}, 0};
    case ErrorKind::PortLost:
    case ErrorKind::PortClosed:
    case ErrorKind::Cancelled: return {ReadOutcome::PortLost, {}, 0};
    }
    return {ReadOutcome::NoReply, {}, 0};
}

} // namespace

RegisterReply trendReply(const engine::Outcome& outcome)
{
    RegisterReply reply = replyOf(outcome);
    reply.retried = outcome.retried(); // also an answer taken after its timeout
    return reply;
}

} // namespace velt::readings

