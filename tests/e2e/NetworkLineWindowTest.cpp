// The main window on a port mapped to a simulated gateway: it opens with a
// line saying what the port is, and a read button fills its field with the
// frames shown in the window's own RTU form.
#include "WindowOverSim.h"

namespace velt::test {

class WindowThroughGateway : public WindowOverSim, public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowThroughGateway, AReadButtonFillsItsFieldAndTheMonitorShowsRtuFrames)
{
    start({QString::fromLatin1(GetParam()), QStringLiteral("0")});
    const QStringList opened = sim->monitorLines(0);
    const QString kind = QString::fromLatin1(GetParam()) == QLatin1String("--tcp") ? "Modbus TCP" : "RTU over TCP";
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_TRUE(opened.back().startsWith(QStringLiteral("COM1 为 ") + kind + QStringLiteral(" 网络线路，经 127.0.0.1:")))
        << opened.back().toStdString();

    sim->enter("Slaveaddr", QStringLiteral("1"));
    const int from = sim->monitorLineCount();
    sim->blank("random_ID");
    ASSERT_TRUE(sim->press("Command29"));
    EXPECT_EQ(sim->shown("random_ID"), QStringLiteral("6325"));
    EXPECT_EQ(sentSince(from), QStringList{QStringLiteral("01 03 00 21 00 01 D4 00")});
    ASSERT_EQ(sim->receivedSince(from).size(), 1);
    EXPECT_TRUE(sim->receivedSince(from).front().startsWith(QStringLiteral("01 03 02 18 B5")));
}

INSTANTIATE_TEST_SUITE_P(Framings, WindowThroughGateway, ::testing::Values("--tcp", "--rtu-tcp"),
                         [](const auto& info) { return std::string(info.param) == "--tcp" ? "ModbusTcp" : "RtuOverTcp"; });

} // namespace velt::test
