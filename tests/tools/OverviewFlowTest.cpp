// 模块总览 through the real windows on virtual time, against simulated
// modules behind the recording fake: reading everything, editing with the
// window's lists and messages, writing changes and reading them back, line
// settings last and only when confirmed, a module that stops answering, and
// the port taken back by the main window.

#include "tools/ToolFixture.h"

#include "windowrequests/NoReplyWatch.h"
#include "profile/LabelStore.h"
#include "serial/LineTables.h"
#include "tools/trend/TrendWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace velt::test {

using overview::CellState;

class OverviewFlow : public ToolTest {
protected:
    // Each byte in the list is a station address for one simulated module on the bus; the default
    // is a single module at station 1.
    explicit OverviewFlow(std::vector<std::uint8_t> stations = {1}) : ToolTest(std::move(stations)) {}
    // Reads the whole module before a test starts, and stops the test if the read has not finished
    // by the time virtual time runs dry.
    void openAndRead()
    {
        loadWithTools();
        openPort();
        overview().readAll();
        runUntilIdle();
        ASSERT_FALSE(overview().busy());
    }
    // Frames written to COM1 since the last call, as hex lines.
    std::vector<std::string> writtenFrames()
    {
        // Frames are cut out of the raw byte stream by length alone, using the Modbus RTU layout:
        // a 0x10 multi-register write has 9 bytes of header and CRC plus the byte count at offset
        // 6. Every other frame sent here is 8 bytes. For example, a write of two registers has a
        // byte count of 4, so its frame is 13 bytes.
        std::vector<std::string> out;
        const protocol::Bytes& all = bus.written[1];
        std::size_t at = seen_;
        // An incomplete tail shorter than the 8-byte minimum is left for the next call, because
        // seen_ does not move past it.
        while (at + 8 <= all.size()) {
            const std::size_t len = all[at + 1] == 0x10 ? 9 + all[at + 6] : 8;
            out.push_back(protocol::BytesToHex(std::span(all.data() + at, len)));
            at += len;
        }
        // A call whose result is thrown away just skips the frames sent so far, so the next call
        // returns only the frames a test step caused.
        seen_ = at;
        return out;
    }
    // Holds the offset into bus.written[1] up to which frames have already been returned.
    std::size_t seen_ = 0;
};

TEST_F(OverviewFlow, ReadAllFillsEveryCellAndLogsEveryFrame)
{
    openAndRead();
    const std::pair<const char*, const char*> shown[] = {
        {"input-type", "K"}, {"upper-limit", "100"}, {"lower-limit", "0"}, {"offset", "0"},
        {"error-output", "-204.8"}, {"rate", "128"}, {"display", "物理量"}, {"record-mode", "记录物理量"},
        {"address", "1"}, {"baud", "9600"}, {"stop-bits", "1.0"}, {"parity", "NONE"},
        {"record-interval", "10"}, {"recording", "记录关"},
    };
    // Only channel 0 and the module settings are checked against fixed text. Other channels of the
    // simulated module hold other values.
    for (const auto& [key, text] : shown) {
        SCOPED_TRACE(key);
        EXPECT_EQ(item(key, 0)->text(), QString::fromUtf8(text));
        EXPECT_EQ(state(key, 0), CellState::Same);
    }
    // The simulated module's channels have types of their own.
    EXPECT_EQ(item("input-type", 1)->text(), QStringLiteral("J"));
    EXPECT_EQ(item("input-type", 7)->text(), QStringLiteral("4~20mA"));
    EXPECT_FALSE(item("physical-value", 2)->text().isEmpty());
    EXPECT_FALSE(item("id")->text().isEmpty());
    EXPECT_FALSE(item("temperature")->text().isEmpty());
    EXPECT_TRUE(item("clock")->text().contains(QStringLiteral("年")));

    // Every request and reply in the monitor, as the window logs its own.
    const int requests = bus.requests;
    EXPECT_GT(requests, 10);
    EXPECT_EQ(monitorCount(QStringLiteral("发送: ")), requests);
    EXPECT_EQ(monitorCount(QStringLiteral("接收: ")), requests);
    EXPECT_EQ(monitorCount(QString::fromUtf8(windowrequests::kNoReplyLine)), 0);
    auto* progress = overview().findChild<QProgressBar*>(QStringLiteral("progress"));
    // A full bar shows that the read went through every step.
    EXPECT_EQ(progress->value(), progress->maximum());
    EXPECT_EQ(status(), QStringLiteral("读取完成"));
    // After the read the overview must have handed the port back, or the main window would stay
    // locked out.
    EXPECT_FALSE(window->portUse().busy());
}

