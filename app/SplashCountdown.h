#pragma once
// The splash's countdown, free of widgets: 100 ms ticks on an injected
// timer; the main window comes up at the 15th tick and the splash goes at
// the 20th. The window only forwards its activations, clicks and closing.

#include "base/Clock.h"

#include <functional>
#include <memory>

namespace velt::app {

class SplashCountdown {
public:
    static constexpr int kIntervalMs = 100;
    static constexpr int kShowMainAt = 15;
    static constexpr int kCloseAt = 20;

    struct Actions {
        std::function<void()> showMainWindow;
        std::function<void()> closeSplash; // ends in closing()
    };

    SplashCountdown(Clock& clock, Actions actions);

    // True from start-up until the main window is shown.
    bool SplashPending = false;
    int SplashTicks() const { return SplashTicks_; }
    bool mainWindowShown() const { return mainShown_; }
    Timer& Timer1() { return *timer_; }

    // The splash became the active window: the countdown runs while the main
    // window is pending. Once the main window is up, activations leave the
    // countdown alone, so the splash always goes at the 20th tick.
    void activated();
    // A click on the picture ends the splash at once.
    void pictureClicked();
    // The splash is closing, by whatever path: the countdown stops, and the
    // main window comes up first if it never has, so that the program never
    // ends without it.
    void closing();

private:
    void tick();
    void showMainWindowOnce();

    std::unique_ptr<Timer> timer_;
    Connection tickConnection_;
    Actions actions_;
    int SplashTicks_ = 0;
    bool mainShown_ = false;
    bool closed_ = false;
};

} // namespace velt::app
