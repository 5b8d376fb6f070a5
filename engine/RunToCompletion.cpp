/*
 * Submits one request, then calls waitForEvents until the engine's callback has stored the
 * outcome, and returns that outcome.
 */
#include "RunToCompletion.h"

namespace velt::engine {

Outcome runToCompletion(TransactionEngine& engine, Request request, const std::function<void()>& waitForEvents)
{
    std::optional<Outcome> result;
    engine.submit(std::move(request), [&result](const Outcome& o) { result = o; });
    while (!result) waitForEvents();
    return *result;
}

} // namespace velt::engine
