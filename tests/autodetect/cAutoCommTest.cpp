// The detector on virtual time, over the fake serial library and the port
// object, sharing Timer1 with a request pipeline subscribed first, as in
// the owner. The window's own Auto-find handlers are tested through the
// window itself (tests/ui/AutoFindCommandTest.cpp).

#include "autodetect/AutoFind.h"
#include "autodetect/cAutoComm.h"
#include "windowrequests/RequestPipeline.h"
#include "support/Recorders.h"

#include "base/VirtualClock.h"
#include "serial/LineTables.h"
#include "support/FakeSerialLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace velt;
using namespace velt::autofind;
using namespace velt::test;
using Lines = std::vector<std::string>;

namespace {

const protocol::Bytes kProbe{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};
const protocol::Bytes kReply{0x00, 0x03, 0x0A, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x6C, 0x2B};
const std::vector<std::int32_t> kRates{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};

// Any owner of a scan: its pipeline holds Timer1 first and stands aside
// while Auto-find owns the port; it lets go of the detector at AllOK.
class Owner {
public:
    Owner(Clock& clock, serial::cComm& comm, Timer& Timer1)
        : clock_(clock), comm_(comm), Timer1_(Timer1), pipeline(comm, Timer1, monitor, messages)
    {
    }
    void start()
    {
        scanning = true;
        pipeline.PendingRequest = windowrequests::RequestPipeline::kAutoFindOwnsPort;
        oAC = cAutoComm::create(clock_);
        detector = oAC;
        allOk_ = oAC->AllOK.subscribe([this] {
            oAC.reset();
            scanning = false;
        });
        oAC->InitComm(comm_, Timer1_, autofind::ProbeFrame());
        oAC->StartAutoDetect();
    }

private:
    Clock& clock_;
    serial::cComm& comm_;
    Timer& Timer1_;
    Connection allOk_;

public:
    RecordingMonitor monitor;
    RecordingMessageSink messages;
    windowrequests::RequestPipeline pipeline;
    bool scanning = false;
    std::shared_ptr<cAutoComm> oAC;
    std::weak_ptr<cAutoComm> detector; // the last one made, to see it die
};

class AutoCommTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        comm.InitObject(*timerPCComm);
        lib.openablePorts = {};
        // A module that answers the probes the test picks, on the next poll.
        onSend = comm.OnSend.subscribe([this](const protocol::Bytes&) {
            const auto ac = owner.detector.lock();
            if (ac && answerAt.count({ac->ComPort(), ac->Baudrate()})) lib.queueRead(ac->ComPort(), kReply);
        });
        onComm = comm.OnComm.subscribe([this] { reports.push_back(clock.now()); });
    }

    // Clicks the command and logs the detector's events with their times.
    void click()
    {
        owner.start();
        auto& ac = *owner.oAC;
        subs.push_back(ac.StartDetect.subscribe([this](std::int32_t p, std::int32_t r) { log("start", p, r); }));
        subs.push_back(ac.EndDetect.subscribe(
            [this](std::int32_t p, std::int32_t r, bool ok) { log(ok ? "ok" : "timeout", p, r); }));
        subs.push_back(ac.RecvData.subscribe([this](const protocol::Bytes& data, bool& isContinue) {
            events.push_back({clock.now(), "recv " + protocol::BytesToHex(data)});
            if (continueOnce) isContinue = true;
            continueOnce = false;
        }));
        subs.push_back(ac.AllOK.subscribe([this] { events.push_back({clock.now(), "allok"}); }));
    }
    void log(const char* what, std::int32_t port, std::int32_t rate)
    {
        events.push_back({clock.now(), std::string(what) + " " + std::to_string(port) + " " + std::to_string(rate)});
    }
    // The events without their times, and with them ("300 start 1 300").
    Lines whats() const
    {
        Lines out;
        for (const auto& e : events) out.push_back(e.what);
        return out;
    }
    Lines timed() const
    {
        Lines out;
        for (const auto& e : events) out.push_back(std::to_string(e.at) + " " + e.what);
        return out;
    }
    // Runs until the scan ends (bounded well past the longest scan).
    void runScan()
    {
        for (int i = 0; i < 1000 && owner.scanning; ++i) clock.advance(100);
        ASSERT_FALSE(owner.scanning) << "the scan did not end";
    }

    VirtualClock clock{5000};
    FakeSerialLibrary lib;
    std::unique_ptr<Timer> timerPCComm = clock.createTimer();
    std::unique_ptr<Timer> Timer1 = clock.createTimer();
    serial::cComm comm{lib, clock};
    Owner owner{clock, comm, *Timer1};
    std::set<std::pair<int, int>> answerAt; // (port, rate) of the probes the module answers
    bool continueOnce = false;
    struct Logged {
        std::uint64_t at;
        std::string what;
    };
    std::vector<Logged> events;
    std::vector<std::uint64_t> reports;
    Connection onSend;
    Connection onComm;
    std::vector<Connection> subs;
};

} // namespace

