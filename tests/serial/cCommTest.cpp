/*
 * Drives cComm, the serial port object, against a fake serial library and a virtual clock, so each
 * test can check the exact library calls cComm makes and step time in whole polling ticks. The
 * fixture gives cComm a poll timer through InitObject and records the clock time of every OnComm
 * report. openPort clears the call log after opening, so tests see only the calls they cause.
 * Opening, line settings and write timeouts are checked through the recorded calls. Receiving is
 * checked by queueing bytes in the fake port and advancing the clock until the quiet gap raises
 * OnComm, and a parameterised fixture starts the tick counter just below its sign and wrap
 * boundaries.
 */
#include "serial/cComm.h"

#include "base/VirtualClock.h"
#include "support/FakeSerialLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velt;
using namespace velt::serial;
using velt::test::FakeSerialLibrary;
using Calls = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

namespace {

class CommTest : public ::testing::Test {
protected:
    // startTick sets the tick counter that cComm sees. The times recorded in comms count from the
    // clock's creation instead, as the expected 700 after 700 ms from a start of 1000 shows.
    explicit CommTest(std::uint32_t startTick = 1000) : clock(startTick) {}
    void SetUp() override
    {
        // The poll timer is bound before any open, so that OpenComm can start it and each tick
        // polls the port.
        comm.InitObject(*pollTimer);
        // Each report appends the time it was raised, so tests compare exact report times. onComm
        // is the last member, so it is destroyed first, before comm.
        onComm = comm.OnComm.subscribe([this] { comms.push_back(clock.now()); });
    }
    void openPort(int port = 1, int baud = 9600)
    {
        // The port must be openable in the fake for OpenComm to return 0.
        lib.openablePorts.insert(port);
        ASSERT_EQ(comm.OpenComm(port, baud, 0, 0), 0);
        lib.clearCalls();
    }

    VirtualClock clock;
    FakeSerialLibrary lib;
    // Declared before comm so the timer outlives it, because cComm's destructor stops the timer
    // and drops its Tick subscription. comm is built from lib and clock, which are declared above
    // it because members are built in declaration order.
    std::unique_ptr<Timer> pollTimer = clock.createTimer();
    cComm comm{lib, clock};
    std::vector<std::uint64_t> comms;
    Connection onComm;
};

} // namespace

// A second cComm on a running 7 ms timer shows that InitObject both stops the timer and resets it
// to 50 ms, the polling period the receive tests step by.
TEST_F(CommTest, InitObjectStopsTheTimerAndSetsFiftyMilliseconds)
{
    auto other = clock.createTimer();
    other->setInterval(7);
    other->start();
    cComm second{lib, clock};
    second.InitObject(*other);
    EXPECT_FALSE(other->enabled());
    EXPECT_EQ(other->interval(), 50);
}

// A successful open makes seven library calls in this order and ends by setting the standing write
// timeout, here 100 ms.
TEST_F(CommTest, OpenConfiguresThePortWithTheExactLibraryCalls)
{
    lib.openablePorts = {4};
    EXPECT_EQ(comm.OpenComm(4, 9600, 0, 0), 0);
    EXPECT_EQ(lib.calls, (Calls{"sio_open(4)", "sio_ioctl(4,12,3)", "sio_flowctrl(4,0)", "sio_DTR(4,1)",
                                "sio_RTS(4,1)", "sio_getbaud(4)", "sio_SetWriteTimeouts(4,100)"}));
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_TRUE(pollTimer->enabled());
    lib.clearCalls();
    // A second open of an already open port returns 2 and makes no library call at all.
    EXPECT_EQ(comm.OpenComm(4, 9600, 0, 0), 2);
    EXPECT_TRUE(lib.calls.empty());
}