TEST_F(OverviewFlow, WhileReadingTheMainWindowWaitsItsTurn)
{
    loadWithTools();
    openPort();
    // The count starts before the read, so the check at the end covers only what was sent after
    // this point.
    const int before = bus.requests;
    overview().readAll();
    EXPECT_TRUE(overview().busy());
    // The main window is clicked while the overview holds the port. Only a message comes back, and
    // nothing goes out.
    button("Command9")->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "串口正被模块总览使用，请稍候!");
    clock.advance(1); // the engine's first send goes out on its own
    runUntilIdle();
    // Only the overview's own requests went out: the button sent nothing.
    EXPECT_EQ(monitorCount(QStringLiteral("发送: ")), bus.requests - before);

    button("Command9")->click(); // and after it, the window works as before
    runUntilIdle();
    // The second click shows no new message and fills Conversion_data, so the port was free again.
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(window->text("Conversion_data"), " ");
}

TEST_F(OverviewFlow, EditsUseTheWindowsListsRangesAndMessages)
{
    openAndRead();
    // 5000 is outside the range that the rejection message states, so it is refused. The cell goes
    // back to the value read from the module and keeps its Same state.
    item("upper-limit", 2)->setText(QStringLiteral("5000"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0],
              (ShownMessage{"上限值应为-3276.8~3276.7之间的数字，最多一位小数", MessageIcon::Warning, ""}));
    EXPECT_EQ(item("upper-limit", 2)->text(), QStringLiteral("100"));
    EXPECT_EQ(state("upper-limit", 2), CellState::Same);

    item("upper-limit", 2)->setText(QStringLiteral("25.6")); // tenths, as the module holds them
    EXPECT_EQ(item("upper-limit", 2)->text(), QStringLiteral("25.6"));
    EXPECT_EQ(state("upper-limit", 2), CellState::Changed);
    // A changed cell is coloured differently from an unchanged neighbour in the same row.
    EXPECT_NE(item("upper-limit", 2)->background(), item("upper-limit", 3)->background());
    const QString held = item("input-type", 4)->text();
    item("input-type", 4)->setText(QStringLiteral("B"));
    EXPECT_EQ(state("input-type", 4), CellState::Changed);
    // Typing back the value the module holds clears the change, so only the upper-limit edit is
    // left.
    item("input-type", 4)->setText(held); // back to what the module holds
    EXPECT_EQ(state("input-type", 4), CellState::Same);
    EXPECT_EQ(overview().model().changes().size(), 1u);
}

TEST_F(OverviewFlow, WriteSendsOnlyTheChangesThenReadsThemBackAndMarksMismatches)
{
    openAndRead();
    // Skips the frames from the initial read.
    writtenFrames();
    item("upper-limit", 2)->setText(QStringLiteral("200"));
    item("input-type", 4)->setText(QStringLiteral("J"));
    // The module keeps 150 whatever it is sent for CH3's upper limit.
    bus.afterServe = [this](const std::vector<std::uint8_t>& request) {
        // Matches single-register writes (function 0x06) whose register address has 0x3E as its
        // low byte.
        if (request[1] == 0x06 && request[3] == 0x3E) {
            const std::uint16_t kept = 1500;
            bus.modules[0].write(0x003E, std::span(&kept, 1), clock.now());
        }
    };
    overview().writeChanges();
    runUntilIdle();

    const auto frames = writtenFrames();
    ASSERT_GE(frames.size(), 3u);
    // The module's ID checked, the writes (table order: channel settings by
    // row, then channel), then the read-back.
    EXPECT_EQ(frames[0].substr(0, 17), "01 03 00 21 00 01");
    EXPECT_EQ(frames[1].substr(0, 17), "01 06 00 E0 00 11"); // CH5 input type J
    // 200 typed becomes 2000 tenths, which is 0x07D0.
    EXPECT_EQ(frames[2].substr(0, 17), "01 06 00 3E 07 D0"); // CH3 upper limit 200.0
    // Characters 3 and 4 are the function byte. Everything after the two writes must be a read
    // (0x03).
    for (std::size_t i = 3; i < frames.size(); ++i) EXPECT_EQ(frames[i].substr(3, 2), "03") << frames[i];
    EXPECT_EQ(state("input-type", 4), CellState::Same);
    EXPECT_EQ(item("input-type", 4)->text(), QStringLiteral("J"));
    // The cell shows what the module actually holds, marked as a mismatch, and its tool tip gives
    // both values.
    EXPECT_EQ(state("upper-limit", 2), CellState::Mismatch);
    EXPECT_EQ(item("upper-limit", 2)->text(), QStringLiteral("150"));
    EXPECT_EQ(item("upper-limit", 2)->toolTip(), QStringLiteral("写入 200，读回 150"));
    EXPECT_EQ(status(), QStringLiteral("写入完成，1 项读回不符"));
    EXPECT_FALSE(window->portUse().busy());
}

