/*
 * Tests RequestPipeline against a fake port and a fake clock. SendCommand parses hex text, appends
 * the CRC, writes the frame and logs it. Received bytes are collected until the port goes quiet,
 * then handed to the decoder with the PendingRequest kind, one settle time later. Short or CRC-bad
 * frames are dropped. Exception replies are logged and named but not decoded. The auto-find kind
 * leaves the bytes on the port untouched.
 */
#include "windowrequests/RequestPipeline.h"

#include "support/PipelineRig.h"

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::windowrequests;
using namespace velt::test;

namespace {

// A valid 7-byte reply with its CRC, shared by the tests. Its length is what DataLen reports when
// it is left unread.
const protocol::Bytes kReply{0x01, 0x03, 0x02, 0x00, 0x1E, 0x38, 0x4C};

// Records what the decoder got and the clock time, so the tests can check timing as well as
// content.
struct Decoded {
    std::int32_t kind;
    protocol::Bytes reply;
    std::uint64_t at;
    bool operator==(const Decoded&) const = default;
};

class PipelineTest : public ::testing::Test, protected PipelineRig {
protected:
    void SetUp() override
    {
        pipeline.setDecoder([this](std::int32_t kind, const protocol::Bytes& r) { decoded.push_back({kind, r, clock.now()}); });
        lib.openablePorts = {1};
        // Each test starts with port 1 open; the port-closed test closes it again itself.
        ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    }
    // Bytes that the next poll (at a multiple of 50 ms) picks up.
    void arrive(protocol::Bytes bytes) { lib.queueRead(1, std::move(bytes)); }
    // Sets the kind before sending because the decoder later gets whatever PendingRequest holds.
    // Clears the monitor so later checks see only receive-side lines.
    void request(std::int32_t kind, const char* text = "01 03 00 1F 00 01")
    {
        pipeline.PendingRequest = kind;
        ASSERT_EQ(pipeline.SendCommand(text), RequestPipeline::SendResult::Sent);
        monitor.appended.clear();
    }

    std::vector<Decoded> decoded;
};

} // namespace

TEST_F(PipelineTest, SendCommandWritesTheFrameAndLogsItInHex)
{
    pipeline.PendingRequest = 13;
    EXPECT_EQ(pipeline.SendCommand("01 03 00 1F 00 01"), RequestPipeline::SendResult::Sent);
    EXPECT_EQ(lib.written[1], (protocol::Bytes{0x01, 0x03, 0x00, 0x1F, 0x00, 0x01, 0xB5, 0xCC}));
    EXPECT_EQ(monitor.appended, std::vector<std::string>{"发送: \r\n01 03 00 1F 00 01 B5 CC"});
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PipelineTest, PortClosedShowsTheMessageAndSendsAndLogsNothing)
{
    comm.CloseComm();
    pipeline.PendingRequest = 3;
    EXPECT_EQ(pipeline.SendCommand("01 03 00 2A 00 01"), RequestPipeline::SendResult::PortClosed);
    EXPECT_EQ(messages.shown, (std::vector<ShownMessage>{{"串口未打开!", MessageIcon::Information, ""}}));
    EXPECT_TRUE(lib.written[1].empty());
    EXPECT_TRUE(monitor.appended.empty());
    EXPECT_EQ(pipeline.PendingRequest, 3);
}

TEST_F(PipelineTest, AMalformedCommandTextSendsLogsAndShowsNothing)
{
    EXPECT_EQ(pipeline.SendCommand("01 03 00 1F 00 1G"), RequestPipeline::SendResult::Malformed);
    EXPECT_TRUE(lib.written[1].empty());
    EXPECT_TRUE(monitor.appended.empty());
    EXPECT_TRUE(messages.shown.empty());
}

// Traced: the poll at 50 takes the bytes, OnComm at 200 starts Timer1, and 300 ms of quiet later,
// at 500, the reply is decoded and Timer1 stops.
TEST_F(PipelineTest, AReplyIsDecodedAndLoggedOneSettleTimeAfterTheQuietGap)
{
    request(13);
    arrive(kReply);             // poll at 50 takes it
    clock.advance(199);
    EXPECT_FALSE(Timer1->enabled());
    clock.advance(1);           // OnComm at 200, the third tick after
    EXPECT_TRUE(Timer1->enabled());
    clock.advance(299);
    EXPECT_TRUE(decoded.empty());
    clock.advance(1);
    EXPECT_EQ(decoded, (std::vector<Decoded>{{13, kReply, 500}}));
    EXPECT_EQ(monitor.appended, std::vector<std::string>{"接收: \r\n01 03 02 00 1E 38 4C"});
    EXPECT_EQ(pipeline.RxFrame, kReply);
    EXPECT_FALSE(Timer1->enabled());
}