TEST(ReplyWait, FourAndAHalfFrameTimesRoundedHalfToEvenAndAtLeast100)
{
    struct Case {
        std::size_t bytes;
        std::int32_t rate;
        std::int32_t ms;
    };
    const Case cases[] = {
        {8, 300, 1200}, {8, 600, 600},    {8, 1200, 300}, {8, 2400, 150}, {8, 4800, 100}, {8, 115200, 100},
        {8, 56000, 100}, {41, 18000, 102}, // 102.5 goes down to even
        {203, 90000, 102},                  // 101.5 goes up to even
        {9, 1000, 405},  {7, 2000, 158},    // 157.5 goes up
        {0, 9600, 100},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplyWaitMs(c.bytes, c.rate), c.ms) << c.bytes << " bytes at " << c.rate;
}

TEST(AutoCommCodec, RoutinesAnswerAsTheFrameCodecDoes)
{
    EXPECT_TRUE(cAutoComm::CheckCRC(kProbe, 8));
    EXPECT_FALSE(cAutoComm::CheckCRC(kProbe, 7));
    EXPECT_FALSE(cAutoComm::CheckCRC({0xFF, 0xFF}, 2)); // fewer than 3 bytes
    std::uint8_t lo = 0;
    std::uint8_t hi = 0;
    cAutoComm::GetCRC(kProbe, 6, lo, hi);
    EXPECT_EQ(lo, 0x84);
    EXPECT_EQ(hi, 0x18);
    EXPECT_EQ(cAutoComm::GetHEXString(kProbe), "00 03 00 00 00 05 84 18");
    EXPECT_EQ(cAutoComm::GetHEXString({}), "");
    EXPECT_EQ(cAutoComm::GetByteArrForHexString(" 0a 3 ", " "), (protocol::Bytes{0x0A, 0x03}));
    EXPECT_FALSE(cAutoComm::GetByteArrForHexString("0G", " ").has_value());
}

TEST(AutoCommIdle, StartsWithTheRateListAndNoCurrentRate)
{
    VirtualClock clock;
    auto ac = cAutoComm::create(clock);
    EXPECT_EQ(ac->BaudList(), kRates);
    EXPECT_EQ(ac->ComPort(), 0);
    EXPECT_EQ(ac->BaudIndex(), -1);
    EXPECT_EQ(ac->Baudrate(), 0);
    EXPECT_EQ(ac->DetectState(), cAutoComm::DetectStep::Idle);
}

TEST_F(AutoCommTest, FirstProbeLeaves300msAfterStartOnCom1At300WithEventPassesAroundIt)
{
    lib.openablePorts = {1};
    comm.OpenComm(1, 9600, 0, 0);
    Timer1->setInterval(50);
    Timer1->start();
    clock.onRunPendingEvents = [this] { lib.calls.push_back("events"); };
    click();
    EXPECT_FALSE(comm.PortOpen()); // InitComm closed it
    EXPECT_EQ(Timer1->interval(), 300);
    EXPECT_EQ(owner.oAC->DetectState(), cAutoComm::DetectStep::NextProbe);
    lib.clearCalls();

    clock.advance(299);
    EXPECT_TRUE(lib.written[1].empty());
    EXPECT_TRUE(events.empty());
    clock.advance(1);
    EXPECT_EQ(lib.written[1], kProbe);
    EXPECT_EQ(timed(), (Lines{"300 start 1 300"}));
    EXPECT_EQ(serial::BaudRateOfCode(lib.baudCodes[1]), 300);
    Lines order;
    for (const auto& c : lib.calls) {
        if (c == "events" || c.starts_with("sio_open") || c.starts_with("sio_close") || c.starts_with("sio_write"))
            order.push_back(c);
    }
    EXPECT_EQ(order, (Lines{"sio_close(1)", "events", "sio_open(1)", "sio_write(1,8)", "events"}));
    EXPECT_EQ(owner.oAC->DetectState(), cAutoComm::DetectStep::AwaitingReply);
    EXPECT_TRUE(Timer1->enabled());
    EXPECT_EQ(Timer1->interval(), 1200);
}