TEST_F(OverviewFlow, LineSettingsOnlyWhenConfirmedAndLast)
{
    openAndRead();
    writtenFrames();
    item("baud", 0)->setText(QStringLiteral("19200"));
    item("offset", 0)->setText(QStringLiteral("1.5"));

    // The user declines the line-settings question. The other changes are still written, but the
    // baud-rate write is not.
    answers = {false};
    overview().writeChanges();
    runUntilIdle();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("波特率 = 19200"), std::string::npos);
    auto frames = writtenFrames();
    ASSERT_GE(frames.size(), 2u);
    // The offset 1.5 goes out as 15 tenths, 0x000F.
    EXPECT_EQ(frames[1].substr(0, 17), "01 06 02 F8 00 0F");
    // The prefix through the register address is 11 characters. No write to the baud register may
    // appear.
    for (const auto& f : frames) EXPECT_NE(f.substr(0, 11), "01 06 00 1F") << f;
    // The declined baud change stays pending, while the offset is settled by its read-back.
    EXPECT_EQ(state("baud"), CellState::Changed);
    EXPECT_EQ(state("offset", 0), CellState::Same);

    answers = {true};
    overview().writeChanges();
    runUntilIdle();
    frames = writtenFrames();
    // The offset is already Same, so the second round sends only the ID check and the baud write.
    ASSERT_EQ(frames.size(), 2u); // the ID, then the rate
    EXPECT_EQ(frames[1].substr(0, 17), "01 06 00 1F 00 06");
    EXPECT_EQ(state("baud"), CellState::Same);
    // Once a new baud rate has been written, the status tells the user to reopen the port at the
    // new settings.
    EXPECT_TRUE(status().contains(QStringLiteral("请按新设置重新打开串口")));
}

TEST_F(OverviewFlow, AfterNewLineSettingsTheMainWindowReopensAtThemWhenAsked)
{
    openAndRead();
    item("baud", 0)->setText(QStringLiteral("19200"));
    item("parity", 0)->setText(QStringLiteral("EVEN"));
    // The first answer allows the line-settings write. The second accepts reopening the port.
    answers = {true, true}; // write the line settings; reopen
    overview().writeChanges();
    runUntilIdle();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1], "模块现按 19200 bit/s、偶校验、1 位停止位通讯。是否以新设置重新打开串口？");
    // The main window's port is open again, and its baud and parity controls show the values that
    // were written.
    EXPECT_TRUE(window->oComm().PortOpen());
    EXPECT_EQ(window->text("Combt"), "19200");
    EXPECT_EQ(window->selection("Parity"), 2);
    EXPECT_EQ(status(), QStringLiteral("串口已按新设置重新打开"));
    // Still the same module, now reached at its new settings.
    EXPECT_FALSE(overview().binding().refusal(std::nullopt) == std::nullopt);
    EXPECT_EQ(overview().findChild<QLabel*>(QStringLiteral("moduleLabel"))->text().left(3), QStringLiteral("模块:"));
}

TEST_F(OverviewFlow, AModuleThatStopsAnsweringMidwayIsReportedWriteByWrite)
{
    openAndRead();
    // Four changes are queued, one lower limit per channel, so an interruption can leave some
    // written, one in doubt and some not sent.
    for (int ch = 0; ch < 4; ++ch) item("lower-limit", ch)->setText(QStringLiteral("-10"));
    // The bus counts a request before checking the limit, so only the next three requests are
    // answered. For example, if requests is 40, the limit is 43, requests 41 to 43 (the ID, CH1
    // and CH2) get replies, and 44 (CH3) does not.
    bus.answerLimit = bus.requests + 3; // the ID and two writes answered, then silence
    overview().writeChanges();
    runUntilIdle();

    // CH1 and CH2 were answered and read back, so they are settled. CH3 got no reply and CH4 was
    // never sent, so both stay Changed.
    EXPECT_EQ(state("lower-limit", 0), CellState::Same);
    EXPECT_EQ(state("lower-limit", 1), CellState::Same);
    EXPECT_EQ(state("lower-limit", 2), CellState::Changed);
    EXPECT_EQ(state("lower-limit", 3), CellState::Changed);
    EXPECT_EQ(status(), QStringLiteral("写入中断。已写入: CH1 下限 = -10、CH2 下限 = -10；写入中断: CH3 下限 = -10"
                                       "（无应答 (1000 ms)，是否生效未知）；未写入: CH4 下限 = -10"));
    // One timeout is logged, so the write stopped at the first unanswered request and did not
    // retry.
    EXPECT_EQ(monitorCount(QStringLiteral("无应答 (1000 ms)")), 1);
    EXPECT_FALSE(window->portUse().busy());
}