// The second burst arrives before the first has settled, so the bytes are joined and decoded once,
// complete, at 700.
TEST_F(PipelineTest, AReplySplitInTwoBurstsIsDecodedOnceWithAllItsBytes)
{
    request(13);
    arrive({0x01, 0x03, 0x02});
    clock.advance(249);         // first burst at 50, reported at 200
    arrive({0x00, 0x1E, 0x38, 0x4C});
    clock.advance(1000);        // second at 250, reported at 400, settled at 700
    EXPECT_EQ(decoded, (std::vector<Decoded>{{13, kReply, 700}}));
    EXPECT_EQ(monitor.appended.size(), 1u);
}

// Each bad input gets a full second on its own. DataLen of 0 shows that dropped bytes are
// consumed, not left behind.
TEST_F(PipelineTest, ShortAndBadCrcRepliesAreDroppedWithoutALogLine)
{
    request(3);
    protocol::Bytes badCrc = kReply;
    badCrc.back() ^= 0xFF;
    for (const protocol::Bytes& bad : {protocol::Bytes{0x01}, badCrc, protocol::Bytes{0x01, 0x03}}) {
        arrive(bad);
        clock.advance(1000);
    }
    EXPECT_TRUE(decoded.empty());
    EXPECT_TRUE(monitor.appended.empty());
    EXPECT_EQ(comm.DataLen(), 0) << "the dropped bytes are gone from the port object";
}

// PendingRequest is not cleared by a handled reply, so a second good reply is decoded with the
// same kind 8.
TEST_F(PipelineTest, TwoGoodRepliesForOneRequestAreBothHandled)
{
    request(8);
    arrive(kReply);
    clock.advance(1000);
    arrive(kReply);
    clock.advance(1000);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[1].kind, 8);
    EXPECT_EQ(monitor.appended.size(), 2u);
}

// All 7 bytes stay on the port and nothing is decoded or logged while the pending kind is
// kAutoFindOwnsPort.
TEST_F(PipelineTest, NothingIsHandledWhileAutoFindOwnsThePort)
{
    request(RequestPipeline::kAutoFindOwnsPort);
    arrive(kReply);
    Timer1->start(); // a tick while -1 only stops the timer
    clock.advance(1000);
    EXPECT_FALSE(Timer1->enabled());
    EXPECT_TRUE(decoded.empty());
    EXPECT_TRUE(monitor.appended.empty());
    EXPECT_EQ(comm.DataLen(), 7) << "the bytes are left for the detector";
}

// The raw frame is logged first, then a line naming the function and exception code. The decoder
// is not called.
TEST_F(PipelineTest, AnExceptionReplyIsLoggedAndNamedButNotDecoded)
{
    request(4);
    arrive({0x01, 0x83, 0x02, 0xC0, 0xF1});
    clock.advance(1000);
    EXPECT_TRUE(decoded.empty());
    EXPECT_EQ(monitor.appended, (std::vector<std::string>{"接收: \r\n01 83 02 C0 F1", "异常响应: 功能码 83, 异常码 02 (非法数据地址)"}));
}

// Codes with a known name get it in parentheses; 0x0C has none, so its line ends at the code.
TEST_F(PipelineTest, ExceptionCodesAreNamedInTheMonitorsLanguage)
{
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0x01, "异常响应: 功能码 86, 异常码 01 (非法功能)"},
        {0x03, "异常响应: 功能码 86, 异常码 03 (非法数据值)"},
        {0x04, "异常响应: 功能码 86, 异常码 04 (从站设备故障)"},
        {0x06, "异常响应: 功能码 86, 异常码 06 (从站设备忙)"},
        {0x0B, "异常响应: 功能码 86, 异常码 0B (网关目标设备无响应)"}, // from a gateway
        {0x0C, "异常响应: 功能码 86, 异常码 0C"},
    };
    for (const auto& [code, line] : cases) {
        // Hex2 gives the code as two hex digits; MakeFrame appends the CRC.
        auto frame = protocol::MakeFrame("01 86 " + protocol::Hex2(code));
        ASSERT_TRUE(frame);
        request(0, "01 06 00 1E 00 02");
        arrive(*frame);
        clock.advance(1000);
        // Exactly two lines, the raw frame and its name, because request() cleared the monitor.
        ASSERT_EQ(monitor.appended.size(), 2u);
        EXPECT_EQ(monitor.appended[1], line);
    }
}

// AllowMonitor gates only the logging; decoding goes on.
TEST_F(PipelineTest, WithoutAllowMonitorRepliesAreDecodedButNotLogged)
{
    request(9);
    pipeline.AllowMonitor = false;
    arrive(kReply);
    clock.advance(1000);
    EXPECT_EQ(decoded.size(), 1u);
    EXPECT_TRUE(monitor.appended.empty());
}
