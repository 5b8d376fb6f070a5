// The transaction engine on virtual time, over the recording fake: every
// timing is exact to the millisecond.

#include "EngineRig.h"

#include "engine/RunToCompletion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velt;
using namespace velt::engine;
using namespace velt::test;

namespace {

const Request kRead = *readRegisters(1, kReadHolding, 0x1F, 1); // 01 03 00 1F 00 01 B5 CC
constexpr const char* kReply = "01 03 02 00 05 78 47";

} // namespace

TEST(TransactionEngine, SendsAtOnceAndHandsTheReplyBackFromTheEventLoop)
{
    for (const bool notifies : {false, true}) {
        SCOPED_TRACE(notifies ? "arrival notices" : "polling");
        EngineRig rig(notifies);
        rig.submit(kRead);
        EXPECT_EQ(rig.sent(), "01 03 00 1F 00 01 B5 CC");
        EXPECT_TRUE(rig.outcomes.empty());
        rig.clock.advance(5);
        rig.reply(kReply);
        // A notice is taken at once; a poll within a millisecond.
        if (!notifies) rig.clock.advance(1);
        ASSERT_EQ(rig.outcomes.size(), 1u);
        const Outcome& o = rig.outcomes[0];
        EXPECT_TRUE(o.ok());
        EXPECT_EQ(protocol::BytesToHex(o.reply), kReply);
        EXPECT_EQ(o.registers(), std::vector<std::uint16_t>{5});
        EXPECT_EQ(o.attempts, 1);
        EXPECT_EQ(o.staleBytes, 0u);
        EXPECT_EQ(rig.finishedAt[0], notifies ? 5u : 6u);
        EXPECT_TRUE(rig.engine->idle());
    }
}

TEST(TransactionEngine, AReplySplitIntoBurstsIsTakenOnceWhenItsLastByteIsIn)
{
    for (const bool notifies : {false, true}) {
        SCOPED_TRACE(notifies ? "arrival notices" : "polling");
        EngineRig rig(notifies);
        rig.submit(kRead);
        rig.reply("01 03");
        rig.clock.advance(200);
        rig.reply("02 00 05");
        rig.clock.advance(300);
        EXPECT_TRUE(rig.outcomes.empty());
        rig.reply("78 47");
        rig.clock.advance(1);
        ASSERT_EQ(rig.outcomes.size(), 1u);
        EXPECT_TRUE(rig.outcomes[0].ok());
        EXPECT_EQ(protocol::BytesToHex(rig.outcomes[0].reply), kReply);
        EXPECT_EQ(rig.finishedAt[0], notifies ? 500u : 501u);
    }
}

// A silent station costs (retries + 1) timeouts: a retry goes out as soon
// as its timeout has passed, the line having been quiet all that while.
TEST(TransactionEngine, TimesOutAndRetriesAtOnce)
{
    const struct {
        int timeoutMs;
        int retries;
    } rows[] = {{1000, 2}, {200, 0}, {50, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.timeoutMs);
        EngineRig rig(false, Settings{row.timeoutMs, row.retries});
        rig.submit(kRead);
        const std::uint64_t end = std::uint64_t(row.timeoutMs) * std::uint64_t(row.retries + 1);
        rig.clock.advance(end - 1);
        EXPECT_TRUE(rig.outcomes.empty());
        EXPECT_EQ(rig.sends(), std::size_t(row.retries + 1));
        rig.clock.advance(1);
        ASSERT_EQ(rig.outcomes.size(), 1u);
        EXPECT_EQ(rig.outcomes[0].failure, Failure{ErrorKind::Timeout});
        EXPECT_EQ(rig.outcomes[0].attempts, row.retries + 1);
    }
}

