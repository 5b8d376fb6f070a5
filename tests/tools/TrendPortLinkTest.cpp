/*
 * Tests the link through which the trend reads registers over the main window's serial port. The
 * fixture opens port 1 of a fake serial library at 9600 on virtual time and builds a tool context
 * whose station is 1 and whose parity and stop bits come from fields a test may change between
 * reads. take() claims the port arbiter under the trend's name, reader() sends one read and calls
 * back with a reply, and release() hands the port back. A read without the port, or one cut short
 * by closing the port or by release(), ends as PortLost. A last test maps each engine error kind
 * to the trend's read outcome.
 */
#include "tools/trend/TrendPortLink.h"
#include "readings/EngineReply.h"

#include "base/VirtualClock.h"
#include "protocol/FrameCodec.h"
#include "serial/cComm.h"
#include "support/FakeSerialLibrary.h"
#include "support/Recorders.h"

#include <gtest/gtest.h>

#include <optional>

namespace velt {
namespace {

// Builds a whole frame, checksum included, from hex text. value() relies on each text given here
// making a frame.
protocol::Bytes framed(std::string_view text)
{
    return protocol::MakeFrame(text).value();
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
        // reply is cleared first so a test can tell a new answer from the one before.
        reply.reset();
        link.reader()(first, count, [this](const readings::RegisterReply& r) { reply = r; });
    }
    std::string sent() const
    {
        // Port 1's written bytes as hex, or an empty string before anything was sent.
        const auto it = lib.written.find(1);
        return it == lib.written.end() ? std::string() : protocol::BytesToHex(it->second);
    }
    // The window closing its port: it takes the port back first.
    void closePort()
    {
        // The arbiter is cleared before the port closes, so the trend's read ends as PortLost and
        // does not wait on a closed port.
        portUse.stopUser();
        comm.CloseComm();
    }

    VirtualClock clock;
    test::FakeSerialLibrary lib;
    std::unique_ptr<Timer> pollTimer = clock.createTimer();
    serial::cComm comm{lib, clock};
    test::RecordingMonitor monitor;
    test::RecordingMessageSink messages;
    serial::PortArbiter portUse;
    engine::Parity parity = engine::Parity::None;
    int stopBits = 1;
    // Only the station, parity and stop-bit getters are filled in. The other slots of the context
    // stay empty or null.
    tools::ToolContext context{clock,    lib,
                               comm,     monitor,
                               messages, portUse,
                               [] { return std::optional<int>(1); },
                               [this] { return parity; },
                               [this] { return stopBits; },
                               {},       {},
                               {},       {},
                               nullptr,  {},
                               {},       {}};
    trend::TrendPortLink link{context};
    std::optional<readings::RegisterReply> reply;
};

TEST_F(TrendPortLinkTest, ReadsThroughTheEngineWhileHoldingThePortAndGivesItBack)
{
    bool logFrames = false;
    link.setLogFrames([&] { return logFrames; });
    ASSERT_TRUE(link.take());
    EXPECT_EQ(portUse.user(), "实时曲线");
    read(0x28, 2);
    // While the link holds the port, the main window's own comm object stands aside.
    EXPECT_TRUE(comm.StandingAside());
    // The first 10 ms are the silence before a send, and only then is the request on the wire.
    clock.advance(10);
    EXPECT_EQ(sent(), "01 03 00 28 00 02 44 03");
    lib.queueRead(1, framed("01 03 04 00 FF FF 9C"));
    clock.advance(10);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ok());
    EXPECT_EQ(reply->words, (std::vector<std::uint16_t>{0x00FF, 0xFF9C}));
    // With frame logging off, nothing reaches the monitor.
    EXPECT_TRUE(monitor.appended.empty());

    // setLogFrames takes a function, so changing this flag takes effect at the next read without
    // calling it again.
    logFrames = true;
    read(0x28, 1);
    clock.advance(10);
    lib.queueRead(1, framed("01 03 02 00 01"));
    clock.advance(10);
    ASSERT_TRUE(reply);
    EXPECT_EQ(monitor.appended, (std::vector<std::string>{"发送: \r\n01 03 00 28 00 01 04 02",
                                                          "接收: \r\n" + protocol::BytesToHex(framed("01 03 02 00 01"))}));

    link.release();
    EXPECT_FALSE(portUse.busy());
    EXPECT_FALSE(comm.StandingAside());
}

TEST_F(TrendPortLinkTest, ASilentModuleIsNoReplyAfterTheRetries)
{
    ASSERT_TRUE(link.take());
    read(0x28, 8);
    // Three tries of 1000 ms, each retry at once: the line was quiet all along.
    clock.advance(2990);
    EXPECT_FALSE(reply);
    clock.advance(20);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->outcome(), readings::ReadOutcome::NoReply);
    // Exactly one write per try.
    EXPECT_EQ(lib.callsNamed("sio_write").size(), 3u);
}