TEST_F(CommTest, StopBitsAndParityChooseTheLineControlValue)
{
    lib.openablePorts = {1};
    // Each row gives stop bits, parity and the expected line control code. The codes add up as 3,
    // plus 4 for stop 1, plus 8 for parity 1 or 24 for parity 2; for example, stop 1 with parity 2
    // gives 3 + 4 + 24 = 31.
    const std::tuple<int, int, int> cases[] = {{0, 0, 3}, {1, 0, 7}, {0, 1, 11}, {0, 2, 27}, {1, 2, 31}};
    for (const auto& [stop, parity, mode] : cases) {
        lib.clearCalls();
        ASSERT_EQ(comm.OpenComm(1, 19200, stop, parity), 0);
        // The code arrives as the third argument of the only sio_ioctl call whose second argument
        // is 13 at this rate; at 9600 the first ioctl shows 12 there.
        EXPECT_EQ(lib.callsNamed("sio_ioctl"), Calls{"sio_ioctl(1,13," + std::to_string(mode) + ")"});
        // Closing between rows lets the next open of the same port succeed instead of returning 2.
        comm.CloseComm();
    }
    // Out-of-range choices keep the codes of the last open (two stop bits, even).
    lib.clearCalls();
    ASSERT_EQ(comm.OpenComm(1, 19200, 5, 9), 0);
    EXPECT_EQ(lib.callsNamed("sio_ioctl"), Calls{"sio_ioctl(1,13,31)"});
}

TEST_F(CommTest, UnsupportedRateReturnsThreeWithoutAnyLibraryCall)
{
    // Both rates are refused with 3 before any library call, and the poll timer keeps whatever
    // state it had, here running.
    for (int rate : {43000, 56000}) {
        pollTimer->start();
        EXPECT_EQ(comm.OpenComm(7, rate, 0, 0), 3);
        EXPECT_TRUE(lib.calls.empty());
        EXPECT_TRUE(pollTimer->enabled()) << "the timer is not touched";
        EXPECT_FALSE(comm.PortOpen());
    }
    // CloseComm still calls sio_close, even though the refused open never opened anything.
    comm.CloseComm();
    EXPECT_EQ(lib.calls, Calls{"sio_close(7)"}) << "the new port number is kept";
}

TEST_F(CommTest, FailedOpenOrConfigurationClosesAgainAndLeavesTheTimerStopped)
{
    // Each row names the library call made to fail and the calls expected: the sequence stops at
    // that call and ends with sio_close on the same port.
    const std::pair<const char*, Calls> cases[] = {
        {"sio_open", {"sio_open(1)", "sio_close(1)"}},
        {"sio_ioctl", {"sio_open(1)", "sio_ioctl(1,12,3)", "sio_close(1)"}},
        {"sio_flowctrl", {"sio_open(1)", "sio_ioctl(1,12,3)", "sio_flowctrl(1,0)", "sio_close(1)"}},
        {"sio_DTR", {"sio_open(1)", "sio_ioctl(1,12,3)", "sio_flowctrl(1,0)", "sio_DTR(1,1)", "sio_close(1)"}},
        {"sio_RTS", {"sio_open(1)", "sio_ioctl(1,12,3)", "sio_flowctrl(1,0)", "sio_DTR(1,1)", "sio_RTS(1,1)", "sio_close(1)"}},
    };
    for (const auto& [failing, calls] : cases) {
        SCOPED_TRACE(failing);
        lib.failing = {failing};
        lib.clearCalls();
        // The timer is started first so the test can see the failed open leave it stopped.
        pollTimer->start();
        // Each of these five failures gives the same result, 1.
        EXPECT_EQ(comm.OpenComm(1, 9600, 0, 0), 1);
        EXPECT_EQ(lib.calls, calls);
        EXPECT_FALSE(comm.PortOpen());
        EXPECT_FALSE(pollTimer->enabled());
    }
}

TEST_F(CommTest, GetComPortListProbesAndClosesEveryNumber)
{
    lib.openablePorts = {1, 3};
    // The list starts with stale values to show that GetComPortList replaces them. It sizes the
    // list to 100 entries, packs the numbers that opened at the front in order, zeroes the rest
    // and returns how many opened.
    std::vector<std::int32_t> list{9, 9};
    EXPECT_EQ(comm.GetComPortList(list), 2);
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(list[1], 3);
    EXPECT_EQ(std::count(list.begin(), list.end(), 0), 98);
    // sio_close is called once for each of the 100 numbers, including those whose open failed, and
    // no port is left open afterwards.
    EXPECT_EQ(lib.callsNamed("sio_close").size(), 100u);
    EXPECT_TRUE(lib.openPorts.empty());
}

