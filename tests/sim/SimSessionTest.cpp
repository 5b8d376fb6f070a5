// The module on its line, on virtual time: when reply bytes leave, with and
// without faults and pacing.

#include "base/VirtualClock.h"
#include "protocol/FrameCodec.h"
#include "sim/LineSettings.h"
#include "sim/SimSession.h"
#include "sim/SlaveProtocol.h"

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::sim;

namespace {

// One chunk handed to the session's output, stamped with the virtual time it left.
struct Written {
    std::uint64_t at;
    protocol::Bytes bytes;
};

class Session : public ::testing::Test {
protected:
    // Must run before send, since session stays null until then. The sink stamps each chunk with
    // clock.now(), so the tests can check when bytes leave.
    void start(SessionOptions options = {})
    {
        session = std::make_unique<SimSession>(module, clock, options, [this](std::span<const std::uint8_t> b) {
            written.push_back({clock.now(), protocol::Bytes(b.begin(), b.end())});
        });
    }
    // The request arrives whole, in one receive call.
    void send(std::string_view text) { session->receive(*protocol::MakeFrame(text)); }
    // Joins all chunks so a split or paced reply can be compared with a whole frame.
    protocol::Bytes all() const
    {
        protocol::Bytes out;
        for (const auto& w : written) out.insert(out.end(), w.bytes.begin(), w.bytes.end());
        return out;
    }
    // Dereferences each parse result, so every text given here must be a valid fault.
    static std::vector<FaultRule> faults(std::initializer_list<const char*> texts)
    {
        std::vector<FaultRule> out;
        for (const auto* t : texts) out.push_back(*ParseFault(t));
        return out;
    }

    VirtualClock clock{123456};
    ModuleModel module{ModuleConfig{}, LocalTime{}, 0};
    std::unique_ptr<SimSession> session;
    std::vector<Written> written;
    // A fresh module's reply to a read of register 0x1E, station address 1.
    const protocol::Bytes stationReply = *protocol::MakeFrame("01 03 02 00 01");
};

} // namespace

// Without faults or pacing the reply leaves at the same virtual time the request came in.
TEST_F(Session, AnswersAtOnceWithoutFaults)
{
    start();
    clock.advance(40);
    send("01 03 00 1E 00 01");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].at, 40u);
    EXPECT_EQ(written[0].bytes, stationReply);

    // A request of unknown length is answered once the line has been quiet.
    send("01 11");
    EXPECT_EQ(written.size(), 1u);
    // At 9600 baud the quiet time is 5 ms, so the 0x11 request is framed only at the fifth
    // millisecond and answered with exception 01.
    clock.advance(4);
    EXPECT_EQ(written.size(), 1u);
    clock.advance(1);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].bytes, *protocol::MakeFrame("01 91 01"));
}

// The delay holds the whole reply back 500 ms, and the split sends its second part 200 ms after
// the first; together the parts are the unchanged reply.
TEST_F(Session, TimedFaultsHoldTheirGaps)
{
    start({9600, false, faults({"delay:500", "split:200"})});
    send("01 03 00 1E 00 01");
    EXPECT_TRUE(written.empty());
    clock.advance(1000);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].at, 500u);
    EXPECT_EQ(written[1].at, 700u);
    EXPECT_EQ(all(), stationReply);
}

// The first reply is untouched, silent drops the second, and the CRC fault spoils the third while
// keeping its length.
TEST_F(Session, SilentAndWrongCrcFaults)
{
    start({9600, false, faults({"silent,every=2", "crc,every=3"})});
    std::vector<protocol::Bytes> replies;
    for (int i = 0; i < 3; ++i) {
        written.clear();
        send("01 03 00 1E 00 01");
        clock.advance(100);
        replies.push_back(all());
    }
    EXPECT_EQ(replies[0], stationReply);
    EXPECT_TRUE(replies[1].empty());
    ASSERT_EQ(replies[2].size(), stationReply.size());
    EXPECT_FALSE(protocol::CheckFrame(replies[2], static_cast<int>(replies[2].size())));
}

TEST_F(Session, PacesBytesAtTheLineRate)
{
    start({1200, true, {}}); // 9.17 ms a character
    send("01 03 00 1E 00 01");
    clock.advance(200);
    std::vector<std::uint64_t> times;
    for (const auto& w : written) {
        ASSERT_EQ(w.bytes.size(), 1u);
        times.push_back(w.at);
    }
    EXPECT_EQ(times, (std::vector<std::uint64_t>{0, 9, 18, 27, 36, 45, 55}));
    EXPECT_EQ(all(), stationReply);

    // A second request while the first reply is on the line waits its turn.
    written.clear();
    send("01 03 00 1E 00 01");
    send("01 03 00 1E 00 01");
    clock.advance(200);
    // Fourteen is two seven-byte replies, sent one after the other.
    ASSERT_EQ(written.size(), 14u);
    EXPECT_EQ(written[7].at, 200u + 65u); // the first reply takes 7 x 9.17 ms, rounded up
}

