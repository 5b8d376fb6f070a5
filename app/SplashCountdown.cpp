/*
 * Drives the splash from an injected timer. tick counts ticks, shows the main window once at
 * kShowMainAt, then stops and closes at kCloseAt. closing() makes sure the main window comes up
 * through showMainWindowOnce.
 */
#include "SplashCountdown.h"

namespace velt::app {

SplashCountdown::SplashCountdown(Clock& clock, Actions actions)
    : timer_(clock.createTimer()), actions_(std::move(actions))
{
    timer_->setInterval(kIntervalMs);
    tickConnection_ = timer_->Tick.subscribe([this] { tick(); });
}

void SplashCountdown::activated()
{
    if (closed_ || mainShown_) return;
    // Only a change: re-enabling a running timer must not restart its interval.
    if (timer_->enabled() != SplashPending) timer_->setEnabled(SplashPending);
}

// At 100 ms per tick, the main window appears after 1.5 s and the splash closes after 2 s. The
// counter is reset on close.
void SplashCountdown::tick()
{
    ++SplashTicks_;
    if (SplashTicks_ == kShowMainAt) {
        showMainWindowOnce();
    } else if (SplashTicks_ == kCloseAt) {
        timer_->stop();
        SplashTicks_ = 0;
        if (actions_.closeSplash) actions_.closeSplash();
    }
}

void SplashCountdown::pictureClicked()
{
    timer_->stop();
    if (actions_.closeSplash) actions_.closeSplash();
}

void SplashCountdown::closing()
{
    if (closed_) return;
    closed_ = true;
    timer_->stop();
    showMainWindowOnce();
}

void SplashCountdown::showMainWindowOnce()
{
    // SplashPending is cleared before the guard, so repeat calls also leave it false.
    SplashPending = false;
    if (mainShown_) return;
    mainShown_ = true;
    if (actions_.showMainWindow) actions_.showMainWindow();
}

} // namespace velt::app
