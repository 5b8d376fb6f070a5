// One user of the window's port at a time: taking, refusing, letting go,
// being stopped by whoever closes the port, and moving the port to other
// line settings without giving it up.

#include "serial/PortArbiter.h"

#include "base/VirtualClock.h"
#include "serial/cComm.h"
#include "support/FakeSerialLibrary.h"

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

// The window's port object, open on COM1 at 9600 8N1, lent to the arbiter.
class PortReopen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(port.OpenComm(1, 9600, 0, 0), serial::cComm::OpenOk);
        arbiter.lend(&port);
        reopened_ = arbiter.Reopened.subscribe([this](const serial::PortReopened& r) { reopened.push_back(r); });
        library.clearCalls();
    }

    VirtualClock clock;
    test::FakeSerialLibrary library;
    serial::cComm port{library, clock};
    serial::PortArbiter arbiter;
    std::vector<serial::PortReopened> reopened;
    Connection reopened_;
};

TEST_F(PortReopen, TheHolderMovesThePortAndKeepsItNobodyIsStopped)
{
    int stops = 0;
    auto lease = arbiter.take("批量配置", [&] { ++stops; });
    int taken = 0;
    auto onTaken = arbiter.Taken.subscribe([&] { ++taken; });
    const protocol::LineSettings there{19200, 2, 2, 5};
    ASSERT_TRUE(arbiter.reopen(*lease, there));
    EXPECT_TRUE(port.PortOpen());
    EXPECT_EQ(library.callsNamed("sio_close").size(), 1u);
    EXPECT_EQ(library.callsNamed("sio_ioctl"), (std::vector<std::string>{"sio_ioctl(1,13,31)"})); // 19200 8E2
    EXPECT_TRUE(lease->held());
    EXPECT_EQ(arbiter.user(), "批量配置");
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(taken, 0);
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_EQ(reopened[0].line, there);
    EXPECT_EQ(reopened[0].openCode, serial::cComm::OpenOk);

    // The port does not open again: said, and the holder still holds it.
    library.failing.insert("sio_open");
    EXPECT_EQ(arbiter.reopen(*lease, protocol::LineSettings{9600, 0, 1, 5}).error(), serial::ReopenFailure::NotOpened);
    EXPECT_FALSE(port.PortOpen());
    ASSERT_EQ(reopened.size(), 2u);
    EXPECT_EQ(reopened[1].openCode, serial::cComm::OpenFailed);
    EXPECT_TRUE(lease->held());
}

// Refused before the port is touched: nothing closes, nothing is shown.
TEST_F(PortReopen, OnlyTheHolderMovesThePortAndOnlyToWhatItCanTake)
{
    auto lease = arbiter.take("批量配置", [] {});
    serial::PortArbiter other;
    auto foreign = other.take("模块总览", [] {});
    serial::PortLease released;
    const struct {
        const char* what;
        const serial::PortLease& by;
        protocol::LineSettings line;
        serial::ReopenFailure failure;
    } cases[] = {
        {"another arbiter's lease", *foreign, {19200, 0, 1, 1}, serial::ReopenFailure::NotHolder},
        {"a lease let go", released, {19200, 0, 1, 1}, serial::ReopenFailure::NotHolder},
        {"a rate the port lacks", *lease, {12345, 0, 1, 1}, serial::ReopenFailure::NotOpened},
        {"a parity the port lacks", *lease, {19200, 3, 1, 1}, serial::ReopenFailure::NotOpened},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = arbiter.reopen(c.by, c.line);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.failure);
    }
    EXPECT_TRUE(library.calls.empty());
    EXPECT_TRUE(port.PortOpen());
    EXPECT_TRUE(reopened.empty());

    arbiter.lend(nullptr);
    EXPECT_EQ(arbiter.reopen(*lease, protocol::LineSettings{19200, 0, 1, 1}).error(), serial::ReopenFailure::NoPort);
    lease->release();
    EXPECT_EQ(arbiter.reopen(*lease, protocol::LineSettings{19200, 0, 1, 1}).error(), serial::ReopenFailure::NotHolder);
}

TEST(PortLease, BusyText)
{
    EXPECT_EQ(serial::portBusyText("模块总览"), "串口正被模块总览使用，请稍候!");
}

} // namespace velt::test