TEST_F(OverviewFlow, ClosingThePortMidWriteStopsAndReportsWhatIsHalfWritten)
{
    openAndRead();
    for (int ch = 0; ch < 3; ++ch) item("offset", ch)->setText(QStringLiteral("0.5"));
    // Each reply comes 200 ms after its request. 500 ms covers the ID check and the first write,
    // but the second write's reply would only arrive at about 600 ms.
    bus.replyDelayMs = 200;
    overview().writeChanges();
    clock.advance(500); // the ID and the first write answered, the second on its way
    // The close happens while a reply is still pending, so the overview has to give up both the
    // write and the port at once.
    button("cmdClosePort")->click();

    EXPECT_FALSE(window->oComm().PortOpen());
    EXPECT_FALSE(overview().busy());
    EXPECT_FALSE(window->portUse().busy());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, "模块总览");
    EXPECT_EQ(messages.shown[0].text, "写入未完成，串口已关闭。\n已写入: CH1 满量程偏移值 = 0.5；写入中断: CH2 满量程偏移值 = 0.5"
                                      "（串口已关闭，是否生效未知）；未写入: CH3 满量程偏移值 = 0.5");
    // The reply scheduled for the closed port must not start anything else or show a second
    // message.
    runUntilIdle(); // nothing more happens
    EXPECT_EQ(messages.shown.size(), 1u);
}

class OverviewOfTwoModules : public OverviewFlow {
protected:
    OverviewOfTwoModules() : OverviewFlow({1, 5}) {}
    // Reads the label that names the module the table belongs to.
    QString moduleLabel() { return overview().findChild<QLabel*>(QStringLiteral("moduleLabel"))->text(); }
    std::string idOf(std::size_t module)
    {
        std::vector<std::uint16_t> id;
        // Reads register 0x0021 directly from the simulated module, bypassing the bus, so the test
        // knows the ID the overview should have seen.
        bus.modules[module].readHolding(0x0021, 1, clock.now(), id);
        return std::to_string(id.at(0));
    }
};

TEST_F(OverviewOfTwoModules, TheTableAndItsEditsBelongToTheModuleThatWasRead)
{
    openAndRead();
    // The binding names a module by port, station and ID.
    const std::string first = "COM1 站 1 (ID " + idOf(0) + ")";
    EXPECT_EQ(moduleLabel(), QString::fromStdString("模块: " + first));
    item("upper-limit", 7)->setText(QStringLiteral("56"));
    item("input-type", 7)->setText(QStringLiteral("T"));
    item("record-interval")->setText(QStringLiteral("30"));
    ASSERT_EQ(overview().model().changes().size(), 3u);

    // The main window moves to station 5: nothing of module 1's goes there.
    overview().hide();
    setText("Slaveaddr", "5");
    overview().show();
    EXPECT_EQ(moduleLabel(), QString::fromStdString("表格已过时（COM1 站 1 → COM1 站 5）: 表格属于 " + first + "，请先全部读取"));
    writtenFrames();
    overview().writeChanges();
    runUntilIdle();
    // Not even the ID check is sent. The write is refused before anything goes out.
    EXPECT_TRUE(writtenFrames().empty());
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().text, "表格属于 " + first + "，请先全部读取");

    // Read there: a new table, module 1's edits dropped and said so.
    overview().readAll();
    runUntilIdle();
    EXPECT_EQ(moduleLabel(), QString::fromStdString("模块: COM1 站 5 (ID " + idOf(1) + ")"));
    // Reading the new station replaces the table, so module 1's three edits are dropped and the
    // status says so.
    EXPECT_TRUE(overview().model().changes().empty());
    EXPECT_TRUE(status().contains(QString::fromStdString(first + " 的修改已放弃"))) << status().toStdString();
}