TEST_F(CommTest, WriteTimeoutIsRaisedForTheOneWriteOnly)
{
    openPort(1, 9600);
    const Bytes frame{1, 3, 0, 0x1F, 0, 1, 0xB5, 0xCC};
    Bytes seen;
    auto c = comm.OnSend.subscribe([&](const Bytes& b) { seen = b; });
    // SendData reads the current write timeout, raises it for the write from the rate the library
    // reports, writes, then restores the value it read. At 9600 this 8-byte frame gets 512 ms.
    comm.SendData(frame);
    EXPECT_EQ(lib.calls, (Calls{"sio_GetWriteTimeouts(1)", "sio_getbaud(1)", "sio_SetWriteTimeouts(1,512)",
                                "sio_write(1,8)", "sio_SetWriteTimeouts(1,100)"}));
    // timeoutsDuringWrite holds the timeout in force at each sio_write. One entry of 512 shows the
    // raise comes before the write and happens once.
    EXPECT_EQ(lib.timeoutsDuringWrite, std::vector<std::uint32_t>{512});
    EXPECT_EQ(lib.written[1], frame);
    EXPECT_EQ(seen, frame);
}

TEST_F(CommTest, WriteTimeoutFollowsTheBitTimeAtSlowRates)
{
    // Each row gives the reported rate and the expected timeout during the write. The rows fit
    // 512000 divided by the rate, rounded to nearest, never below 512. For example, 512000 / 300 =
    // 1706.7 gives 1707, while 1200 gives 426.7 and stays at 512; zero and negative rates also
    // give 512.
    const std::pair<long, std::uint32_t> cases[] = {{600, 853}, {300, 1707}, {50, 10240}, {1200, 512}, {0, 512}, {-5, 512}};
    openPort(1, 9600);
    for (const auto& [baud, timeout] : cases) {
        // baudOverride makes sio_getbaud report this rate whatever the port was opened at, so one
        // open serves every row.
        lib.baudOverride[1] = baud;
        lib.timeoutsDuringWrite.clear();
        comm.SendData(Bytes{1, 2, 3});
        EXPECT_EQ(lib.timeoutsDuringWrite, std::vector<std::uint32_t>{timeout}) << baud;
    }
}

TEST_F(CommTest, StandingWriteTimeoutIsThreeBitTimesOnceThatPassesTheMinimum)
{
    // Whole bit times in ms, rounded half to even, times 3, at least 100.
    const std::pair<long, std::uint32_t> cases[] = {{20, 150}, {25, 120}, {28, 108}, {30, 100}, {50, 100}};
    // Worked rows: at 28 the bit time is 1000 / 28 = 35.7 ms, rounded to 36, and 36 times 3 is
    // 108. At 30 it is 33 ms, and 33 times 3 is 99, raised to the 100 minimum.
    for (const auto& [baud, timeout] : cases) {
        cComm port{lib, clock};
        lib.openablePorts = {2};
        lib.baudOverride[2] = baud;
        ASSERT_EQ(port.OpenComm(2, 9600, 0, 0), 0) << baud;
        // writeTimeouts holds the standing timeout set as the last step of OpenComm.
        EXPECT_EQ(lib.writeTimeouts[2], timeout) << baud;
        port.CloseComm();
    }
}

// A reported rate of zero still opens with result 0, and the standing timeout falls back to the
// 100 ms minimum.
TEST_F(CommTest, StandingWriteTimeoutSurvivesAZeroRate)
{
    lib.openablePorts = {1};
    lib.baudOverride[1] = 0;
    EXPECT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
    EXPECT_EQ(lib.writeTimeouts[1], 100u);
}

TEST_F(CommTest, SendDataRaisesOnSendEvenWhenClosedFailedOrEmpty)
{
    int sends = 0;
    auto c = comm.OnSend.subscribe([&](const Bytes&) { ++sends; });
    // No port is opened here and sio_write is set to fail, yet OnSend is still raised for both the
    // failed and the empty send.
    lib.failing = {"sio_write"};
    comm.SendData(Bytes{1, 2, 3});
    EXPECT_EQ(sends, 1);
    lib.clearCalls();
    comm.SendData(Bytes{});
    EXPECT_EQ(sends, 2);
    EXPECT_TRUE(lib.calls.empty()) << "an empty array writes nothing";
}

