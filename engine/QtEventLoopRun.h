#pragma once
// One transaction run to its end on Qt's event loop (a nested QEventLoop),
// for the command line. The window never calls it: it submits and carries on.

#include "engine/TransactionEngine.h"

#include <functional>

namespace velt::engine {

// giveUp, asked every 50 ms while the request runs, cancels it when true
// (for a request that changes nothing, such as a read).
Outcome runOnEventLoop(TransactionEngine& engine, Request request, const std::function<bool()>& giveUp = {});

} // namespace velt::engine
