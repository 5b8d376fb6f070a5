/*
 * Implements the real clock on Qt. Each timer wraps a QTimer and forwards its timeout to the Tick
 * event. The tick counter starts at the low 32 bits of the wall clock when the QtClock is made,
 * then advances by monotonic elapsed time. runPendingEvents runs one pass of the Qt event loop.
 */
#include "QtClock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

namespace velt {
namespace {

class QtTimer : public Timer {
public:
    QtTimer()
    {
        // Asks Qt for millisecond accuracy instead of coarse, coalesced timeouts.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }
    void setEnabled(bool on) override
    {
        // Repeating the current state does nothing, so starting a running timer keeps its current
        // interval going.
        if (on == enabled_) return;
        enabled_ = on;
        apply();
    }
    bool enabled() const override { return enabled_; }
    void setInterval(int ms) override
    {
        interval_ = ms;
        // Stopping first makes any interval change, even to the same value, restart a running
        // timer from zero.
        timer_.stop();
        apply();
    }
    int interval() const override { return interval_; }

private:
    void apply()
    {
        // An interval of 0 or less keeps the QTimer stopped, so it never ticks.
        if (enabled_ && interval_ > 0) timer_.start(interval_);
        else timer_.stop();
    }
    QTimer timer_;
    bool enabled_ = false;
    int interval_ = 0;
};

} // namespace

QtClock::QtClock()
{
    started_.start();
    base_ = static_cast<std::uint32_t>(QDateTime::currentMSecsSinceEpoch());
}

std::uint32_t QtClock::GetTickCount() const
{
    // The 64-bit sum is cut to 32 bits, so the counter wraps like the system's.
    return static_cast<std::uint32_t>(base_ + static_cast<std::uint64_t>(started_.elapsed()));
}

std::uint64_t QtClock::microsecondsNow() const
{
    return static_cast<std::uint64_t>(started_.nsecsElapsed() / 1000);
}

std::unique_ptr<Timer> QtClock::createTimer()
{
    return std::make_unique<QtTimer>();
}

void QtClock::runPendingEvents()
{
    QCoreApplication::processEvents();
}

LocalTime QtClock::localNow() const
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return LocalTime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), d.dayOfWeek()};
}

} // namespace velt