TEST_F(OverviewOfTwoModules, AModuleSwappedOnTheSameStationIsFoundBeforeAnyWrite)
{
    openAndRead();
    item("upper-limit", 0)->setText(QStringLiteral("56"));
    // The same station address gets a module whose third config value is 9999 instead of 4630 + 1,
    // so its ID no longer matches the one bound when the table was read.
    bus.modules[0] = sim::ModuleModel(sim::ModuleConfig{1, 5, 9999u}, LocalTime{});
    // This confirms the swap really changed the ID the overview bound, otherwise the test would
    // prove nothing.
    ASSERT_NE(idOf(0), std::to_string(overview().binding().id().value_or(0)));
    writtenFrames();
    overview().writeChanges();
    runUntilIdle();
    const auto frames = writtenFrames();
    // Only the ID check is sent. The write stops as soon as that ID differs.
    ASSERT_EQ(frames.size(), 1u); // the ID asked, nothing written
    EXPECT_EQ(frames[0].substr(0, 17), "01 03 00 21 00 01");
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().text.rfind("站 1 的模块 ID 为 " + idOf(0) + "，表格属于 COM1 站 1", 0), 0u)
        << messages.shown.back().text;
    EXPECT_TRUE(moduleLabel().startsWith(QStringLiteral("表格已过时")));
}

TEST_F(OverviewOfTwoModules, AFailedReadLeavesTheTableOutOfDateAndTheBarShort)
{
    openAndRead();
    const QString held = item("input-type", 1)->text();
    auto* progress = overview().findChild<QProgressBar*>(QStringLiteral("progress"));
    setText("Slaveaddr", "5");
    // Two replies are allowed, then silence, so the read of station 5 breaks off partway.
    bus.answerLimit = bus.requests + 2;
    overview().readAll();
    runUntilIdle();
    EXPECT_TRUE(status().startsWith(QStringLiteral("读取中断: 无应答 (1000 ms)"))) << status().toStdString();
    EXPECT_LT(progress->value(), progress->maximum());
    // Values from the interrupted read are not shown. The table keeps the earlier read of station
    // 1.
    EXPECT_EQ(item("input-type", 1)->text(), held); // nothing of half a read
    EXPECT_TRUE(moduleLabel().startsWith(QStringLiteral("表格已过时")));
    setText("Slaveaddr", "1");
    // No runUntilIdle is needed because the refusal is shown at once. A failed read leaves the
    // table out of date even after the station is set back.
    overview().writeChanges(); // out of date even back on its own station
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_TRUE(messages.shown.back().text.ends_with("请先全部读取"));
}

TEST_F(OverviewOfTwoModules, ANewStationAddressWrittenIsFollowedByTheMainWindow)
{
    openAndRead();
    item("address")->setText(QStringLiteral("9"));
    // The single answer confirms writing the new address.
    answers = {true};
    overview().writeChanges();
    runUntilIdle();
    EXPECT_EQ(window->text("Slaveaddr"), "9");
    EXPECT_TRUE(window->oComm().PortOpen());
    EXPECT_TRUE(overview().binding().refusal(std::nullopt).has_value()); // the port is still needed
    // The binding follows the module to station 9 rather than going stale.
    EXPECT_EQ(overview().binding().name().rfind("COM1 站 9 (ID ", 0), 0u);
}

TEST_F(OverviewFlow, SavingWithUnwrittenEditsAsksWhichValues)
{
    openAndRead();
    // The pid in the name keeps test runs that happen at the same time from writing the same file.
    const QString dir = QDir::tempPath() + QStringLiteral("/velt-overview-save-%1.json").arg(QCoreApplication::applicationPid());
    overview().setFileChoosers([dir] { return dir; }, [dir] { return dir; });
    item("upper-limit", 2)->setText(QStringLiteral("100.1"));
    // A true answer saves the edited 100.1. A false answer saves the value read from the module,
    // so the file then has no 100.1.
    for (const bool edited : {true, false}) {
        answers = {edited};
        overview().saveProfile();
        QFile file(dir);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray json = file.readAll();
        EXPECT_EQ(json.contains("\"upper-limit\": 100.1"), edited);
    }
    EXPECT_EQ(questions.size(), 2u);
    // Each save is logged in the monitor with the path.
    EXPECT_EQ(monitorCount(QStringLiteral("模块配置已保存到 ") + dir), 2);
    QFile::remove(dir);
}

