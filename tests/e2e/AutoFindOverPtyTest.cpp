// Auto-find through the real window over a real pseudo-terminal on the real
// event loop. A pty cannot tell rates apart, so the small responder at the
// far end answers only the second probe it sees: the window must select
// COM1 and 600.

#include "base/QtClock.h"
#include "serial/QtSerialLibrary.h"
#include "support/QtWait.h"
#include "support/Recorders.h"
#include "support/SocatPair.h"
#include "ui/MonitorBox.h"
#include "ui/frmMain.h"

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace velt;
using namespace velt::test;

TEST(AutoFindOverPty, TheWindowFindsTheResponderAndSelectsItsPortAndRate)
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
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("velt4630-tool.conf")), QSettings::IniFormat);
        QtClock clock;
        serial::QtSerialLibrary lib{serial::PortMap{}};
        lib.portMap().setOverride(1, pair.endA()); // the only port that exists
        RecordingMessageSink messages;
        ui::frmMain window(clock, lib, messages, settings, [&lib](int port) { return lib.portMap().devicePath(port); });
        const QString before = window.txtMonitor().toPlainText();

        window.runAutoFind();
        // 300 ms to the first probe, 1.2 s of waiting at 300, then the reply.
        EXPECT_TRUE(runEventsUntil([&] { return window.button("Command1")->isEnabled(); }, 10000));
        stop = true;

        EXPECT_EQ(window.txtMonitor().toPlainText().mid(before.size()),
                  QStringLiteral("开始检测: COM-1, 波特率 = 300\n完成检测: COM-1, 波特率 = 300, 通讯超时\n"
                                 "开始检测: COM-1, 波特率 = 600\n收到: \n    01 03 02 00 1E 38 4C\n"
                                 "完成检测: COM-1, 波特率 = 600, 通讯正常\n检测完成!\n"));
        EXPECT_EQ(window.findChild<QComboBox*>(QStringLiteral("ComboPort"))->currentText(), QStringLiteral("COM1"));
        EXPECT_EQ(window.findChild<QComboBox*>(QStringLiteral("Combt"))->currentText(), QStringLiteral("600"));
        EXPECT_FALSE(window.oComm().PortOpen());
        EXPECT_TRUE(messages.shown.empty());
    }
    responder.join();
    EXPECT_EQ(probesSeen, 2);
}