// Polls come every 50 ms, and the bytes queued at 500 are read at the 550 tick. A report needs
// more than 100 ms of quiet since the last bytes: the 600 and 650 ticks see 50 and 100 ms, and 700
// sees 150 ms and reports.
TEST_F(CommTest, OnCommComesAtTheThirdTickAfterTheLastBytes)
{
    openPort();
    clock.advance(500);
    EXPECT_TRUE(comms.empty()) << "no report before the first byte";
    lib.queueRead(1, {1, 3, 2, 0, 0x1E, 0x38, 0x4C});
    clock.advance(50); // tick at 550 brings the bytes
    clock.advance(100);
    EXPECT_TRUE(comms.empty()) << "50 and 100 ms are not more than the gap";
    clock.advance(50);
    EXPECT_EQ(comms, std::vector<std::uint64_t>{700});
    EXPECT_EQ(comm.DataLen(), 7);
    EXPECT_EQ(comm.GetData(), (Bytes{1, 3, 2, 0, 0x1E, 0x38, 0x4C}));
    // GetData hands over the accumulation and empties it.
    EXPECT_EQ(comm.DataLen(), 0);
    // A further second of quiet brings no second report: there is one OnComm per burst.
    clock.advance(1000);
    EXPECT_EQ(comms.size(), 1u);
}

TEST_F(CommTest, BytesAtEveryTickHoldTheReportBack)
{
    openPort();
    // A byte arrives at each tick from 50 to 500, so the quiet time never passes the gap. The
    // report comes at the third tick after 500, at 650, with all ten bytes gathered in one
    // accumulation.
    for (int i = 0; i < 10; ++i) {
        lib.queueRead(1, {static_cast<std::uint8_t>(i)});
        clock.advance(50);
    }
    EXPECT_TRUE(comms.empty());
    clock.advance(150);
    EXPECT_EQ(comms, std::vector<std::uint64_t>{650});
    EXPECT_EQ(comm.GetData().size(), 10u);
}

TEST_F(CommTest, TwoBurstsGiveTwoReportsAndOneGetDataReturnsBoth)
{
    openPort();
    // The first burst is read at the 50 tick and reported at 200; the second is read at 350 and
    // reported at 500.
    lib.queueRead(1, {1, 2});
    clock.advance(300);
    lib.queueRead(1, {3});
    clock.advance(300);
    EXPECT_EQ(comms.size(), 2u);
    // A report does not empty the accumulation; only GetData does, so it returns all three bytes.
    EXPECT_EQ(comm.GetData(), (Bytes{1, 2, 3}));
}

// With nothing gathered, GetData still returns one byte, the buffer's first cell. That is zero
// before any data, and after a burst has been taken it is that burst's first byte, 0x42.
TEST_F(CommTest, GetDataWithNothingAccumulatedReturnsTheFirstCell)
{
    EXPECT_EQ(comm.GetData(), Bytes{0});
    openPort();
    lib.queueRead(1, {0x42, 0x43});
    clock.advance(200);
    comm.GetData();
    EXPECT_EQ(comm.GetData(), Bytes{0x42});
}

TEST_F(CommTest, ABurstGatheredBeforeACloseIsStillReported)
{
    openPort();
    lib.queueRead(1, {9, 8});
    clock.advance(50);
    // CloseComm leaves the poll timer running, so the gathered bytes are still reported at the
    // third tick after they arrived.
    comm.CloseComm();
    EXPECT_TRUE(pollTimer->enabled()) << "polling goes on after a close";
    clock.advance(150);
    EXPECT_EQ(comms.size(), 1u);
    EXPECT_EQ(comm.GetData(), (Bytes{9, 8}));
}

TEST_F(CommTest, AccumulationNeverOverflowsItsBuffer)
{
    openPort();
    const std::vector<std::uint8_t> chunk(1024, 0xAA);
    // 1024 bytes per poll for 25 polls is 25600 bytes, more than the accumulation holds. DataLen
    // stops at kRecvBuffSize and GetData returns no more than that.
    for (int i = 0; i < 25; ++i) {
        lib.queueRead(1, chunk); // 25 KiB in 25 polls
        clock.advance(50);
    }
    EXPECT_EQ(comm.DataLen(), cComm::kRecvBuffSize);
    const auto data = comm.GetData();
    EXPECT_EQ(data.size(), static_cast<std::size_t>(cComm::kRecvBuffSize));
    // After GetData the accumulation starts from zero again, so a new burst comes back alone.
    lib.queueRead(1, {1, 2, 3});
    clock.advance(200);
    EXPECT_EQ(comm.GetData(), (Bytes{1, 2, 3})) << "room again after GetData";
}

