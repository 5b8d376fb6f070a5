#include "engine/QtEventLoopRun.h"

#include <QEventLoop>
#include <QTimer>

namespace velt::engine {

Outcome runOnEventLoop(TransactionEngine& engine, Request request, const std::function<bool()>& giveUp)
{
    std::optional<Outcome> result;
    QEventLoop loop;
    QTimer watch;
    if (giveUp) {
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (giveUp()) engine.cancelAll();
        });
        watch.start(50);
    }
    // The callback never runs inside submit(), so quit() always finds the loop running.
    engine.submit(std::move(request), [&](const Outcome& o) {
        result = o;
        loop.quit();
    });
    loop.exec();
    return *result;
}

} // namespace velt::engine