TEST_F(AutoCommTest, PortThatDoesNotOpenGivesOneStartAndOneEndAndMovesOn10msLater)
{
    lib.openablePorts = {2};
    click();
    clock.advance(310);
    EXPECT_EQ(timed(), (Lines{"300 start 1 300", "300 timeout 1 300", "310 start 2 300"}));
}

TEST_F(AutoCommTest, WithNothingAnsweringTheScanEndsAfterPort16AfterTheSumOfItsWaits)
{
    lib.openablePorts = {1, 3, 16};
    click();
    const auto keep = owner.oAC; // to read it after the window lets go
    runScan();

    // Each step runs until the next one: a probe waits for its reply and
    // 10 ms more; a refused rate or a port that does not open, 10 ms.
    const std::map<std::int32_t, std::uint64_t> wait{{300, 1200}, {600, 600}, {1200, 300}, {2400, 150}};
    std::uint64_t expected = 300;
    std::size_t starts = 0;
    for (int port = 1; port <= 16; ++port) {
        if (!lib.openablePorts.count(port)) {
            expected += 10;
            ++starts;
            continue;
        }
        for (auto rate : kRates) {
            ++starts;
            if (rate == 56000) expected += 10;
            else expected += (wait.count(rate) ? wait.at(rate) : 100) + 10;
        }
    }
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(timed().back(), std::to_string(expected) + " allok");
    std::size_t startCount = 0;
    for (const auto& what : whats()) {
        EXPECT_FALSE(what.starts_with("recv") || what.starts_with("ok")) << what;
        if (what.starts_with("start")) ++startCount;
    }
    EXPECT_EQ(startCount, starts);
    EXPECT_EQ(keep->ComPort(), 17);
    EXPECT_EQ(keep->Baudrate(), 0);
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_FALSE(Timer1->enabled());
    EXPECT_EQ(Timer1->interval(), 10);

    // The scan is over: a late report or tick does nothing, and no second AllOK.
    comm.OnComm();
    Timer1->start();
    clock.advance(2000);
    EXPECT_EQ(timed().back(), std::to_string(expected) + " allok");
    EXPECT_FALSE(Timer1->enabled()); // the window's handler stopped it, nothing restarted it
}

TEST_F(AutoCommTest, ANetworkPortIsProbedOnceAt9600)
{
    lib.openablePorts = {2, 3};
    owner.start();
    owner.oAC->setOneProbePorts([](std::int32_t port) { return port == 2; });
    std::vector<std::pair<int, int>> probes;
    subs.push_back(owner.oAC->StartDetect.subscribe([&](std::int32_t p, std::int32_t r) { probes.emplace_back(p, r); }));
    runScan();
    const auto on = [&](int port) {
        return std::count_if(probes.begin(), probes.end(), [&](const auto& pr) { return pr.first == port; });
    };
    EXPECT_EQ(on(2), 1);
    EXPECT_NE(std::find(probes.begin(), probes.end(), std::pair<int, int>{2, 9600}), probes.end());
    EXPECT_EQ(on(3), static_cast<long>(std::size(kRates))); // a serial port: every rate
}

TEST_F(AutoCommTest, A56000RefusalIsPassedOverAndTheFasterRatesAreStillProbed)
{
    lib.openablePorts = {1};
    std::vector<std::int32_t> probedAt;
    const auto sent = comm.OnSend.subscribe([&](const protocol::Bytes&) { probedAt.push_back(owner.detector.lock()->Baudrate()); });
    click();
    runScan();
    std::vector<std::int32_t> expected = kRates;
    std::erase(expected, 56000);
    EXPECT_EQ(probedAt, expected);
    const Lines refused{"start 1 56000", "timeout 1 56000", "start 1 57600"};
    const Lines all = whats();
    EXPECT_NE(std::search(all.begin(), all.end(), refused.begin(), refused.end()), all.end());
}

TEST_F(AutoCommTest, AReplyGivesRecvDataEndAndAllOK300msAfterTheLastReport)
{
    lib.openablePorts = {1};
    answerAt = {{1, 1200}};
    click();
    const auto keep = owner.oAC;
    const std::uint64_t probe = 300 + 1210 + 610; // after the waits at 300 and 600
    // A second burst, read on a later poll, gives a second report.
    clock.schedule(probe + 250, [this] { lib.queueRead(1, {0xEE}); });
    runScan();

    ASSERT_EQ(reports.size(), 2u);
    const auto at = std::to_string(reports.back() + 300);
    protocol::Bytes both = kReply;
    both.push_back(0xEE);
    const Lines all = timed();
    EXPECT_EQ(Lines(all.end() - 4, all.end()),
              (Lines{std::to_string(probe) + " start 1 1200", at + " recv " + protocol::BytesToHex(both), at + " ok 1 1200",
                     at + " allok"}));
    EXPECT_EQ(keep->ComPort(), 1);
    EXPECT_EQ(keep->Baudrate(), 1200);
    EXPECT_EQ(keep->DetectState(), cAutoComm::DetectStep::ReplySettling);
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_FALSE(Timer1->enabled());
    EXPECT_EQ(Timer1->interval(), 300);
    EXPECT_EQ(comm.DataLen(), 0);
}

