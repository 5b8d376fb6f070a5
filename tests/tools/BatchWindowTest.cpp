// 批量配置 through the real windows over simulated modules on virtual time:
// modules arrive at station 1, get the profile and a station address, leave,
// and the next one comes; a module that falls silent midway fails in red;
// 停止 and a port taken back say what was left; the rows go to CSV and to a
// PDF that is handed to the viewer; the main window stands back meanwhile.

#include "tools/ToolFixture.h"

#include "profile/ApplyPlan.h"
#include "profile/Profile.h"
#include "record/SqlRecord.h"
#include "tools/commission/BatchWindow.h"
#include "tools/commission/WindowLine.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>

#include <sys/stat.h>

namespace velt::test {

using batchwindow::BatchWindow;
using batchwindow::Tone;

class BatchWindowTest : public ToolTest {
protected:
    BatchWindowTest() : ToolTest({}) {}

    void SetUp() override
    {
        loadWithTools();
        openPort();
        batch = &tools->batch();
        batch->seams().chooseCsv = [this] { return dir.filePath(QStringLiteral("batch.csv")); };
        batch->seams().chooseReport = [this] { return dir.filePath(QStringLiteral("batch.pdf")); };
        batch->seams().openDocument = [this](const QString& path) {
            opened.push_back(path);
            return viewerStarts;
        };
        batch->findChild<QLineEdit*>("batchRecord")->setText(dir.filePath(QStringLiteral("record.sqlite")));
        batch->findChild<QCheckBox*>("batchAssign")->setChecked(true);
        batch->findChild<QSpinBox*>("batchAssignFrom")->setValue(17);
        batch->findChild<QSpinBox*>("batchAssignTo")->setValue(30);
        ASSERT_TRUE(batch->loadProfile(writeProfileFile()));
    }

