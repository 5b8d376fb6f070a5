#pragma once
// One transaction run to its end by spinning the event loop, for programs
// that do one thing after another (the command line). waitForEvents runs
// pending events once, waiting for one if there is none.

#include "engine/TransactionEngine.h"

#include <functional>

namespace velt::engine {

Outcome runToCompletion(TransactionEngine& engine, Request request, const std::function<void()>& waitForEvents);

} // namespace velt::engine
