// Profiles in the overview: saved in the command's format, loaded with the
// differences marked, a bad file refused with what and where; and the 文件
// menu's two entries from read to file and from file to module.

#include "tools/ToolFixture.h"

#include "profile/Profile.h"

#include <QAction>
#include <QFile>

#include <algorithm>
#include <tuple>

#include <sys/stat.h>

namespace velt::test {

using overview::CellState;

class ProfileFlow : public ToolTest {
protected:
    // Both file choosers return the file member as it is at the time of the call, so a test that
    // assigns file later redirects the next save or load.
    void SetUp() override
    {
        loadWithTools();
        overview().setFileChoosers([this] { return file; }, [this] { return file; });
        openPort();
    }
    void readModule()
    {
        overview().readAll();
        runUntilIdle();
    }
    void writeFile(const QByteArray& text)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray readFile()
    {
        QFile f(file);
        // An unreadable file gives an empty array, which the tests treat as nothing saved.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString file = dir.filePath(QStringLiteral("module.json"));
};

TEST_F(ProfileFlow, SavedInTheProfileFormatAndLoadedWithTheDifferencesMarked)
{
    readModule();
    overview().saveProfile();
    const QByteArray saved = readFile();
    auto parsed = profile::parseProfile(saved.toStdString());
    ASSERT_TRUE(parsed) << saved.toStdString();
    // The same values; the file keeps them channel by channel.
    auto byPlace = [](std::vector<protocol::schema::SettingValue> v) {
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return std::tie(a.key, a.channel) < std::tie(b.key, b.channel); });
        return v;
    };
    const auto& fromFile = parsed->values;
    EXPECT_EQ(byPlace(fromFile), byPlace(overview().model().shownProfile().values));
    // Read-only rows are not saved. That leaves 6 of the 8 module rows, and 8 of the 9 channel
    // rows for each of 8 channels: 6 + 64 = 70 values.
    EXPECT_EQ(fromFile.size(), 6u + 8u * 8u);

    QByteArray changed = saved;
    // Every upper limit written as 100 in the file becomes 250.
    changed.replace("\"upper-limit\": 100", "\"upper-limit\": 250"); // every channel that holds 100
    writeFile(changed);
    overview().loadProfile();
    // Counting with the trailing comma matches only values that are exactly 100, not ones like
    // 1000 that merely begin with it. The number of changes after the load must equal it.
    const int expected = static_cast<int>(saved.count("\"upper-limit\": 100,"));
    EXPECT_GT(expected, 0);
    EXPECT_EQ(static_cast<int>(overview().model().changes().size()), expected);
    EXPECT_EQ(state("upper-limit", 0), CellState::Changed);
    EXPECT_EQ(item("upper-limit", 0)->text(), QStringLiteral("250"));
    EXPECT_EQ(state("input-type", 0), CellState::Same);
    // A good file loads without any message.
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ProfileFlow, ABadFileSaysWhatAndWhereAndChangesNothing)
{
    readModule();
    item("rate", 1)->setText(QStringLiteral("8"));
    const struct {
        QByteArray text;
        std::string where;
    } cases[] = {
        {"{\n  \"format\": \"velt4630-profile\",\n  \"version\": 1,\n  \"channels\": {\"CH3\": {\"upper-limit\": 5000}}\n}\n",
         "channels.CH3.upper-limit"},
        {"{\n  \"format\": \"velt4630-profile\",\n  \"version\": 1\n  \"module\": {}\n}\n", "line 4, column"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        messages.shown.clear();
        writeFile(c.text);
        overview().loadProfile();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].title, "模块总览");
        EXPECT_EQ(messages.shown[0].text.rfind("配置文件有误，未作任何改动", 0), 0u) << messages.shown[0].text;
        EXPECT_NE(messages.shown[0].text.find(c.where), std::string::npos) << messages.shown[0].text;
        // After a refused file, the earlier rate edit is still the only change.
        EXPECT_EQ(overview().model().changes(), (std::vector<protocol::schema::SettingValue>{{"rate", 1, 1}}));
    }

    // Anything but a regular file is refused unopened: a FIFO would block
    // the window, a device be read without end.
    const QString fifo = dir.filePath(QStringLiteral("fifo.json"));
    // The FIFO has no writer, so opening it to read would block. It has to be refused by its file
    // type before it is opened.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        messages.shown.clear();
        // Changing file redirects the next load, because the choosers read this member each time.
        file = path;
        overview().loadProfile();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, "无法打开文件 " + path.toStdString() + ": 不是普通文件");
        EXPECT_EQ(overview().model().changes(), (std::vector<protocol::schema::SettingValue>{{"rate", 1, 1}}));
    }
}

TEST_F(ProfileFlow, FileMenuReadsAndSavesOrLoadsAndWrites)
{
    // This menu entry opens the overview, reads the module and saves the profile by itself.
    // runUntilIdle lets the read finish before the file is checked.
    window->menuAction(ui::MenuCommand::SaveModuleProfile)->trigger();
    EXPECT_TRUE(overview().isVisible());
    runUntilIdle();
    const QByteArray saved = readFile();
    ASSERT_FALSE(saved.isEmpty());

    // The module drifts from the file; loading it back writes the difference.
    const std::uint16_t drifted = 1;
    // The drift is written straight into the simulated module, so the file and the module now
    // differ in exactly one value.
    bus.modules[0].write(0x0258 + 6, std::span(&drifted, 1), clock.now()); // CH7 rate "8"
    answers = {true};
    window->menuAction(ui::MenuCommand::LoadProfileAndWrite)->trigger();
    runUntilIdle();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "配置与模块有 1 项不同（已标出）。是否写入模块？");
    std::vector<std::uint16_t> rate;
    bus.modules[0].readHolding(0x0258 + 6, 1, clock.now(), rate);
    // The module no longer holds the drifted value, because the write-back restored the value from
    // the file.
    EXPECT_NE(rate.at(0), drifted);
    EXPECT_EQ(state("rate", 6), CellState::Same);
    EXPECT_TRUE(overview().model().changes().empty());
}

} // namespace velt::test
