#pragma once
// The real clock: QTimer-backed timers, the monotonic millisecond counter
// and the event loop.

#include "Clock.h"

#include <QElapsedTimer>

namespace velt {

class QtClock : public Clock {
public:
    QtClock();
    std::uint32_t GetTickCount() const override;
    std::uint64_t microsecondsNow() const override;
    std::unique_ptr<Timer> createTimer() override;
    void runPendingEvents() override;
    LocalTime localNow() const override;

private:
    QElapsedTimer started_;
    std::uint32_t base_;
};

} // namespace velt
