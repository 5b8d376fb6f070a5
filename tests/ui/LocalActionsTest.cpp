// The window's own actions: clear the monitor, the two "Reset" buttons,
// "现在时间", and the guard on the module baud-rate list bt.

#include "MainWindowFixture.h"

#include "ui/LocalActions.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

namespace velt::test {
namespace {

TEST(ModuleBaudGuard, FallsBackTo9600OnlyFor43000And56000)
{
    // Each pair is a picked index and the index kept. Only 8 and 9 become 5; -1 and 11, outside
    // the list, pass through unchanged.
    const std::pair<int, int> cases[] = {{8, 5}, {9, 5}, {5, 5}, {0, 0}, {1, 1}, {7, 7}, {10, 10}, {11, 11}, {-1, -1}};
    for (const auto& [picked, kept] : cases) EXPECT_EQ(protocol::guardModuleBaudIndex(picked), kept) << picked;
}

TEST(DateFields, PlainDecimalsWithoutLeadingZeros)
{
    struct Case {
        LocalTime now;
        std::array<std::string, 6> fields;
    };
    // The year keeps only its last two digits with no leading zero, so 2005 gives "5" and 2000
    // gives "0". The last LocalTime value never appears in the fields.
    const Case cases[] = {
        {{2005, 3, 4, 6, 7, 8, 5}, {"5", "3", "4", "6", "7", "8"}},
        {{2024, 12, 31, 23, 59, 59, 2}, {"24", "12", "31", "23", "59", "59"}},
        {{2000, 1, 1, 0, 0, 0, 6}, {"0", "1", "1", "0", "0", "0"}},
        {{2017, 10, 20, 0, 5, 9, 5}, {"17", "10", "20", "0", "5", "9"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::dateFieldsOf(c.now), c.fields) << c.now.year;
}

} // namespace

class LocalActions : public MainWindowTest {
protected:
    void SetUp() override
    {
        // Calls made while loading are cleared, so the TearDown check counts only calls made by
        // the test itself.
        load();
        serial.clearCalls();
    }
    // None of the local actions may reach the port or the pending request.
    void TearDown() override
    {
        EXPECT_TRUE(serial.calls.empty());
        EXPECT_EQ(window->pipeline().PendingRequest, 0);
    }
    std::string field(const char* name) const { return window->text(name); }
};

TEST_F(LocalActions, ClrLeavesOneSpaceAndTheNextLineFollowsIt)
{
    window->txtMonitor().AppendMonitor(QStringLiteral("发送: "));
    // Command23 clears the monitor down to a single space.
    button("Command23")->click();
    EXPECT_EQ(monitorText(), QStringLiteral(" "));
    // The appended text follows that space, its "\r\n" becomes "\n", and a closing line break is
    // added.
    window->txtMonitor().AppendMonitor(std::string("接收: \r\n01 03 02 00 1E 38 4C"));
    EXPECT_EQ(monitorText(), QStringLiteral(" 接收: \n01 03 02 00 1E 38 4C\n"));
}

TEST_F(LocalActions, ResetButtonsWriteZeroAndTheErrorMark)
{
    window->apply(protocol::FieldUpdate::setText("Fullset", "3.5"));
    window->apply(protocol::FieldUpdate::setText("ERRoutdata", "7"));
    // Command24 zeroes Fullset only. ERRoutdata keeps its value until Command26 writes -204.8 into
    // it.
    button("Command24")->click();
    EXPECT_EQ(field("Fullset"), "0");
    EXPECT_EQ(field("ERRoutdata"), "7");
    button("Command26")->click();
    EXPECT_EQ(field("ERRoutdata"), "-204.8");
}

TEST_F(LocalActions, NowFillsTheSixDateFieldsFromTheClock)
{
    clock.setLocalTime({2005, 3, 4, 6, 7, 8, 5});
    button("Command61")->click();
    const char* names[] = {"date1", "date2", "date3", "date4", "date5", "date6"};
    const char* want[] = {"5", "3", "4", "6", "7", "8"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(field(names[i]), want[i]) << names[i];
    EXPECT_EQ(field("dateaddr"), "0"); // the position field is not touched
}

TEST_F(LocalActions, BaudGuardCatchesTheOperatorsPick)
{
    QComboBox* bt = list("bt");
    // Index 7 is 38400, so one step down lands on 43000, index 8.
    bt->setCurrentIndex(7);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(bt, &down); // 38400 -> 43000
    EXPECT_EQ(bt->currentIndex(), 5);
    EXPECT_EQ(bt->currentText(), QStringLiteral("9600"));

    bt->setCurrentIndex(1); // "不支持" stays
    EXPECT_EQ(bt->currentIndex(), 1);
}

TEST_F(LocalActions, BaudGuardCatchesTheProgramsPick)
{
    for (int index : {8, 9}) {
        window->apply(protocol::FieldUpdate::select("bt", 2));
        // apply still reports success when the guard then moves the pick from 8 or 9 to 5.
        EXPECT_TRUE(window->apply(protocol::FieldUpdate::select("bt", index)));
        EXPECT_EQ(window->selection("bt"), 5) << index;
    }
    // Index 0 and index 11, the ends of the list, are kept as picked.
    window->apply(protocol::FieldUpdate::select("bt", 0));
    EXPECT_EQ(window->selection("bt"), 0);
    window->apply(protocol::FieldUpdate::select("bt", 11));
    EXPECT_EQ(window->selection("bt"), 11);
}

TEST_F(LocalActions, BaudGuardRunsAgainWhenTheListLosesFocus)
{
    QComboBox* bt = list("bt");
    {
        const QSignalBlocker quiet(bt); // a change the guard did not see
        bt->setCurrentIndex(9);
    }
    EXPECT_EQ(bt->currentIndex(), 9);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // Losing focus runs the guard again, which catches index 9 set while signals were blocked and
    // moves it to 5.
    QApplication::sendEvent(bt, &out);
    EXPECT_EQ(bt->currentIndex(), 5);
}

} // namespace velt::test
