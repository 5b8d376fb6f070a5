// Set and action buttons against the simulated module: the module takes
// each write, and the matching read button shows the new value.

#include "WindowOverSim.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <utility>
#include <vector>

using namespace velt::test;

namespace {

// One write: the fields typed in, the button that sends them, and where the value is read back.
struct SetRow {
    const char* button;
    std::vector<std::pair<const char*, const char*>> entered; // field, text or "#<entry>"
    const char* readButton; // nullptr where the module has nothing to read back
    const char* field;
    const char* readBack;
};

const std::vector<SetRow> kSets = {
    {"Command22", {{"baocuntime", "25"}}, "Command19", "baocuntime", "25"},
    {"Command11", {{"Conversion_H", "150"}}, "Command10", "Conversion_H", "150"},
    {"Command13", {{"Conversion_L", "-20"}}, "Command12", "Conversion_L", "-20"},
    {"Command3", {{"Fullset", "1.5"}}, "Command2", "Fullset", "1.5"},
    {"Command27", {{"ERRoutdata", "-100"}}, "Command28", "ERRoutdata", "-100"},
    {"Command31", {{"IN_Type", "#9"}}, "Command30", "IN_Type", "#9"}, // +-100mV
    {"Command8", {{"UP_speed", "#3"}}, "Command25", "UP_speed", "#3"},
    {"Command34", {{"disp_Type", "#0"}}, "Command35", "disp_Type", "#0"},
    {"Command6", {{"bt", "#7"}}, "Command7", "bt", "#7"},
    {"Command64", {{"usart_stop", "#2"}}, "Command65", "usart_stop", "#2"},
    {"Command60", {{"usart_PS", "#1"}}, "Command55", "usart_PS", "#1"},
    // Six BCD bytes; the read shows the first register, 0x1211.
    {"Command63",
     {{"date1", "12"}, {"date2", "11"}, {"date3", "30"}, {"date4", "23"}, {"date5", "59"}, {"date6", "58"}},
     "Command62", "dateaddr", "4625"},
    {"Command14", {}, nullptr, nullptr, nullptr},
    {"Command15", {}, nullptr, nullptr, nullptr},
};

class SetButtons : public WindowOverSim {
protected:
    // Reads into a blanked field; what it shows then.
    QString read(const char* button, const char* field)
    {
        // Blanking first means a value left over from an earlier read cannot pass.
        sim->blank(field);
        EXPECT_TRUE(sim->press(button)) << button << ": no reply";
        return sim->shown(field);
    }

    // Sends a frame of our own through the window's pipeline, for a state
    // no button can make.
    bool sendRaw(const char* text)
    {
        auto& pipeline = sim->window().pipeline();
        // Clearing the pending request and the last reply makes the wait below end only on the
        // answer to this frame.
        pipeline.PendingRequest = 0;
        pipeline.RxFrame.clear();
        if (pipeline.SendCommand(text) != velt::windowrequests::RequestPipeline::SendResult::Sent) return false;
        return runEventsUntil([&] { return !pipeline.RxFrame.empty(); });
    }
};

} // namespace

TEST_F(SetButtons, EachWriteIsTakenAndReadsBack)
{
    start();
    sim->enter("CHx", QStringLiteral("#2"));
    for (const SetRow& row : kSets) {
        SCOPED_TRACE(row.button);
        // Entries written "#n" choose a list entry rather than typing text.
        for (const auto& [field, text] : row.entered) sim->enter(field, QString::fromUtf8(text));
        ASSERT_TRUE(accepted(row.button));
        if (row.readButton) {
            EXPECT_EQ(read(row.readButton, row.field), QString::fromUtf8(row.readBack));
        }
    }
    EXPECT_TRUE(sim->messages().empty());
}

TEST_F(SetButtons, ANewStationAddressIsTheOneToUseNext)
{
    start();
    sim->enter("Slaveaddr", QStringLiteral("1"));
    sim->enter("fhGPRSaddr", QStringLiteral("7"));
    ASSERT_TRUE(accepted("Command21")); // answered from the old address

    sim->enter("Slaveaddr", QStringLiteral("7"));
    int from = sim->monitorLineCount();
    // Only the slave address field changed, so this reply proves the module now answers at 7.
    EXPECT_EQ(read("Command20", "fhGPRSaddr"), QStringLiteral("7"));
    ASSERT_EQ(sim->receivedSince(from).size(), 1);
    EXPECT_TRUE(sim->receivedSince(from)[0].startsWith(QStringLiteral("07 03 ")));

    // The old address is no longer answered.
    sim->enter("Slaveaddr", QStringLiteral("1"));
    sim->blank("fhGPRSaddr");
    from = sim->monitorLineCount();
    // The short timeout keeps an expected silence from slowing the test.
    EXPECT_FALSE(sim->press("Command20", 1000));
    EXPECT_EQ(sim->shown("fhGPRSaddr"), QStringLiteral(" "));
    EXPECT_TRUE(sim->receivedSince(from).isEmpty());
}

TEST_F(SetButtons, RestartDrawsANewIdAndKeepsTheSettings)
{
    start();
    sim->enter("Conversion_H", QStringLiteral("150"));
    ASSERT_TRUE(accepted("Command11"));
    const QString before = read("Command29", "random_ID");

    ASSERT_TRUE(accepted("Command38"));
    // A restart draws a new random ID but keeps Conversion_H at 150.
    EXPECT_NE(read("Command29", "random_ID"), before);
    EXPECT_EQ(read("Command10", "Conversion_H"), QStringLiteral("150"));
}

TEST_F(SetButtons, TheRecordPositionMovesOnlyWhileRecording)
{
    start();
    sim->enter("baocuntime", QStringLiteral("1"));
    ASSERT_TRUE(accepted("Command22"));
    ASSERT_TRUE(accepted("Command17"));
    bool moved = false;
    // Up to ten reads give the module time to store its first record.
    for (int i = 0; i < 10 && !moved; ++i) moved = read("Command36", "listnum").toInt() > 0;
    EXPECT_TRUE(moved);

    ASSERT_TRUE(accepted("Command18"));
    const QString stopped = read("Command36", "listnum");
    // Reads over more than one record interval.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500) EXPECT_EQ(read("Command36", "listnum"), stopped);
}

TEST_F(SetButtons, ClockSyncSetsTheModuleToTheComputersTime)
{
    start();
    // 2001-02-03 04:05:06, a Saturday.
    ASSERT_TRUE(sendRaw("01 10 00 F0 00 07 0E 00 01 00 02 00 03 00 04 00 05 00 06 00 06"));
    // The module shows a two-digit year, so 2001 appears as 1.
    EXPECT_TRUE(read("Command33", "readtime").startsWith(QStringLiteral("1年2月3日4时5分")));

    ASSERT_TRUE(accepted("Command16"));
    const QString shown = read("Command33", "readtime");
    static const QRegularExpression parts(QStringLiteral("^(\\d+)年(\\d+)月(\\d+)日(\\d+)时(\\d+)分(\\d+)秒$"));
    const auto m = parts.match(shown);
    ASSERT_TRUE(m.hasMatch()) << shown.toStdString();
    // Adds back the 2000 that the module's year leaves out.
    const QDateTime moduleTime(QDate(2000 + m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()),
                               QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()));
    // Five seconds allows for the time spent sending and reading back.
    EXPECT_LE(std::abs(moduleTime.secsTo(QDateTime::currentDateTime())), 5) << shown.toStdString();
}
