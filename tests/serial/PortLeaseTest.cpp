// One user of the window's port at a time: taking, refusing, letting go,
// and being stopped by whoever closes the port.

#include "serial/PortArbiter.h"

#include <gtest/gtest.h>

namespace velt::test {

TEST(PortLease, OneUserAtATimeUntilItLetsGo)
{
    serial::PortArbiter arbiter;
    auto overview = arbiter.take("模块总览", [] {});
    ASSERT_TRUE(overview);
    EXPECT_TRUE(arbiter.busy());
    EXPECT_EQ(arbiter.user(), "模块总览");
    EXPECT_FALSE(arbiter.take("总线扫描", [] {}));

    overview->release();
    EXPECT_FALSE(arbiter.busy());
    EXPECT_EQ(arbiter.user(), "");
    {
        auto scan = arbiter.take("总线扫描", [] {});
        ASSERT_TRUE(scan);
        serial::PortLease moved = std::move(*scan);
        EXPECT_TRUE(moved.held());
        EXPECT_FALSE(scan->held());
        scan.reset(); // the moved-from lease frees nothing
        EXPECT_TRUE(arbiter.busy());
    }
    EXPECT_FALSE(arbiter.busy()); // destroyed with its scope
}

TEST(PortLease, StoppingAsksTheHolderOnceAndFreesThePort)
{
    serial::PortArbiter arbiter;
    int stops = 0;
    auto lease = arbiter.take("模块总览", [&] { ++stops; });
    arbiter.stopUser();
    arbiter.stopUser();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(arbiter.busy());
    EXPECT_FALSE(lease->held());

    // A stale lease let go later does not free the next holder.
    auto next = arbiter.take("总线扫描", [] {});
    lease.reset();
    EXPECT_TRUE(arbiter.busy());
    EXPECT_TRUE(next->held());
}

TEST(PortLease, AHolderMayLetGoInsideItsStop)
{
    serial::PortArbiter arbiter;
    std::optional<serial::PortLease> lease;
    lease = arbiter.take("模块总览", [&] { lease.reset(); });
    arbiter.stopUser();
    EXPECT_FALSE(lease);
    EXPECT_FALSE(arbiter.busy());
}

TEST(PortLease, BusyText)
{
    EXPECT_EQ(serial::portBusyText("模块总览"), "串口正被模块总览使用，请稍候!");
}

} // namespace velt::test
