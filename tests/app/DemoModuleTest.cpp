// Demo mode over the real simulated module.

#include "app/DemoModule.h"
#include "base/QtClock.h"
#include "protocol/FrameCodec.h"
#include "serial/QtSerialLibrary.h"
#include "serial/cComm.h"
#include "support/QtWait.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace velt;
using namespace velt::app;

TEST(DemoModule, PutsAnAnsweringModuleOnCom1AndStopsItAtTheEnd)
{
    qint64 pid = 0;
    {
        DemoModule demo;
        // VELT_SIM_DIR is where the simulator is looked for; a failed start prints the reason it
        // gives.
        ASSERT_TRUE(demo.start(QStringLiteral(VELT_SIM_DIR))) << demo.error().toStdString();
        pid = demo.processId();
        ASSERT_GT(pid, 0);

        QtClock clock;
        serial::QtSerialLibrary library(serial::PortMap({}, {}));
        // The override sends COM1 to the demo's pseudo-terminal, so opening port 1 reaches the
        // simulated module.
        library.portMap().setOverride(1, demo.ptyPath().toStdString());
        auto poll = clock.createTimer();
        serial::cComm comm(library, clock);
        comm.InitObject(*poll);
        int replies = 0;
        auto c = comm.OnComm.subscribe([&] { ++replies; });
        ASSERT_EQ(comm.OpenComm(1, 9600, 0, 0), 0);
        comm.SendData(*protocol::MakeFrame("00 03 00 1E 00 01")); // station address, broadcast
        // Runs the event loop until OnComm has fired at least once.
        ASSERT_TRUE(test::runEventsUntil([&] { return replies > 0; }));
        const protocol::Bytes reply = comm.GetData();
        EXPECT_TRUE(protocol::CheckFrame(reply, static_cast<int>(reply.size())));
        EXPECT_EQ(reply.size(), 7u);
        comm.CloseComm();
    }
    // kill with signal 0 only checks that the process exists; a non-zero result after the scope
    // has ended shows that destroying DemoModule stopped it.
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0) << "the simulated module is stopped with its owner";
}

TEST(DemoModule, SaysWhyWhenTheSimulatorIsMissing)
{
    DemoModule demo;
    // A directory without the simulator must fail the start, give a reason and leave no process
    // id.
    EXPECT_FALSE(demo.start(QStringLiteral("/nonexistent")));
    EXPECT_FALSE(demo.error().isEmpty());
    EXPECT_EQ(demo.processId(), 0);
}
