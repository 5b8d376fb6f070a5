/*
 * Tests MonitorBox on its own, with no window: its fixed object name, how AppendMonitor adds a
 * line break and keeps the caret at the end, how clearToSpace leaves a single space that the next
 * line follows, and how a maximum block count keeps only the newest lines.
 */
#include "ui/MonitorBox.h"

#include <gtest/gtest.h>

using velt::ui::MonitorBox;

TEST(MonitorBox, AppendAddsTheTextAndALineBreakAndKeepsTheCaretAtTheEnd)
{
    MonitorBox box;
    EXPECT_EQ(box.objectName(), "txtMonitor");
    box.setPlainText(QStringLiteral("本软件不支持43000波特率\n自动查找功能只能接一个设备\n"));
    // The "\r\n" inside the appended text shows as a single line break in the plain text.
    box.AppendMonitor(std::string("发送: \r\n01 03 00 1F 00 01 B5 CC"));
    EXPECT_EQ(box.toPlainText(), QStringLiteral("本软件不支持43000波特率\n自动查找功能只能接一个设备\n发送: \n01 03 00 1F 00 01 B5 CC\n"));
    EXPECT_TRUE(box.textCursor().atEnd());
}

TEST(MonitorBox, ClearLeavesOneSpaceThatTheNextLineFollows)
{
    MonitorBox box;
    box.AppendMonitor(QStringLiteral("a"));
    box.clearToSpace();
    EXPECT_EQ(box.toPlainText(), QStringLiteral(" "));
    box.AppendMonitor(QStringLiteral("接收: "));
    EXPECT_EQ(box.toPlainText(), QStringLiteral(" 接收: \n"));
}

TEST(MonitorBox, KeepsOnlyTheNewestLines)
{
    MonitorBox box;
    box.setMaximumBlockCount(5);
    for (int i = 0; i < 20; ++i) box.AppendMonitor(QString::number(i));
    // The trailing line break leaves an empty final block, which takes one of the five, so only
    // four numbered lines remain: 16 to 19.
    EXPECT_EQ(box.toPlainText(), QStringLiteral("16\n17\n18\n19\n"));
}
