/*
 * Drives SplashCountdown on a virtual clock with two recording callbacks, one that brings up the
 * main window and one that closes the splash, each logging the clock time in ms. With
 * SplashPending set, activated starts the timer. The 15th tick, at 1500 ms, makes the main window
 * and clears SplashPending. The 20th tick, at 2000 ms, closes the splash, stops the timer and
 * resets the tick count. A picture click before the 15th tick runs both callbacks at once; a click
 * after it runs only the close.
 */
#include "app/SplashCountdown.h"
#include "base/VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velt {
namespace {

struct CountdownFixture : ::testing::Test {
    VirtualClock clock;
    std::vector<std::string> log; // "main@ms", "close@ms"
    // countdown is declared after clock and log because its callbacks use both.
    app::SplashCountdown countdown{clock, {[this] { log.push_back("main@" + std::to_string(clock.now())); },
                                      [this] {
                                          // As the window does: closing() runs, then it goes.
                                          countdown.closing();
                                          log.push_back("close@" + std::to_string(clock.now()));
                                      }}};
    void startPending()
    {
        // SplashPending must be set before activated, or the timer is not started.
        countdown.SplashPending = true;
        countdown.activated();
    }
};

TEST_F(CountdownFixture, MainWindowAtTheFifteenthTickSplashClosesAtTheTwentieth)
{
    startPending();
    // 1499 ms is 14 ticks of 100 ms, one short of the tick that makes the main window.
    clock.advance(1499);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(countdown.SplashTicks(), 14);
    EXPECT_TRUE(countdown.SplashPending);
    clock.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"main@1500"}));
    EXPECT_FALSE(countdown.SplashPending);
    EXPECT_TRUE(countdown.Timer1().enabled());
    clock.advance(499);
    EXPECT_EQ(countdown.SplashTicks(), 19);
    clock.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"main@1500", "close@2000"}));
    EXPECT_FALSE(countdown.Timer1().enabled());
    EXPECT_EQ(countdown.SplashTicks(), 0);
    clock.advance(10000);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(CountdownFixture, ActivationRunsTheCountdownOnlyWhileTheMainWindowIsPending)
{
    countdown.activated(); // nothing pending: the timer stays off
    clock.advance(5000);
    EXPECT_FALSE(countdown.Timer1().enabled());
    EXPECT_EQ(countdown.SplashTicks(), 0);

    startPending();
    clock.advance(50);
    // A repeated activation keeps the running interval: the main window still comes 1500 ms after
    // the start at 5000, at 6500.
    countdown.activated(); // again while running: the interval is not restarted
    clock.advance(1450);
    EXPECT_EQ(log, (std::vector<std::string>{"main@6500"}));

    // Once the main window is up, activations no longer stop the countdown.
    countdown.activated();
    EXPECT_TRUE(countdown.Timer1().enabled());
    clock.advance(500);
    EXPECT_EQ(log, (std::vector<std::string>{"main@6500", "close@7000"}));
}

TEST_F(CountdownFixture, ClosingBeforeTheMainWindowBringsItUpFirstAndOnlyOnce)
{
    startPending();
    clock.advance(300);
    countdown.pictureClicked();
    EXPECT_EQ(log, (std::vector<std::string>{"main@300", "close@300"}));
    EXPECT_FALSE(countdown.SplashPending);
    EXPECT_FALSE(countdown.Timer1().enabled());
    countdown.closing();
    countdown.activated(); // a late activation must not restart a closed splash
    clock.advance(5000);
    EXPECT_EQ(log.size(), 2u);
    // Three ticks had passed at 300 ms when the click closed the splash, and the count stays there
    // because a closed splash is never restarted.
    EXPECT_EQ(countdown.SplashTicks(), 3);
}

TEST_F(CountdownFixture, ClickAfterTheMainWindowOnlyClosesTheSplash)
{
    startPending();
    clock.advance(1700);
    countdown.pictureClicked();
    EXPECT_EQ(log, (std::vector<std::string>{"main@1500", "close@1700"}));
    clock.advance(5000);
    EXPECT_EQ(log.size(), 2u);
}

} // namespace
} // namespace velt