TEST_F(AutoCommTest, AListenerThatSetsIsContinueGetsTheNextRateOfTheSamePort)
{
    lib.openablePorts = {1};
    answerAt = {{1, 300}, {1, 1200}};
    continueOnce = true;
    click();
    runScan();
    const std::string reply = "recv " + protocol::BytesToHex(kReply);
    EXPECT_EQ(whats(), (Lines{"start 1 300", reply, "ok 1 300", "start 1 600", "timeout 1 600", "start 1 1200", reply,
                              "ok 1 1200", "allok"}));
    // The next probe follows the continued reply 10 ms later.
    EXPECT_EQ(events[3].at, events[2].at + 10);
}

TEST_F(AutoCommTest, AReplyThatIsReportedAfterTheWaitRanOutBelongsToItsOwnRate)
{
    // At 9600 the wait is 100 ms, while the port object reports a burst only
    // after 100 quiet ms: the bytes are in by the end of the wait, the
    // report is not. The reply must not be credited to 19200.
    lib.openablePorts = {1};
    answerAt = {{1, 9600}};
    click();
    runScan();
    const Lines all = whats();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(Lines(all.end() - 4, all.end()), (Lines{"start 1 9600", "recv " + protocol::BytesToHex(kReply), "ok 1 9600", "allok"}));
}

TEST_F(AutoCommTest, TheOwnerMayDropTheDetectorInsideAnyOfItsEvents)
{
    // AllOK is where the window drops it; the others must be as safe.
    for (const std::string when : {"allok", "start", "recv", "timeout"}) {
        SCOPED_TRACE(when);
        lib.openablePorts = {1};
        answerAt = {{1, 600}};
        events.clear();
        subs.clear();
        click();
        subs.push_back(owner.oAC->StartDetect.subscribe([&](std::int32_t, std::int32_t) {
            if (when == "start") owner.oAC.reset();
        }));
        subs.push_back(owner.oAC->RecvData.subscribe([&](const protocol::Bytes&, bool&) {
            if (when == "recv") owner.oAC.reset();
        }));
        subs.push_back(owner.oAC->EndDetect.subscribe([&](std::int32_t, std::int32_t, bool ok) {
            if (when == "timeout" && !ok) owner.oAC.reset();
        }));
        const std::size_t tickSubscribers = Timer1->Tick.subscriberCount();
        const std::size_t commSubscribers = comm.OnComm.subscriberCount();

        for (int i = 0; i < 100 && owner.oAC; ++i) clock.advance(100);
        ASSERT_FALSE(owner.oAC);
        EXPECT_TRUE(owner.detector.expired()); // died once its handler returned
        EXPECT_EQ(Timer1->Tick.subscriberCount(), tickSubscribers - 1);
        EXPECT_EQ(comm.OnComm.subscriberCount(), commSubscribers - 1);
        const Lines before = timed();
        const auto writes = lib.written[1].size();
        clock.advance(5000);
        EXPECT_EQ(timed(), before); // no ticks or reports reach it any more
        EXPECT_EQ(lib.written[1].size(), writes);
        if (when == "start") {
            EXPECT_EQ(whats(), (Lines{"start 1 300"})); // it opened nothing
        }
        if (when == "recv") {
            EXPECT_EQ(whats().back(), "recv " + protocol::BytesToHex(kReply));
        }
        EXPECT_FALSE(Timer1->enabled());
        comm.CloseComm();
        owner.scanning = false;
    }
}

TEST_F(AutoCommTest, AReportBeforeTheScanStartsIsNotAReply)
{
    lib.openablePorts = {};
    auto ac = cAutoComm::create(clock);
    const auto recv = ac->RecvData.subscribe([&](const protocol::Bytes&, bool&) { events.push_back({clock.now(), "recv"}); });
    ac->InitComm(comm, *Timer1, kProbe);
    comm.OnComm();
    clock.advance(1000);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(ac->DetectState(), cAutoComm::DetectStep::Idle);
    EXPECT_FALSE(Timer1->enabled());
}