TEST_F(OverviewFlow, AModulesOwnProfileLoadedBackWritesNothing)
{
    // The module holds tenths that the window's set buttons would round.
    bus.modules[0].write(0x003C, std::span<const std::uint16_t>(std::array<std::uint16_t, 3>{1001, 65535, 32767}),
                         clock.now());
    openAndRead();
    const QString path = QDir::tempPath() + QStringLiteral("/velt-overview-own-%1.json").arg(QCoreApplication::applicationPid());
    overview().setFileChoosers([path] { return path; }, [path] { return path; });
    overview().saveProfile();
    overview().loadProfile();
    // Loading a profile saved from the module itself must mark nothing as changed.
    EXPECT_TRUE(overview().model().changes().empty());
    EXPECT_EQ(item("upper-limit", 0)->text(), QStringLiteral("100.1"));
    writtenFrames();
    overview().writeChanges();
    runUntilIdle();
    EXPECT_TRUE(writtenFrames().empty());
    // With nothing changed, the write sends no frames at all, not even the ID check.
    EXPECT_EQ(status(), QStringLiteral("没有修改"));
    QFile::remove(path);
}

TEST_F(OverviewFlow, AChannelsTagAndUnitAreTheUsersAndStayWithTheModule)
{
    openAndRead();
    auto head = [this](int ch) { return channelTable()->horizontalHeaderItem(ch)->text(); };
    EXPECT_EQ(head(0), QStringLiteral("CH1 (°C)"));
    EXPECT_EQ(head(7), QStringLiteral("CH8")); // 4~20mA, scaled between its limits: not mA
    writtenFrames();
    // The label dialog is replaced by a function that returns a fixed tag and unit.
    overview().setLabelEditor([](int, const protocol::ChannelLabel&) { return protocol::ChannelLabel{"进口压力", "bar"}; });
    overview().editLabel(7);
    EXPECT_EQ(head(7), QStringLiteral("CH8\n进口压力 (bar)"));
    // A label edit sends nothing on the bus.
    EXPECT_TRUE(writtenFrames().empty()) << "never written to the module";
    const auto id = overview().binding().id();
    ASSERT_TRUE(id);
    // Labels are stored in the main window's settings under the module's ID, which is how they
    // stay with the module.
    EXPECT_EQ(profile::loadLabels(window->settings(), *id)[7], (protocol::ChannelLabel{"进口压力", "bar"}));

    // Too long for a tag: refused, the label stays.
    overview().setLabelEditor([](int, const protocol::ChannelLabel&) { return protocol::ChannelLabel{std::string(40, 'x'), ""}; });
    overview().editLabel(7);
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(head(7), QStringLiteral("CH8\n进口压力 (bar)"));

    const QString path = QDir::tempPath() + QStringLiteral("/velt-overview-tags-%1.json").arg(QCoreApplication::applicationPid());
    overview().setFileChoosers([path] { return path; }, [path] { return path; });
    overview().saveProfile();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The saved profile contains the user's tag next to the module's values.
    EXPECT_TRUE(file.readAll().contains(QStringLiteral("\"tag\": \"进口压力\"").toUtf8()));
    QFile::remove(path);
}

TEST_F(OverviewFlow, ToolsNeedAnOpenPort)
{
    loadWithTools();
    // Without an open port the read is refused with a message and never starts.
    overview().readAll();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "串口未打开!");
    EXPECT_FALSE(overview().busy());
}

} // namespace velt::test

namespace velt::test {

TEST_F(OverviewFlow, TheToolsMenuOpensEachWindowBesideTheMainWindow)
{
    loadWithTools();
    // Each menu command opens its own window. The trend window is found as a child of the main
    // window and is checked to be a window of its own.
    window->menuAction(ui::MenuCommand::ModuleOverview)->trigger();
    window->menuAction(ui::MenuCommand::BusScan)->trigger();
    window->menuAction(ui::MenuCommand::Trend)->trigger();
    EXPECT_TRUE(overview().isVisible());
    EXPECT_TRUE(tools->busScan().isVisible());
    auto* trend = window->findChild<trend::TrendWindow*>();
    ASSERT_NE(trend, nullptr);
    EXPECT_TRUE(trend->isVisible());
    EXPECT_TRUE(trend->isWindow());
    // They go when the main window does.
    window->close();
    EXPECT_FALSE(overview().isVisible());
    EXPECT_FALSE(tools->busScan().isVisible());
}

} // namespace velt::test
