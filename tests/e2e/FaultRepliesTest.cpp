// Replies the module spoils on purpose, through the window: the pipeline
// takes the bytes and follows its rules for each.

#include "WindowOverSim.h"

using namespace velt::test;

namespace {

struct FaultRow {
    const char* fault;         // the module's --fault option
    const char* fieldShows;    // fhGPRSaddr after the reply
    const char* received;      // the frame logged as received; nullptr for none
    const char* exceptionLine; // the line after it; nullptr for none
};

const FaultRow kFaults[] = {
    {"crc", " ", nullptr, nullptr},
    // Under the settle time the second half joins the first: one frame.
    {"split:200", "1", "01 03 02 00 01 79 84", nullptr},
    {"exception:2", " ", "01 83 02 C0 F1", "异常响应: 功能码 83, 异常码 02 (非法数据地址)"},
};

class FaultReplies : public WindowOverSim {};

} // namespace

TEST_F(FaultReplies, FollowThePipelinesRules)
{
    for (const FaultRow& row : kFaults) {
        SCOPED_TRACE(row.fault);
        start({QStringLiteral("--fault"), QString::fromUtf8(row.fault)});
        const int from = sim->monitorLineCount();
        ASSERT_TRUE(sim->press("Command20")) << "no reply";
        EXPECT_EQ(sim->shown("fhGPRSaddr"), QString::fromUtf8(row.fieldShows));

        const QStringList received = sim->receivedSince(from);
        if (row.received) {
            EXPECT_EQ(received, QStringList{QString::fromUtf8(row.received)});
        } else {
            EXPECT_TRUE(received.isEmpty()) << received.join(QLatin1Char('|')).toStdString();
        }
        const QStringList lines = sim->monitorLines(from);
        const bool exceptionLogged = !lines.isEmpty() && lines.last().startsWith(QStringLiteral("异常响应"));
        EXPECT_EQ(exceptionLogged, row.exceptionLine != nullptr);
        if (row.exceptionLine) {
            EXPECT_EQ(lines.last(), QString::fromUtf8(row.exceptionLine));
        }
        sim.reset();
    }
}
