#include "tools/trend/TrendPortLink.h"

#include "base/VirtualClock.h"
#include "protocol/FrameCodec.h"
#include "serial/cComm.h"
#include "support/FakeSerialLibrary.h"
#include "support/Recorders.h"

#include <gtest/gtest.h>

#include <optional>

namespace velt {
namespace {

Bytes framed(std::string_view text)
{
    return MakeFrame(text).value();
}

class TrendPortLinkTest : public ::testing::Test {
protected:
    TrendPortLinkTest()
    {
        comm.InitObject(*pollTimer);
        comm.OpenComm(1, 9600, 0, 0);
    }
    void read(std::uint16_t first, std::uint16_t count)
    {
        link.reader()(first, count, [this](const RegisterReply& r) { reply = r; });
    }
    std::string sent() const
    {
        const auto it = lib.written.find(1);
        return it == lib.written.end() ? std::string() : BytesToHex(it->second);
    }

    VirtualClock clock;
    test::FakeSerialLibrary lib;
    std::unique_ptr<Timer> pollTimer = clock.createTimer();
    cComm comm{lib, clock};
    test::RecordingMonitor monitor;
    TrendPortLink link{clock, lib, comm, [] { return std::uint8_t{1}; }, monitor};
    std::optional<RegisterReply> reply;
};

TEST_F(TrendPortLinkTest, ReadsThroughTheEngineOnTheBorrowedPortAndGivesItBack)
{
    bool logFrames = false;
    link.setLogFrames([&] { return logFrames; });
    read(0x28, 2);
    EXPECT_TRUE(comm.StandingAside());
    clock.advance(10);
    EXPECT_EQ(sent(), "01 03 00 28 00 02 44 03");
    lib.queueRead(1, framed("01 03 04 00 FF FF 9C"));
    clock.advance(10);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ok());
    EXPECT_EQ(reply->words, (std::vector<std::uint16_t>{0x00FF, 0xFF9C}));
    EXPECT_TRUE(monitor.appended.empty());

    logFrames = true;
    reply.reset();
    read(0x28, 1);
    clock.advance(10);
    lib.queueRead(1, framed("01 03 02 00 01"));
    clock.advance(10);
    ASSERT_TRUE(reply);
    EXPECT_EQ(monitor.appended, (std::vector<std::string>{"发送: \r\n01 03 00 28 00 01 04 02",
                                                          "接收: \r\n" + BytesToHex(framed("01 03 02 00 01"))}));

    link.release();
    EXPECT_FALSE(comm.StandingAside());
}

TEST_F(TrendPortLinkTest, ASilentModuleIsNoReplyAfterTheRetries)
{
    read(0x28, 8);
    clock.advance(2900);
    EXPECT_FALSE(reply);
    clock.advance(200);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->outcome, ReadOutcome::NoReply);
    EXPECT_EQ(lib.callsNamed("sio_write").size(), 3u);
}

TEST_F(TrendPortLinkTest, AClosedPortIsLostAtOnceAndNotBorrowed)
{
    comm.CloseComm();
    read(0x28, 8);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->outcome, ReadOutcome::PortLost);
    EXPECT_FALSE(link.borrowing());
}

TEST_F(TrendPortLinkTest, StoppingMidReadEndsItAndThenGivesThePortBack)
{
    read(0x28, 8);
    clock.advance(10);
    link.release();
    EXPECT_TRUE(comm.StandingAside());  // the engine still owes its answer
    clock.advance(10);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->outcome, ReadOutcome::PortLost);
    EXPECT_FALSE(link.borrowing());
    EXPECT_FALSE(comm.StandingAside());
}

TEST(TrendReplyTest, EngineErrorsInTheTrendsTerms)
{
    using engine::ErrorKind;
    const struct {
        ErrorKind kind;
        ReadOutcome outcome;
    } cases[] = {
        {ErrorKind::Timeout, ReadOutcome::NoReply},      {ErrorKind::BadCrc, ReadOutcome::BadReply},
        {ErrorKind::WrongAddress, ReadOutcome::BadReply}, {ErrorKind::WrongFunction, ReadOutcome::BadReply},
        {ErrorKind::WrongLength, ReadOutcome::BadReply},  {ErrorKind::Exception, ReadOutcome::Exception},
        {ErrorKind::PortLost, ReadOutcome::PortLost},     {ErrorKind::PortClosed, ReadOutcome::PortLost},
        {ErrorKind::Cancelled, ReadOutcome::PortLost},
    };
    for (const auto& c : cases) {
        engine::Outcome o;
        o.failure = engine::Failure{c.kind, 0x02};
        const RegisterReply r = trendReply(o);
        EXPECT_EQ(r.outcome, c.outcome) << engine::errorName(c.kind);
        EXPECT_EQ(r.exceptionCode, c.kind == ErrorKind::Exception ? 0x02 : 0) << engine::errorName(c.kind);
    }
}

} // namespace
} // namespace velt