TEST_F(TrendPortLinkTest, OneUserOfThePortAtATime)
{
    // Not sampling: no port, nothing written.
    read(0x28, 8);
    // The reply comes at once, without the clock moving.
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->outcome(), readings::ReadOutcome::PortLost);
    EXPECT_FALSE(portUse.busy());

    // Sampling: another tool is told the trend has the port.
    ASSERT_TRUE(link.take());
    // A second tool asking for a session is refused, and the refusal names the trend.
    auto other = tools::WindowPortSession::open(context, "模块总览", {});
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), "串口正被实时曲线使用，请稍候!");
    link.release();

    // Another tool has it: the trend says so and does not sample.
    auto overview = portUse.take("模块总览", [] {});
    auto taken = link.take();
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), "串口正被模块总览使用，请稍候!");
    read(0x28, 8);
    EXPECT_EQ(reply->outcome(), readings::ReadOutcome::PortLost);
    overview->release();

    // With the port closed, take fails with its own text. Through all of this, nothing was written
    // to the line.
    comm.CloseComm();
    taken = link.take();
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), "串口未打开!");
    EXPECT_TRUE(lib.callsNamed("sio_write").empty());
}

TEST_F(TrendPortLinkTest, ClosingThePortEndsTheReadAndTheTrendResumesWhenItIsOpenAgain)
{
    ASSERT_TRUE(link.take());
    read(0x28, 8);
    clock.advance(10);
    // Closing the port answers the pending read at once.
    closePort();
    ASSERT_TRUE(reply); // at once: the port is gone
    EXPECT_EQ(reply->outcome(), readings::ReadOutcome::PortLost);
    EXPECT_FALSE(portUse.busy());

    read(0x28, 8);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->outcome(), readings::ReadOutcome::PortLost);
    EXPECT_FALSE(portUse.busy());

    // After the port reopens, a read takes the port again by itself, without a fresh take().
    comm.OpenComm(1, 9600, 0, 0);
    lib.written.clear();
    read(0x28, 8);
    EXPECT_TRUE(portUse.busy());
    clock.advance(10);
    EXPECT_EQ(sent(), "01 03 00 28 00 08 C4 04");
    lib.queueRead(1, framed("01 03 10 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08"));
    clock.advance(10);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ok());
}

TEST_F(TrendPortLinkTest, StoppingMidReadEndsItAndGivesThePortBack)
{
    ASSERT_TRUE(link.take());
    read(0x28, 8);
    clock.advance(10);
    // Releasing during a read answers that read with PortLost and lets the comm object leave its
    // standing-aside state.
    link.release();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->outcome(), readings::ReadOutcome::PortLost);
    EXPECT_FALSE(portUse.busy());
    EXPECT_FALSE(comm.StandingAside());
    // The reply that was on its way is no one's now.
    lib.queueRead(1, framed("01 03 10 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08"));
    // 100 ms later the outcome is still PortLost: the late reply reaches no callback.
    clock.advance(100);
    EXPECT_EQ(reply->outcome(), readings::ReadOutcome::PortLost);
}

TEST_F(TrendPortLinkTest, TheSilenceBeforeASendIsThatOfTheWindowsParityAndStopBits)
{
    // 3.5 characters at 9600 bit/s: 10 bits 3.65 ms, 12 bits 4.38 ms,
    // counted from the stale byte found waiting.
    const struct {
        engine::Parity parity;
        int stopBits;
        std::uint64_t quietMs;
    } cases[] = {{engine::Parity::None, 1, 4}, {engine::Parity::Even, 2, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quietMs);
        parity = c.parity;
        stopBits = c.stopBits;
        lib.written.clear();
        ASSERT_TRUE(link.take());
        lib.queueRead(1, {0x55});
        read(0x28, 1);
        // One millisecond short of the silence nothing has gone out. At the full silence the frame
        // is sent.
        clock.advance(c.quietMs - 1);
        EXPECT_EQ(sent(), "");
        clock.advance(1);
        EXPECT_EQ(sent(), "01 03 00 28 00 01 04 02");
        // The port is released after each case, so the next one takes it afresh with its own
        // parity and stop bits.
        link.release();
    }
}

TEST(TrendReplyTest, EngineErrorsInTheTrendsTerms)
{
    using engine::ErrorKind;
    const struct {
        ErrorKind kind;
        readings::ReadOutcome outcome;
    } cases[] = {
        {ErrorKind::Timeout, readings::ReadOutcome::NoReply},      {ErrorKind::BadCrc, readings::ReadOutcome::BadReply},
        {ErrorKind::WrongAddress, readings::ReadOutcome::BadReply}, {ErrorKind::WrongFunction, readings::ReadOutcome::BadReply},
        {ErrorKind::WrongLength, readings::ReadOutcome::BadReply},  {ErrorKind::Exception, readings::ReadOutcome::Exception},
        {ErrorKind::PortLost, readings::ReadOutcome::PortLost},     {ErrorKind::PortClosed, readings::ReadOutcome::PortLost},
        {ErrorKind::Cancelled, readings::ReadOutcome::PortLost},
    };
    for (const auto& c : cases) {
        engine::Outcome o;
        // Every kind carries the same code 0x02, so comparing the whole failure also checks that
        // the code comes through.
        o.failure = engine::Failure{c.kind, 0x02};
        const readings::RegisterReply r = readings::trendReply(o);
        EXPECT_EQ(r.outcome(), c.outcome) << engine::errorName(c.kind);
        EXPECT_EQ(r.failure, o.failure) << engine::errorName(c.kind); // whole, with its code
    }
}

} // namespace
} // namespace velt