// Every copy is the same request: an answer that comes late, while the
// retry waits for its own, is the request's answer, a refusal too.
TEST(TransactionEngine, ALateAnswerIsTakenByTheRetry)
{
    // The module answers 130 ms after the request; the timeout is 100 ms.
    for (const bool notifies : {false, true}) {
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(notifies ? "arrival notices" : "polling");
            SCOPED_TRACE(refused ? "exception" : "answer");
            const std::uint64_t lag = notifies ? 0 : 1; // a poll sees bytes a millisecond later
            EngineRig rig(notifies, Settings{100, 2});
            rig.submit(kRead);
            rig.clock.advance(130);
            EXPECT_EQ(rig.sends(), 2u);
            rig.reply(refused ? "01 83" : "01 03 02"); // late, and in two bursts
            rig.clock.advance(5);
            rig.reply(refused ? "02 C0 F1 00" : "00 05 78 47 00");
            rig.clock.advance(lag);
            ASSERT_EQ(rig.outcomes.size(), 1u);
            if (refused) {
                EXPECT_EQ(rig.outcomes[0].failure, (Failure{ErrorKind::Exception, 0x02}));
            } else {
                EXPECT_EQ(rig.outcomes[0].registers(), std::vector<std::uint16_t>{5});
            }
            EXPECT_EQ(rig.outcomes[0].attempts, 2);
            EXPECT_TRUE(rig.outcomes[0].late);
            EXPECT_EQ(rig.outcomes[0].staleBytes, 1u);
            EXPECT_EQ(rig.finishedAt[0], 135 + lag);
        }
    }
}

TEST(TransactionEngine, AfterARetryTheNextSendThatCouldTakeItsAnswerWaitsAsLongAsTheAnswerWasLate)
{
    // The module answers every request 450 ms late; the timeout is 300 ms.
    // The first send's answer comes while the retry waits and answers it;
    // the retry's own answer comes 450 ms after the retry, and must not
    // answer the next request of the same kind.
    EngineRig rig(true, Settings{300, 2});
    rig.submit(kRead);
    rig.clock.advance(300); // timeout: the retry
    ASSERT_EQ(rig.sends(), 2u);
    rig.clock.advance(150);
    rig.reply(kReply);
    ASSERT_EQ(rig.outcomes.size(), 1u);
    EXPECT_EQ(rig.outcomes[0].registers(), std::vector<std::uint16_t>{5});

    rig.submit(*readRegisters(1, kReadHolding, 0x20, 1)); // another register, the same reply length
    rig.clock.advance(300); // 750: the retry's answer
    rig.reply(kReply);
    rig.clock.advance(299);
    EXPECT_EQ(rig.sends(), 2u);
    rig.clock.advance(1); // quiet since then
    ASSERT_EQ(rig.sends(), 3u);
    rig.reply("01 03 02 00 07 F9 86");
    ASSERT_EQ(rig.outcomes.size(), 2u);
    EXPECT_EQ(rig.outcomes[1].registers(), std::vector<std::uint16_t>{7});
    EXPECT_EQ(rig.outcomes[1].staleBytes, 7u);
}

