#include "EngineReply.h"

namespace velt::readings {

RegisterReply trendReply(const engine::Outcome& outcome)
{
    RegisterReply reply{outcome.failure, outcome.ok() ? outcome.registers() : std::vector<std::uint16_t>{}, false};
    reply.retried = outcome.retried(); // also an answer taken after its timeout
    return reply;
}

} // namespace velt::readings