// A 1 s interval with recording on, and 3 s of session clock later, gives a record position of 3:
// the model reads its time from the session.
TEST_F(Session, TheModelsTimeIsTheSessionsTime)
{
    start();
    send("01 06 01 30 00 01");
    send("01 06 01 2f 00 01");
    clock.advance(3000);
    written.clear();
    send("01 03 01 31 00 02");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].bytes, *protocol::MakeFrame("01 03 04 00 00 00 03"));
}

// The write to 0x130 and the multiple write that covers it are echoed but leave the interval at
// its default 10. The recording flag at 0x12F is stored.
TEST_F(Session, AnIgnoredWriteIsAnsweredButNotStored)
{
    start({9600, false, faults({"ignore-write:0x130"})});
    send("01 06 01 30 00 3C"); // record interval: ignored
    send("01 06 01 2f 00 01"); // recording: stored
    send("01 10 01 2F 00 02 04 00 00 00 3C"); // covers 0x130: ignored whole
    clock.advance(10);
    written.clear();
    send("01 03 01 2F 00 02");
    EXPECT_EQ(all(), *protocol::MakeFrame("01 03 04 00 01 00 0A"));
    written.clear();
    send("01 06 01 30 00 00"); // out of range: refused as it would be
    EXPECT_EQ(all(), *protocol::MakeFrame("01 86 03"));
}

// The baud write is answered at the old settings. From then on the module listens at 19200, so a
// 9600 master goes unheard until it changes too.
TEST_F(Session, AModuleAtOtherLineSettingsHearsNothing)
{
    start();
    LineSettings master{9600, 1, LineParity::NoneOrEven};
    session->setLineCheck([&master](const ModuleModel& m) { return lineMismatch(master, m); });
    send("01 06 00 1F 00 06"); // to 19200: answered as before, heard from the next request on
    EXPECT_EQ(all(), *protocol::MakeFrame("01 06 00 1F 00 06"));
    written.clear();
    send("01 03 00 1F 00 01");
    EXPECT_TRUE(written.empty());
    master.baud = 19200;
    send("01 03 00 1F 00 01");
    EXPECT_EQ(all(), *protocol::MakeFrame("01 03 02 00 06"));
}

// 0x22 holds stop bits, 0x23 parity and 0x1F the baud code. A fresh module is heard only at 9600,
// one stop bit, no parity. Parity 1 is heard only by Odd, and parity 2 by NoneOrEven.
TEST(LineSettings, WhatTheModuleHears)
{
    struct Row {
        const char* writes; // to a fresh module at 9600, no parity, 1 stop bit
        LineSettings master;
        bool heard;
    };
    const Row table[] = {
        {"", {9600, 1, LineParity::None}, true},
        {"", {9600, 1, LineParity::NoneOrEven}, true},
        {"", {19200, 1, LineParity::None}, false},
        {"", {9600, 2, LineParity::None}, false},
        {"", {9600, 1, LineParity::Odd}, false},
        {"", {9600, 1, LineParity::Even}, false},
        {"01 06 00 23 00 01", {9600, 1, LineParity::Odd}, true},
        {"01 06 00 23 00 01", {9600, 1, LineParity::NoneOrEven}, false},
        {"01 06 00 23 00 02", {9600, 1, LineParity::NoneOrEven}, true},
        {"01 06 00 22 00 01", {9600, 2, LineParity::None}, true}, // 1.5 stop bits, heard with 2
        {"01 06 00 22 00 02", {9600, 1, LineParity::None}, false},
        {"01 06 00 1F 00 0B", {115200, 1, LineParity::None}, true},
        {"", {0, 1, LineParity::None}, false}, // a rate the line does not name
    };
    for (const auto& row : table) {
        ModuleModel module{ModuleConfig{}, LocalTime{}, 0};
        // An empty writes text leaves the module fresh; otherwise the write must be answered.
        if (*row.writes) {
            ASSERT_TRUE(sim::Serve(module, *protocol::MakeFrame(row.writes), 0)) << row.writes;
        }
        // lineMismatch gives something false when the module hears the master.
        EXPECT_EQ(!lineMismatch(row.master, module), row.heard) << row.writes << " / " << describe(row.master);
    }
}