// What may still come for an unsettled request can only be taken by a
// request whose reply the check cannot tell from it: others go at once.
TEST(TransactionEngine, OnlyARequestThatCouldTakeALateAnswerWaitsForIt)
{
    const Request one = *readRegisters(1, kReadHolding, 0x20, 1);
    const struct {
        const char* name;
        Request next;
        bool waits;
    } rows[] = {
        {"the same request again", kRead, true},
        {"another register, the same length", one, true},
        {"to all stations", *readRegisters(0, kReadHolding, 0x1F, 1), true},
        {"another length", *readRegisters(1, kReadHolding, 0x1F, 2), false},
        {"another function", *readRegisters(1, kReadInput, 0x1F, 1), false},
        {"another station", *readRegisters(5, kReadHolding, 0x1F, 1), false},
        {"a write", writeRegister(1, 0x1F, 3), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EngineRig rig(true, Settings{100, 0});
        rig.submit(kRead);
        rig.clock.advance(100);
        ASSERT_EQ(rig.outcomes.size(), 1u);
        rig.submit(row.next);
        rig.clock.advance(4); // the frame silence
        EXPECT_EQ(rig.sends(), row.waits ? 1u : 2u);
        rig.clock.advance(96);
        EXPECT_EQ(rig.sends(), 2u);
    }
}

// A refusal names no register: one that comes while a request of the same
// station and function may still be answered is not taken; the request
// asks again once the line has settled, outside its retries.
TEST(TransactionEngine, AnExceptionThatMayBeAnotherRequestsIsAskedAgain)
{
    EngineRig rig(true, Settings{100, 0});
    rig.submit(kRead);
    rig.clock.advance(100); // unanswered
    rig.submit(*readRegisters(1, kReadHolding, 0x1F, 2));
    rig.clock.advance(4);
    ASSERT_EQ(rig.sends(), 2u);
    rig.reply("01 83 02 C0 F1"); // perhaps the first one's, late
    rig.clock.advance(99);
    EXPECT_EQ(rig.sends(), 2u);
    rig.clock.advance(1); // settled: asked again
    ASSERT_EQ(rig.sends(), 3u);
    rig.reply("01 03 04 00 05 00 06 6A 30");
    rig.clock.advance(1);
    ASSERT_EQ(rig.outcomes.size(), 2u);
    EXPECT_EQ(rig.outcomes[1].registers(), (std::vector<std::uint16_t>{5, 6}));
    EXPECT_EQ(rig.outcomes[1].attempts, 2);
}

// What comes while the line must settle restarts the wait, and is never an
// answer, even a whole one to the request that waits: it answers an earlier one.
TEST(TransactionEngine, WhatComesWhileTheLineMustSettleRestartsTheWait)
{
    const struct {
        const char* name;
        const char* late;
    } rows[] = {
        {"noise", "FF FF FF"},
        {"another station", "02 03 02 00 05 3C 47"},
        {"a whole answer to the request", kReply},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EngineRig rig(true, Settings{100, 0});
        rig.submit(kRead);
        rig.clock.advance(100);
        ASSERT_EQ(rig.outcomes.size(), 1u);
        rig.submit(kRead);
        rig.clock.advance(50);
        rig.reply(row.late);
        rig.clock.advance(99); // quiet for 100 ms after those bytes
        EXPECT_EQ(rig.sends(), 1u);
        rig.clock.advance(1);
        ASSERT_EQ(rig.sends(), 2u);
        rig.reply("01 03 02 00 07 F9 86");
        rig.clock.advance(1);
        ASSERT_EQ(rig.outcomes.size(), 2u);
        EXPECT_EQ(rig.outcomes[1].registers(), std::vector<std::uint16_t>{7});
        EXPECT_EQ(rig.outcomes[1].staleBytes, protocol::HexToBytes(row.late, " ")->size());
    }
}

// Bytes that never stop: the wait for a quiet line ends one timeout after
// the send was due, unsent, naming what came.
TEST(TransactionEngine, ALineThatNeverGoesQuietEndsTheRequestInItsBound)
{
    EngineRig rig(true, Settings{100, 2});
    rig.submit(kRead);
    rig.clock.advance(100);
    rig.reply("FF"); // a stream of noise from here on: the retry fails at once, the next never goes
    for (int ms = 0; ms < 1000 && rig.outcomes.empty(); ++ms) {
        rig.clock.advance(1);
        rig.reply("FF");
    }
    ASSERT_EQ(rig.outcomes.size(), 1u);
    EXPECT_EQ(rig.outcomes[0].failure->kind, ErrorKind::NeverQuiet);
    EXPECT_LE(rig.finishedAt[0], 100u * 2 * 3);
    EXPECT_EQ(rig.outcomes[0].attempts, 2);
    EXPECT_THAT(describe(*rig.outcomes[0].failure), testing::StartsWith("the line never went quiet: "));
}

TEST(TransactionEngine, BytesWaitingBeforeASendAreDiscardedAndCounted)
{
    EngineRig rig;
    rig.reply(kReply); // nobody asked
    rig.clock.advance(20);
    rig.submit(kRead);
    // Discarding the bytes just now means the line was not silent.
    EXPECT_EQ(rig.sends(), 0u);
    rig.clock.advance(3);
    EXPECT_EQ(rig.sends(), 0u);
    rig.clock.advance(1);
    EXPECT_EQ(rig.sends(), 1u);
    rig.reply("01 03 02 00 07 F9 86");
    rig.clock.advance(1);
    ASSERT_EQ(rig.outcomes.size(), 1u);
    EXPECT_EQ(rig.outcomes[0].registers(), std::vector<std::uint16_t>{7});
    EXPECT_EQ(rig.outcomes[0].staleBytes, 7u);
}

TEST(TransactionEngine, BytesBehindACompleteReplyAreCountedAsStale)
{
    EngineRig rig;
    rig.submit(kRead);
    rig.reply(std::string(kReply) + " 00 01");
    rig.clock.advance(1);
    ASSERT_EQ(rig.outcomes.size(), 1u);
    EXPECT_EQ(protocol::BytesToHex(rig.outcomes[0].reply), kReply);
    EXPECT_EQ(rig.outcomes[0].staleBytes, 2u);
}

TEST(TransactionEngine, EachSendWaitsForTheFrameSilenceAfterTheLastByte)
{
    EngineRig rig;
    rig.engine->submit(kRead, [&](const Outcome&) { rig.submit(kRead); });
    rig.clock.advance(10);
    rig.reply(kReply);
    rig.clock.advance(1); // taken at 11 ms; 3,646 us of silence end during the 15th
    EXPECT_EQ(rig.sends(), 1u);
    rig.clock.advance(3);
    EXPECT_EQ(rig.sends(), 1u);
    rig.clock.advance(1);
    EXPECT_EQ(rig.sends(), 2u);
}

TEST(TransactionEngine, ABadReplyIsRetriedAndAFailureNamesTheLastFault)
{
    const Request write = writeRegister(1, 0x1E, 9);
    const struct {
        const char* name;
        const Request& request;
        protocol::Bytes bad;
        const char* good;
        ErrorKind kind;
    } rows[] = {
        {"crc", kRead, hex("01 03 02 00 05 78 48"), kReply, ErrorKind::BadCrc},
        {"address", kRead, hex("02 03 02 00 05 3C 47"), kReply, ErrorKind::WrongAddress},
        {"function", kRead, hex("01 04 02 00 05 79 33"), kReply, ErrorKind::WrongFunction},
        {"length", kRead, hex("01 03 04 00 05 00 06 6A 30"), kReply, ErrorKind::WrongLength},
        {"echo", write, hex("01 06 00 1E 00 08 E8 0A"), "01 06 00 1E 00 09 29 CA", ErrorKind::WrongEcho},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A bad reply, then a good one on the retry.
        EngineRig rig(false, Settings{1000, 1});
        rig.submit(row.request);
        rig.reply(row.bad);
        rig.clock.advance(4);
        EXPECT_EQ(rig.sends(), 1u) << "the rest of a bad reply may still come: the line is quiet first";
        rig.clock.advance(1);
        EXPECT_EQ(rig.sends(), 2u);
        rig.reply(row.good);
        rig.clock.advance(1);
        ASSERT_EQ(rig.outcomes.size(), 1u);
        EXPECT_TRUE(rig.outcomes[0].ok());
        EXPECT_EQ(rig.outcomes[0].attempts, 2);

        // Bad every time: the failure names the fault.
        EngineRig always(false, Settings{1000, 1});
        always.submit(row.request);
        always.reply(row.bad);
        always.clock.advance(5);
        always.reply(row.bad);
        always.clock.advance(10);
        ASSERT_EQ(always.outcomes.size(), 1u);
        EXPECT_EQ(always.outcomes[0].failure, Failure{row.kind});
        EXPECT_EQ(always.outcomes[0].attempts, 2);
    }
}

// A Modbus TCP line drops replies whose header does not fit: those dropped
// while a request ran go with its failure, not those from before, and an
// answer needs no such excuse.
TEST(TransactionEngine, AFailureCarriesTheRepliesTheLineDroppedWhileItRan)
{
    EngineRig rig(false, Settings{1000, 1});
    auto& dropped = rig.lib.dropped[EngineRig::kPort];
    dropped = {4, 0, 0};
    rig.submit(kRead);
    rig.clock.advance(500);
    dropped = {5, 1, 0};
    rig.clock.advance(1000);
    dropped = {6, 1, 0}; // on the retry
    rig.clock.advance(500);
    ASSERT_EQ(rig.outcomes.size(), 1u);
    EXPECT_EQ(rig.outcomes[0].failure, (Failure{ErrorKind::Timeout, 0, {2, 1, 0}}));
    EXPECT_EQ(describe(*rig.outcomes[0].failure), "3 replies dropped: 2 wrong transaction id, 1 wrong protocol id");

    rig.submit(kRead);
    rig.clock.advance(1000); // a quiet line after the failure
    dropped = {7, 1, 0};
    rig.reply("01 83 02 C0 F1");
    rig.clock.advance(1);
    ASSERT_EQ(rig.outcomes.size(), 2u);
    EXPECT_EQ(rig.outcomes[1].failure, (Failure{ErrorKind::Exception, 0x02}));

    const struct {
        Failure failure;
        const char* text;
    } words[] = {
        {Failure{ErrorKind::Timeout}, "timeout"},
        {Failure{ErrorKind::Timeout, 0, {3, 0, 0}}, "3 replies dropped: wrong transaction id"},
        {Failure{ErrorKind::Timeout, 0, {0, 0, 1}}, "1 reply dropped: wrong length"},
        {Failure{ErrorKind::BadCrc, 0, {0, 2, 0}}, "bad CRC; 2 replies dropped: wrong protocol id"},
    };
    for (const auto& w : words) EXPECT_EQ(describe(w.failure), w.text);
}

TEST(TransactionEngine, AnExceptionIsAnAnswerAndNotRetried)
{
    EngineRig rig;
    rig.submit(kRead);
    rig.reply("01 83 02 C0 F1");
    rig.clock.advance(1);
    ASSERT_EQ(rig.outcomes.size(), 1u);
    EXPECT_EQ(rig.outcomes[0].failure, (Failure{ErrorKind::Exception, 0x02}));
    EXPECT_EQ(rig.outcomes[0].attempts, 1);
    EXPECT_EQ(protocol::BytesToHex(rig.outcomes[0].reply), "01 83 02 C0 F1");
    rig.clock.advance(5000);
    EXPECT_EQ(rig.sends(), 1u);
}

// A gateway's 0B says the module behind it did not answer: a lost reply,
// tried again like one, and named as the gateway put it when it persists.
TEST(TransactionEngine, AGatewaysTargetFailedToRespondIsTriedAgain)
{
    const protocol::Bytes noAnswer = protocol::WithCrc(hex("01 83 0B"));
    EngineRig rig(true, Settings{1000, 2});
    rig.submit(kRead);
    rig.reply(noAnswer);
    rig.clock.advance(5);
    ASSERT_EQ(rig.sends(), 2u);
    rig.reply(kReply);
    rig.clock.advance(1);
    ASSERT_EQ(rig.outcomes.size(), 1u);
    EXPECT_TRUE(rig.outcomes[0].ok());

    EngineRig always(true, Settings{1000, 2});
    always.submit(kRead);
    for (int i = 0; i < 3; ++i) {
        always.reply(noAnswer);
        always.clock.advance(5);
    }
    ASSERT_EQ(always.outcomes.size(), 1u);
    EXPECT_EQ(always.outcomes[0].failure, (Failure{ErrorKind::Exception, 0x0B}));
    EXPECT_EQ(always.outcomes[0].attempts, 3);
}

TEST(TransactionEngine, ARequestToStationZeroTakesTheReplyOfAnyStation)
{
    EngineRig rig;
    rig.submit(*readRegisters(0, kReadHolding, 0x1F, 1));
    rig.reply(protocol::WithCrc({0x05, 0x03, 0x02, 0x00, 0x05}));
    rig.clock.advance(1);
    ASSERT_EQ(rig.outcomes.size(), 1u);
    EXPECT_TRUE(rig.outcomes[0].ok());
    EXPECT_EQ(rig.outcomes[0].reply[0], 0x05);
}

TEST(TransactionEngine, AClosedOrLostPortEndsTheRequestWithoutASend)
{
    EngineRig closed;
    closed.comm.CloseComm();
    closed.submit(kRead);
    EXPECT_TRUE(closed.outcomes.empty()) << "never inside submit()";
    closed.clock.advance(1);
    ASSERT_EQ(closed.outcomes.size(), 1u);
    EXPECT_EQ(closed.outcomes[0].failure, Failure{ErrorKind::PortClosed});
    EXPECT_EQ(closed.sends(), 0u);

    EngineRig closedMidway;
    closedMidway.submit(kRead);
    closedMidway.comm.CloseComm();
    closedMidway.clock.advance(1000);
    ASSERT_EQ(closedMidway.outcomes.size(), 1u);
    EXPECT_EQ(closedMidway.outcomes[0].failure, Failure{ErrorKind::PortClosed});
    EXPECT_EQ(closedMidway.sends(), 1u);

    // Also in the last attempt, a closed port is not a timeout.
    EngineRig closedInLast(false, Settings{100, 1});
    closedInLast.submit(kRead);
    closedInLast.clock.advance(100);
    ASSERT_EQ(closedInLast.sends(), 2u);
    closedInLast.comm.CloseComm();
    closedInLast.clock.advance(100);
    ASSERT_EQ(closedInLast.outcomes.size(), 1u);
    EXPECT_EQ(closedInLast.outcomes[0].failure, Failure{ErrorKind::PortClosed});

    EngineRig lost;
    lost.submit(kRead);
    lost.lib.lostPorts.insert(EngineRig::kPort);
    lost.clock.advance(1);
    ASSERT_EQ(lost.outcomes.size(), 1u);
    EXPECT_EQ(lost.outcomes[0].failure, Failure{ErrorKind::PortLost});
}

TEST(TransactionEngine, RequestsRunInOrderAndCancelEndsTheRest)
{
    EngineRig rig;
    rig.submit(kRead);
    rig.submit(writeRegister(1, 0x1E, 9));
    rig.submit(kRead);
    EXPECT_EQ(rig.sends(), 1u);
    rig.reply(kReply);
    rig.clock.advance(5);
    EXPECT_EQ(rig.sent(), "01 03 00 1F 00 01 B5 CC 01 06 00 1E 00 09 29 CA");
    rig.engine->cancelAll();
    rig.clock.advance(1);
    ASSERT_EQ(rig.outcomes.size(), 3u);
    EXPECT_TRUE(rig.outcomes[0].ok());
    EXPECT_EQ(rig.outcomes[1].failure, Failure{ErrorKind::Cancelled});
    EXPECT_EQ(rig.outcomes[2].failure, Failure{ErrorKind::Cancelled});
    EXPECT_TRUE(rig.engine->idle());
    // The cancelled write's echo is stale for whatever comes next; a read
    // cannot take it for its reply, so it need not wait.
    rig.reply("01 06 00 1E 00 09 29 CA");
    rig.submit(kRead);
    rig.clock.advance(4);
    EXPECT_EQ(rig.sends(), 3u);
    rig.reply(kReply);
    rig.clock.advance(1);
    ASSERT_EQ(rig.outcomes.size(), 4u);
    EXPECT_TRUE(rig.outcomes[3].ok());
    EXPECT_EQ(rig.outcomes[3].staleBytes, 8u);
}

TEST(TransactionEngine, AMonitorSeesEveryFrameSentAndEveryReplyGathered)
{
    EngineRig rig(false, Settings{1000, 1});
    std::vector<std::string> log;
    auto s = rig.engine->FrameSent.subscribe([&](const protocol::Bytes& b) { log.push_back("TX " + protocol::BytesToHex(b)); });
    auto r = rig.engine->ReplyReceived.subscribe([&](const protocol::Bytes& b) { log.push_back("RX " + protocol::BytesToHex(b)); });
    rig.submit(kRead);
    rig.reply("01 03 02 00 05 78 48");
    rig.clock.advance(1001);
    rig.reply(kReply);
    rig.clock.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"TX 01 03 00 1F 00 01 B5 CC", "RX 01 03 02 00 05 78 48",
                                             "TX 01 03 00 1F 00 01 B5 CC", "RX 01 03 02 00 05 78 47"}));
}

