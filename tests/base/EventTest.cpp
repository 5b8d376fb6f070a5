/*
 * Checks the Event and Connection pair: subscribers run in the order they subscribed, and a
 * Connection ends its subscription when it is destroyed or disconnected, even from inside a
 * running handler. Reference arguments let a handler write a value back to whoever raised the
 * event.
 */
#include "base/Event.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using velt::Connection;
using velt::Event;

TEST(Event, SubscribersRunInSubscriptionOrderAndStopWhenTheirConnectionEnds)
{
    Event<int> e;
    std::vector<std::string> seen;
    auto a = e.subscribe([&](int v) { seen.push_back("a" + std::to_string(v)); });
    std::vector<std::string>* log = &seen;
    {
        // b's Connection is destroyed at the end of this block, so the raise with 2 reaches only
        // a, and one subscriber is left.
        auto b = e.subscribe([log](int v) { log->push_back("b" + std::to_string(v)); });
        e(1);
    }
    e(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b1", "a2"}));
    EXPECT_EQ(e.subscriberCount(), 1u);
}

TEST(Event, ASubscriberMayEndItsOwnAndOthersSubscriptionsWhileRaised)
{
    Event<> e;
    std::vector<int> seen;
    Connection second;
    Connection first = e.subscribe([&] {
        seen.push_back(1);
        // second is cut off before its turn in this same raise, so it never runs and 2 never
        // appears, not even on the first raise.
        first.disconnect();
        second.disconnect();
    });
    second = e.subscribe([&] { seen.push_back(2); });
    e();
    e();
    EXPECT_EQ(seen, std::vector<int>{1});
}

TEST(Event, ReferenceArgumentsLetAListenerAnswerBack)
{
    Event<bool&> e;
    auto c = e.subscribe([](bool& goOn) { goOn = true; });
    bool goOn = false;
    e(goOn);
    EXPECT_TRUE(goOn);
}

TEST(Event, AConnectionOutlivingItsEventIsHarmless)
{
    Connection c;
    {
        Event<> e;
        c = e.subscribe([] {});
    }
    c.disconnect();
    EXPECT_FALSE(c.connected());
}
