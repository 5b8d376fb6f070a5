#pragma once
// One transaction run to its end on Qt's event loop (a nested QEventLoop),
// for the command line. The window never calls it: it submits and carries on.

#include "engine/TransactionEngine.h"

namespace velt::engine {

Outcome runOnEventLoop(TransactionEngine& engine, Request request);

} // namespace velt::engine
