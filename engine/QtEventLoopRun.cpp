#include "engine/QtEventLoopRun.h"

#include <QEventLoop>

namespace velt::engine {

Outcome runOnEventLoop(TransactionEngine& engine, Request request)
{
    std::optional<Outcome> result;
    QEventLoop loop;
    // The callback never runs inside submit(), so quit() always finds the loop running.
    engine.submit(std::move(request), [&](const Outcome& o) {
        result = o;
        loop.quit();
    });
    loop.exec();
    return *result;
}

} // namespace velt::engine
