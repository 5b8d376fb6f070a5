// Auto-find over a real pseudo-terminal on the real event loop. A pty
// cannot tell rates apart, so the small responder at the far end answers
// only the second probe it sees: the scan must report COM1 at 600.

#include "AutoFindWindow.h"

#include "base/QtClock.h"
#include "serial/QtSerialLibrary.h"
#include "support/QtWait.h"
#include "support/SocatPair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace velt;
using namespace velt::test;

TEST(AutoFindOverPty, FindsTheResponderAtTheRateItAnswered)
{
    SocatPair pair;
    ASSERT_TRUE(pair.ok()) << "socat is needed for this test";
    PtyPeer peer(pair.endB());
    ASSERT_TRUE(peer.ok());

    const std::vector<unsigned char> probe{0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};
    const std::vector<unsigned char> reply{0x01, 0x03, 0x02, 0x00, 0x1E, 0x38, 0x4C};
    std::atomic<bool> stop{false};
    std::atomic<int> probesSeen{0};
    std::thread responder([&] {
        while (!stop && probesSeen < 2) {
            if (peer.read(probe.size(), 100) != probe) continue;
            if (++probesSeen == 2) peer.write(reply);
        }
    });

    {
        QtClock clock;
        QtSerialLibrary lib{PortMap{}};
        lib.portMap().setOverride(1, pair.endA()); // the only port that exists
        auto timerPCComm = clock.createTimer();
        auto Timer1 = clock.createTimer();
        cComm comm{lib, clock};
        comm.InitObject(*timerPCComm);
        AutoFindWindow window{clock, comm, *Timer1, {"COM1"}};

        window.Command1_Click();
        // 300 ms to the first probe, 1.2 s of waiting at 300, then the reply.
        EXPECT_TRUE(runEventsUntil([&] { return window.Command1Enabled; }, 10000));
        stop = true;

        EXPECT_EQ(window.monitor.appended,
                  (std::vector<std::string>{"开始检测: COM-1, 波特率 = 300", "完成检测: COM-1, 波特率 = 300, 通讯超时",
                                            "开始检测: COM-1, 波特率 = 600", "收到: \r\n    01 03 02 00 1E 38 4C",
                                            "完成检测: COM-1, 波特率 = 600, 通讯正常", "检测完成!"}));
        EXPECT_EQ(window.ComboPortSel, 0);
        EXPECT_EQ(window.CombtSel, 1);
        EXPECT_TRUE(window.detector.expired());
        EXPECT_FALSE(comm.PortOpen());
    }
    responder.join();
    EXPECT_EQ(probesSeen, 2);
}