TEST_F(CommTest, AFullAccumulationKeepsTheFirstBytesOfAPartialPollInOrder)
{
    openPort();
    Bytes held(20000);
    // The i / 256 term keeps the pattern from repeating every 256 bytes, so a block stored at the
    // wrong offset would not match.
    for (std::size_t i = 0; i < held.size(); ++i) held[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    for (std::size_t at = 0; at < held.size(); at += cComm::kReadBuffSize) {
        const auto end = std::min(held.size(), at + cComm::kReadBuffSize);
        lib.queueRead(1, Bytes(held.begin() + static_cast<long>(at), held.begin() + static_cast<long>(end)));
        clock.advance(50);
    }
    ASSERT_EQ(comm.DataLen(), 20000);
    Bytes poll(1024);
    for (std::size_t j = 0; j < poll.size(); ++j) poll[j] = static_cast<std::uint8_t>(j * 13 + 5);
    // Only part of this 1024-byte poll fits: 20480 - 20000 = 480 bytes are kept, the first 480 in
    // their order.
    lib.queueRead(1, poll);
    clock.advance(50);
    EXPECT_EQ(comm.DataLen(), 20480);
    Bytes expected = held;
    expected.insert(expected.end(), poll.begin(), poll.begin() + 480);
    EXPECT_EQ(comm.GetData(), expected);
}

// With no poll timer bound, opening and sending still work, and the object is destroyed at the end
// of the test without one.
TEST_F(CommTest, OpenAndDestroyBeforeInitObjectDoNotCrash)
{
    cComm bare{lib, clock};
    lib.openablePorts.insert(2);
    EXPECT_EQ(bare.OpenComm(2, 9600, 0, 0), 0);
    bare.SendData(Bytes{1});
}

TEST_F(CommTest, EndOfTheObjectStopsPollingAndClosesThePort)
{
    // The timer is made outside the scope so it outlives the cComm and can be checked after the
    // destructor has stopped it, closed port 5 and dropped its Tick subscription.
    auto timer = clock.createTimer();
    {
        cComm temp{lib, clock};
        temp.InitObject(*timer);
        lib.openablePorts.insert(5);
        ASSERT_EQ(temp.OpenComm(5, 9600, 0, 0), 0);
        lib.clearCalls();
    }
    EXPECT_FALSE(timer->enabled());
    EXPECT_EQ(lib.calls, Calls{"sio_close(5)"});
    EXPECT_EQ(timer->Tick.subscriberCount(), 0u);
}

TEST_F(CommTest, AVanishedDeviceClosesThePortAndIsReportedOnce)
{
    openPort(2);
    int lost = 0;
    auto c = comm.OnPortLost.subscribe([&] {
        ++lost;
        EXPECT_FALSE(comm.PortOpen()) << "closed before the report";
    });
    // Marking port 2 lost makes the next poll find the device gone. Over the ten ticks of 500 ms
    // the port is closed once and OnPortLost is raised once.
    lib.lostPorts.insert(2);
    clock.advance(500);
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(lib.calls, Calls{"sio_close(2)"});
    lib.lostPorts.clear();
    lib.openablePorts.insert(2);
    EXPECT_EQ(comm.OpenComm(2, 9600, 0, 0), 0) << "the port can be opened again once it is back";
}

namespace {
// The 32-bit tick counter crosses its sign boundary, then wraps to zero,
// while a burst is being gathered.
class CommAcrossTheWrap : public CommTest, public ::testing::WithParamInterface<std::uint32_t> {
protected:
    // The tick counter starts at the parameter instead of the default 1000.
    CommAcrossTheWrap() : CommTest(GetParam()) {}
};
} // namespace

// The byte is read at start + 50 and reported at start + 200, once 150 ms of quiet has passed,
// even when these ticks straddle the counter boundary.
TEST_P(CommAcrossTheWrap, QuietGapIsMeasuredRightAcrossTheCounterBoundary)
{
    openPort();
    lib.queueRead(1, {1});
    clock.advance(50);
    clock.advance(100);
    EXPECT_TRUE(comms.empty());
    clock.advance(50);
    EXPECT_EQ(comms, std::vector<std::uint64_t>{200});
}

// 0x7FFFFFC0 is 64 ms before the sign bit flips and 0xFFFFFFC0 is 64 ms before the wrap.
// 0xFFFFFFCE is 50 ms before the wrap, so the tick that reads the byte lands exactly on zero.
INSTANTIATE_TEST_SUITE_P(Boundaries, CommAcrossTheWrap, ::testing::Values(0x7FFFFFC0u, 0xFFFFFFC0u, 0xFFFFFFCEu));