    // Every channel's limits: sixteen writes, then the station address.
    QString writeProfileFile()
    {
        profile::Profile p;
        for (int ch = 0; ch < 8; ++ch) {
            p.values.push_back({"upper-limit", ch, 2500});
            p.values.push_back({"lower-limit", ch, static_cast<std::uint16_t>(-100)});
        }
        const QString path = dir.filePath(QStringLiteral("泵站.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(profile::writeProfile(p)));
        return path;
    }

    void arrive(std::uint32_t seed) { bus.modules.emplace_back(sim::ModuleConfig{1, 5, seed}, LocalTime{}); }
    void leave() { bus.modules.clear(); }
    std::uint16_t idOf(std::size_t module)
    {
        std::vector<std::uint16_t> words;
        const auto& id = protocol::schema::setting(protocol::schema::SettingId::RandomId);
        if (id.readFunction == 0x04) bus.modules.at(module).readInput(id.reg, 1, 0, words);
        else bus.modules.at(module).readHolding(id.reg, 1, 0, words);
        return words.at(0);
    }

    QString status() const { return batch->findChild<QLabel*>("batchStatus")->text(); }
    QString detail() const { return batch->findChild<QLabel*>("batchDetail")->text(); }
    Tone tone() const { return static_cast<Tone>(batch->findChild<QLabel*>("batchStatus")->property("tone").toInt()); }
    QString counters() const { return batch->findChild<QLabel*>("batchCounters")->text(); }
    QTableWidget* table() const { return batch->findChild<QTableWidget*>("batchRows"); }
    QString cell(int row, int column) const { return table()->item(row, column)->text(); }
    QPushButton* batchButton(const char* name) const { return batch->findChild<QPushButton*>(name); }

    // Runs on in small steps until done() holds; the status texts seen on the way.
    QStringList runUntil(const std::function<bool()>& done, int limitMs = 30'000)
    {
        QStringList seen{status()};
        for (int t = 0; t < limitMs && !done(); t += 5) {
            clock.advance(5);
            if (seen.back() != status()) seen << status();
        }
        EXPECT_TRUE(done()) << "still " << status().toStdString() << " / " << detail().toStdString();
        return seen;
    }

    BatchWindow* batch = nullptr;
    std::vector<QString> opened;
    bool viewerStarts = true;
};

TEST_F(BatchWindowTest, ModulesComeGetTheProfileAndAnAddressAndGo)
{
    batchButton("batchStart")->click();
    runUntil([&] { return status() == QStringLiteral("等待模块…"); });
    EXPECT_EQ(tone(), Tone::Waiting);
    EXPECT_EQ(window->portUse().user(), "批量配置");

    arrive(4630);
    const std::uint16_t first = idOf(0);
    const QString done = QStringLiteral("完成 ✓ ID %1 → 17").arg(first);
    const QStringList seen = runUntil([&] { return status() == done; });
    EXPECT_TRUE(seen.filter(QRegularExpression(QStringLiteral("^正在写入 \\d+/\\d+$"))).size() > 0) << seen.join(" | ").toStdString();
    EXPECT_EQ(tone(), Tone::Done);
    EXPECT_EQ(bus.modules[0].address(), 17);
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(cell(0, 2), QString::number(first));
    EXPECT_EQ(cell(0, 3), QStringLiteral("1 → 17"));
    EXPECT_EQ(cell(0, 4), QStringLiteral("已验证"));
    EXPECT_EQ(counters(), QStringLiteral("完成 1　失败 0　跳过 0"));
    EXPECT_FALSE(monitorText().contains(QStringLiteral("发送"))); // frames only when asked

    // The result stays up while the module is on the bench.
    clock.advance(5'000);
    EXPECT_EQ(status(), done);
    leave();
    runUntil([&] { return status() == QStringLiteral("等待模块…"); });

    batch->findChild<QCheckBox*>("batchLogFrames")->setChecked(true);
    arrive(9001);
    const std::uint16_t second = idOf(0);
    ASSERT_NE(second, first);
    runUntil([&] { return status() == QStringLiteral("完成 ✓ ID %1 → 18").arg(second); });
    ASSERT_EQ(table()->rowCount(), 2);
    EXPECT_EQ(counters(), QStringLiteral("完成 2　失败 0　跳过 0"));
    EXPECT_TRUE(monitorText().contains(QStringLiteral("发送")));
    EXPECT_TRUE(batch->running());
}

// As the command: a profile's station address (and line) is written only
// when 写入通讯设置 asks for it; otherwise the module stays where it answered.
TEST_F(BatchWindowTest, TheProfilesStationIsWrittenOnlyWhenAsked)
{
    batch->findChild<QCheckBox*>("batchAssign")->setChecked(false);
    profile::Profile p;
    p.values = {{"upper-limit", 0, 2500}, {"address", 0, 40}};
    const QString path = dir.filePath(QStringLiteral("站40.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(profile::writeProfile(p)));
    file.close();
    ASSERT_TRUE(batch->loadProfile(path));
    for (const bool include : {false, true}) {
        SCOPED_TRACE(include);
        batch->findChild<QCheckBox*>("batchIncludeLine")->setChecked(include);
        batchButton("batchStart")->click();
        runUntil([&] { return status() == QStringLiteral("等待模块…"); });
        arrive(include ? 9001 : 4630);
        runUntil([&] { return status().startsWith(QStringLiteral("完成 ✓")); });
        EXPECT_EQ(bus.modules[0].address(), include ? 40 : 1);
        batchButton("batchStop")->click();
        leave();
    }
}

TEST_F(BatchWindowTest, TheModuleOnTheLineBecomesTheModel)
{
    arrive(4630);
    const auto& upper = protocol::schema::setting(protocol::schema::SettingId::UpperLimit);
    const std::array<std::uint16_t, 1> word{1234};
    ASSERT_FALSE(bus.modules[0].write(static_cast<std::uint16_t>(upper.reg + 2), word, 0));
    batchButton("takeModel")->click();
    EXPECT_EQ(window->portUse().user(), "批量配置");
    runUntil([&] { return status() == QStringLiteral("样板已读取"); });
    clock.advance(5); // the port goes back once the read's callbacks have returned
    EXPECT_FALSE(window->portUse().busy());
    ASSERT_TRUE(batch->profile());
    const auto* value = profile::findValue(batch->profile()->profile.values, "upper-limit", 2);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->word, 1234);
    EXPECT_EQ(batch->profile()->profileText, profile::writeProfile(batch->profile()->profile));

    // A module that does not answer leaves the profile as it was.
    leave();
    batchButton("takeModel")->click();
    runUntil([&] { return status() == QStringLiteral("样板读取失败"); });
    EXPECT_EQ(tone(), Tone::Failed);
    EXPECT_EQ(profile::findValue(batch->profile()->profile.values, "upper-limit", 2)->word, 1234);
    clock.advance(5);
    EXPECT_FALSE(window->portUse().busy());
}

// However long a status, a reason or a profile's path, the window keeps
// its width and the whole text is in the tooltip.
TEST_F(BatchWindowTest, LongTextsNeverWidenTheWindow)
{
    batch->show();
    QApplication::processEvents();
    const int width = batch->width();
    const QString longText = QStringLiteral("失败 ✗ ID 2001 12 项回读不符（") + QStringLiteral("channels.CH2.upper-limit，").repeated(12)
                             + QStringLiteral("）");
    for (const char* name : {"batchStatus", "batchDetail", "profileNote"}) batch->findChild<QLabel*>(name)->setText(longText);
    QApplication::processEvents();
    EXPECT_EQ(batch->width(), width);
    EXPECT_LE(batch->minimumSizeHint().width(), 1366);
    for (const char* name : {"batchStatus", "batchDetail", "profileNote"}) {
        QLabel* label = batch->findChild<QLabel*>(name);
        label->grab();
        EXPECT_EQ(label->toolTip(), longText) << name;
    }
}

TEST_F(BatchWindowTest, AModuleThatFallsSilentMidwayFailsInRed)
{
    batchButton("batchStart")->click();
    runUntil([&] { return status() == QStringLiteral("等待模块…"); });
    arrive(4630);
    const std::uint16_t id = idOf(0);
    int writes = 0;
    bus.afterServe = [&](const std::vector<std::uint8_t>& request) {
        // Quiet after the fourth write.
        if (request.size() > 1 && request[1] == 0x06 && ++writes == 4) bus.answerLimit = bus.requests;
    };
    runUntil([&] { return status().startsWith(QStringLiteral("失败 ✗")); });
    EXPECT_EQ(status(), QStringLiteral("失败 ✗ ID %1 模块无应答").arg(id));
    EXPECT_EQ(tone(), Tone::Failed);
    EXPECT_TRUE(batch->findChild<QLabel*>("batchStatus")->styleSheet().contains(QStringLiteral("#c0141e")));
    EXPECT_TRUE(detail().startsWith(QStringLiteral("已写入 4 项，未写入"))) << detail().toStdString();
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(cell(0, 4), QStringLiteral("无应答"));
    EXPECT_EQ(table()->item(0, 4)->foreground().color(), QColor(0xc0, 0x14, 0x1e));
    EXPECT_EQ(counters(), QStringLiteral("完成 0　失败 1　跳过 0"));
    // The silent module counts as gone; the next one is waited for.
    runUntil([&] { return status() == QStringLiteral("等待模块…"); });
}

// Another module put in the place of the one being written: the first
// one's row says so in red, and the one on the line is done in its own row.
TEST_F(BatchWindowTest, AModuleSwappedMidwayIsNotTheOneRecordedDone)
{
    batchButton("batchStart")->click();
    runUntil([&] { return status() == QStringLiteral("等待模块…"); });
    arrive(4630);
    const std::uint16_t first = idOf(0);
    int writes = 0;
    bus.afterServe = [&](const std::vector<std::uint8_t>& request) {
        if (request.size() > 1 && request[1] == 0x06 && ++writes == 4) {
            leave();
            arrive(4631);
        }
    };
    const std::uint16_t second = [&] {
        runUntil([&] { return table()->rowCount() == 1; });
        return idOf(0);
    }();
    ASSERT_NE(first, second);
    EXPECT_EQ(cell(0, 2), QString::number(first));
    EXPECT_EQ(cell(0, 4), QStringLiteral("模块被调换"));
    runUntil([&] { return status() == QStringLiteral("完成 ✓ ID %1 → 17").arg(second); });
    ASSERT_EQ(table()->rowCount(), 2);
    EXPECT_EQ(cell(1, 2), QString::number(second));
    EXPECT_EQ(cell(1, 4), QStringLiteral("已验证"));
    EXPECT_EQ(counters(), QStringLiteral("完成 1　失败 1　跳过 0"));
    EXPECT_EQ(bus.modules[0].address(), 17);
}

TEST_F(BatchWindowTest, StopMidwaySaysWhatWasLeftAndGivesThePortBack)
{
    batchButton("batchStart")->click();
    runUntil([&] { return status() == QStringLiteral("等待模块…"); });
    arrive(4630);
    runUntil([&] { return status().startsWith(QStringLiteral("正在写入 3/")); });
    batchButton("batchStop")->click();
    EXPECT_EQ(status(), QStringLiteral("已停止"));
    EXPECT_TRUE(detail().contains(QStringLiteral("未做完: 已写入 "))) << detail().toStdString();
    ASSERT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(cell(0, 4), QStringLiteral("已中断"));
    EXPECT_FALSE(batch->running());
    EXPECT_FALSE(window->portUse().busy());
    EXPECT_TRUE(batchButton("batchStart")->isEnabled());
    EXPECT_FALSE(batchButton("batchStop")->isEnabled());
}

TEST_F(BatchWindowTest, TheMainWindowStandsBackAndTakingThePortBackEndsTheBatch)
{
    batchButton("batchStart")->click();
    runUntil([&] { return status() == QStringLiteral("等待模块…"); });
    arrive(4630);
    runUntil([&] { return status().startsWith(QStringLiteral("正在写入 2/")); });

    button("Command9")->click();
    overview().readAll();
    ASSERT_EQ(messages.shown.size(), 2u);
    for (const ShownMessage& m : messages.shown) EXPECT_EQ(m.text, "串口正被批量配置使用，请稍候!");

    messages.shown.clear();
    button("cmdClosePort")->click();
    EXPECT_FALSE(window->oComm().PortOpen());
    EXPECT_FALSE(batch->running());
    EXPECT_FALSE(batch->holdsPort());
    EXPECT_EQ(status(), QStringLiteral("串口已被主窗口收回，批量已停止"));
    EXPECT_TRUE(detail().contains(QStringLiteral("未做完"))) << detail().toStdString();
    clock.advance(5);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("未做完"), std::string::npos);
}

TEST_F(BatchWindowTest, ADoneModuleBackOnTheBenchIsAskedAbout)
{
    batchButton("batchStart")->click();
    runUntil([&] { return status() == QStringLiteral("等待模块…"); });
    arrive(4630);
    const std::uint16_t id = idOf(0);
    runUntil([&] { return status().startsWith(QStringLiteral("完成 ✓")); });
    // The same module again, back at station 1.
    const sim::ModuleModel again = bus.modules[0];
    leave();
    runUntil([&] { return status() == QStringLiteral("等待模块…"); });
    bus.modules.push_back(again);
    const std::array<std::uint16_t, 1> station1{1};
    ASSERT_FALSE(bus.modules[0].write(protocol::schema::setting(protocol::schema::SettingId::StationAddress).reg, station1, 0));
    answers = {false};
    runUntil([&] { return status() == QStringLiteral("跳过 ID %1").arg(id); });
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("ID " + std::to_string(id)), std::string::npos);
    ASSERT_EQ(table()->rowCount(), 2);
    EXPECT_EQ(cell(1, 4), QStringLiteral("跳过"));
    EXPECT_EQ(counters(), QStringLiteral("完成 1　失败 0　跳过 1"));
}

TEST_F(BatchWindowTest, RowsGoToCsvAndToAReportThatIsOpened)
{
    batchButton("batchStart")->click();
    runUntil([&] { return status() == QStringLiteral("等待模块…"); });
    arrive(4630);
    const std::uint16_t id = idOf(0);
    runUntil([&] { return status().startsWith(QStringLiteral("完成 ✓")); });
    batchButton("batchStop")->click();

    batchButton("exportCsv")->click();
    QFile csv(dir.filePath(QStringLiteral("batch.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2); // the header and the module
    EXPECT_TRUE(lines[1].contains(QString::number(id)));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("verified")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("泵站.json")));

    batchButton("printReport")->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], dir.filePath(QStringLiteral("batch.pdf")));
    QFile pdf(opened[0]);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(detail(), QStringLiteral("报告已保存到 %1").arg(opened[0]));

    // No viewer: the report is there all the same, and the window says where.
    viewerStarts = false;
    batchButton("printReport")->click();
    EXPECT_EQ(detail(), QStringLiteral("报告已保存到 %1，未能打开查看程序").arg(opened[0]));
}

// A FIFO would block the window, a device be read without end: anything
// but a regular file is refused unopened, and the chosen profile stays.
TEST_F(BatchWindowTest, AProfileThatIsNoRegularFileIsRefused)
{
    const QString chosen = batch->findChild<QLineEdit*>("batchProfile")->text();
    const QString fifo = dir.filePath(QStringLiteral("fifo.json"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        messages.shown.clear();
        EXPECT_FALSE(batch->loadProfile(path));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, "无法打开文件 " + path.toStdString() + ": 不是普通文件");
        EXPECT_EQ(batch->findChild<QLineEdit*>("batchProfile")->text(), chosen);
    }
}

TEST_F(BatchWindowTest, ARecordThatCannotBeOpenedIsSaidAndNothingStarts)
{
    batch->findChild<QLineEdit*>("batchRecord")->setText(QStringLiteral("postgresql://me:secret@host/db"));
    batchButton("batchStart")->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text.rfind("无法打开记录: ", 0), 0u) << messages.shown[0].text;
    EXPECT_FALSE(batch->running());
    EXPECT_FALSE(window->portUse().busy());
}

TEST_F(BatchWindowTest, AModuleLeftInHandLastTimeIsSaidAtTheStart)
{
    {
        auto target = record::parseRecordTarget(batch->findChild<QLineEdit*>("batchRecord")->text().toStdString());
        ASSERT_TRUE(target);
        auto store = record::SqlRecord::open(*target);
        ASSERT_TRUE(store) << store.error();
        record::ModuleRow row;
        row.batch = "earlier";
        row.time = "2026-12-14T09:12:00+08:00";
        row.host = batch->seams().host;
        row.port = "COM1";
        row.moduleId = 6325;
        ASSERT_TRUE((*store)->begin(row)); // and never finished: the program ended there
    }
    batchButton("batchStart")->click();
    clock.advance(5);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("上次程序结束时有 1 个模块未做完，已在记录中标为中断"), std::string::npos);
    EXPECT_NE(messages.shown[0].text.find("ID 6325"), std::string::npos) << messages.shown[0].text;
    runUntil([&] { return status() == QStringLiteral("等待模块…"); });
}

// Following a module to another rate: the batch's session reopens the
// port there and keeps it throughout, nobody is stopped, and the main
// window shows the new settings. A rate the port cannot take leaves it as
// it was.
TEST_F(BatchWindowTest, FollowingAModuleReopensThePortAndKeepsIt)
{
    auto& context = const_cast<tools::ToolContext&>(tools->context());
    int takenBack = 0;
    auto session = tools::WindowPortSession::open(context, "批量配置", [&] { ++takenBack; });
    ASSERT_TRUE(session);
    batchwindow::WindowLine line(context, **session);
    std::optional<std::string> moved; // "" once there, else why not
    const auto said = [&](const Result<void, std::string>& r) { moved = r ? std::string() : r.error(); };
    line.moveTo(protocol::LineSettings{19200, 2, 1, 1}, said);
    ASSERT_EQ(moved, std::string());
    EXPECT_TRUE(window->oComm().PortOpen());
    EXPECT_EQ(bus.sio_getbaud(1), 19200);
    EXPECT_EQ(list("Parity")->currentIndex(), 2);
    EXPECT_EQ(list("Combt")->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(window->portUse().user(), "批量配置");
    EXPECT_TRUE((*session)->active());
    EXPECT_EQ(takenBack, 0);

    // A rate the window does not list is refused, and said.
    moved.reset();
    line.moveTo(protocol::LineSettings{12345, 0, 1, 1}, said);
    ASSERT_TRUE(moved);
    EXPECT_NE(moved->find("could not be reopened"), std::string::npos) << *moved;
    EXPECT_TRUE(window->oComm().PortOpen());
    EXPECT_EQ(bus.sio_getbaud(1), 19200);
    EXPECT_EQ(list("Parity")->currentIndex(), 2);

    // Someone else closing it is the batch's end; the port is not ours to move then.
    button("cmdClosePort")->click();
    EXPECT_EQ(takenBack, 1);
    moved.reset();
    line.moveTo(protocol::LineSettings{9600, 0, 1, 1}, said);
    ASSERT_TRUE(moved);
    EXPECT_NE(*moved, "");
    EXPECT_FALSE(window->oComm().PortOpen());
}

} // namespace velt::test