TEST(TransactionEngine, RunToCompletionSpinsUntilTheResultIsIn)
{
    EngineRig rig;
    int spins = 0;
    const Outcome o = runToCompletion(*rig.engine, kRead, [&] {
        if (++spins == 3) rig.reply(kReply);
        rig.clock.advance(1);
    });
    EXPECT_TRUE(o.ok());
    EXPECT_EQ(spins, 3);
}

TEST(TransactionEngine, TheWindowsPortObjectStandsAsideWhileItsPortIsLent)
{
    EngineRig rig;
    EXPECT_TRUE(rig.comm.StandingAside());
    // Bytes before a send belong to no request of the engine's; the port
    // object does not take them either.
    rig.reply("AA BB");
    rig.clock.advance(200);
    EXPECT_EQ(rig.comm.DataLen(), 0);
    rig.submit(kRead);
    rig.clock.advance(4); // the silence after the discarded bytes
    rig.reply(kReply);
    rig.clock.advance(1);
    ASSERT_EQ(rig.outcomes.size(), 1u);
    EXPECT_EQ(rig.outcomes[0].staleBytes, 2u);

    rig.engine.reset();
    rig.line.reset();
    EXPECT_FALSE(rig.comm.StandingAside());
    int bursts = 0;
    auto c = rig.comm.OnComm.subscribe([&] { ++bursts; });
    rig.reply("01 02 03");
    rig.clock.advance(200);
    EXPECT_EQ(rig.comm.DataLen(), 3);
    EXPECT_EQ(bursts, 1);
}
