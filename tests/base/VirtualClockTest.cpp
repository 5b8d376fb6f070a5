/*
 * Drives VirtualClock by hand: advance moves virtual milliseconds forward and fires the timers and
 * scheduled actions that fall due, in time order. The cases pin down the rules the detector tests
 * rely on. A timer repeats from the moment it was started. Ties go to the timer started first.
 * Restarting a timer or changing its interval begins a fresh count. A zero interval never ticks.
 * The tick count wraps at 32 bits.
 */
#include "base/VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using velt::VirtualClock;

TEST(VirtualClock, EnabledTimerRepeatsAtItsIntervalUntilStopped)
{
    VirtualClock clock;
    auto t = clock.createTimer();
    t->setInterval(50);
    std::vector<std::uint64_t> at;
    auto c = t->Tick.subscribe([&] {
        at.push_back(clock.now());
        if (at.size() == 3) t->stop();
    });
    t->start();
    clock.advance(1000);
    EXPECT_EQ(at, (std::vector<std::uint64_t>{50, 100, 150}));
}

TEST(VirtualClock, TimersDueAtTheSameInstantFireInTheOrderTheyWereArmed)
{
    VirtualClock clock;
    auto a = clock.createTimer();
    auto b = clock.createTimer();
    std::string order;
    auto ca = a->Tick.subscribe([&] { order += 'a'; a->stop(); });
    auto cb = b->Tick.subscribe([&] { order += 'b'; b->stop(); });
    b->setInterval(100);
    a->setInterval(100);
    // b is started first, so although both are due at 100, b fires before a; the order of the
    // setInterval calls does not decide it.
    b->start();
    a->start();
    clock.advance(100);
    EXPECT_EQ(order, "ba");
}

TEST(VirtualClock, RestartingOrChangingTheIntervalBeginsAFreshInterval)
{
    VirtualClock clock;
    auto t = clock.createTimer();
    std::vector<std::uint64_t> at;
    auto c = t->Tick.subscribe([&] { at.push_back(clock.now()); t->stop(); });
    t->setInterval(300);
    t->start();
    clock.advance(200);
    t->stop();
    t->start(); // fresh 300 from 200
    clock.advance(250);
    // Changing the interval of a running timer restarts it from now, so the tick comes at 450 + 10
    // = 460, not at 500 as counted from the restart at 200.
    t->setInterval(10); // restarts at 450
    clock.advance(100);
    EXPECT_EQ(at, (std::vector<std::uint64_t>{460}));
}

TEST(VirtualClock, ZeroIntervalNeverTicksAndEnablingTwiceDoesNotRestart)
{
    VirtualClock clock;
    auto t = clock.createTimer();
    int ticks = 0;
    auto c = t->Tick.subscribe([&] { ++ticks; });
    t->start();
    clock.advance(1000);
    EXPECT_EQ(ticks, 0);
    t->setInterval(100);
    clock.advance(50);
    // The timer has been enabled since the first start, so this start keeps the count that
    // setInterval began at 1000; the single tick therefore comes at 1100.
    t->start();
    clock.advance(50);
    EXPECT_EQ(ticks, 1);
}

TEST(VirtualClock, ScheduledActionsRunAtTheirInstantBeforeTimersDueThen)
{
    VirtualClock clock;
    auto t = clock.createTimer();
    std::string order;
    auto c = t->Tick.subscribe([&] { order += 't'; t->stop(); });
    t->setInterval(100);
    t->start();
    clock.schedule(100, [&] { order += 's'; });
    // Actions run at their own instant inside a larger advance, so this one runs first and reads
    // now() as 40; at 100 the scheduled action still runs before the timer.
    clock.schedule(40, [&] { order += std::to_string(clock.now()); });
    clock.advance(100);
    EXPECT_EQ(order, "40st");
}

TEST(VirtualClock, TickCounterWrapsAt32Bits)
{
    // Starting 16 below 2^32 and advancing 32 wraps the count to 16.
    VirtualClock clock(0xFFFFFFF0u);
    clock.advance(0x20);
    EXPECT_EQ(clock.GetTickCount(), 0x10u);
}

TEST(VirtualClock, ATimerThatOutlivesItsClockIsInert)
{
    auto clock = std::make_unique<VirtualClock>();
    auto t = clock->createTimer();
    clock.reset();
    t->setInterval(10);
    t->start();
    EXPECT_TRUE(t->enabled());
}
