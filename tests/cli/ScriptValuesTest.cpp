// What a script types and reads, against the simulated module: plain
// spellings in and out, JSON numbers, a result from every command, English
// only, and profiles refused before anything is sent.
#include "CliRun.h"
#include "support/SimProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fstream>

#include <gtest/gtest.h>

namespace velt::test {
namespace {

// Parses the output as a JSON array and takes the key from its first object; output that is not
// JSON, or is empty, yields an undefined value, so the comparison fails rather than crashing.
QJsonValue firstRow(const CliResult& r, const char* key)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array().at(0).toObject().value(key);
}

// A CJK character or full-width form: text of the window, not of the command.
bool hasChinese(const std::string& text)
{
    for (const QChar c : QString::fromStdString(text)) {
        const char16_t u = c.unicode();
        // Checks each UTF-16 unit against the CJK ranges from 0x2E80 to 0x9FFF, compatibility
        // ideographs and the half- and full-width forms, so a full-width tilde counts and an ASCII
        // one does not.
        if ((u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF)) return true;
    }
    return false;
}

// A test calls start to run a simulated module, then cli to run commands against it; calling start
// again replaces the running simulator with one started with new arguments.
class ScriptValues : public ::testing::Test {
protected:
    void start(QStringList simArgs = {})
    {
        // --verbose goes after the test's own simulator arguments.
        sim_ = std::make_unique<SimProcess>(simArgs << QStringLiteral("--verbose"));
        ASSERT_TRUE(sim_->ready());
    }
    // --port and the simulator's path are appended after the command's own arguments.
    CliResult cli(QStringList args) { return runCli(args << QStringLiteral("--port") << sim_->path()); }
    QString moduleLog() { return sim_->frameLog(); }
    std::string writeFile(const QString& name, const std::string& text)
    {
        const std::string path = dir_.filePath(name).toStdString();
        // Binary mode writes the text byte for byte, UTF-8 included; the temporary stream closes
        // at the end of the statement, so the file is complete before its path is used.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::unique_ptr<SimProcess> sim_;
    QTemporaryDir dir_;
};

// Each spelling, including the window texts, is set and then read back; both the set's answer and
// the get show one spelling, e.g. "0~20mA" becomes "0-20mA" and the Chinese record-mode text
// becomes "ad".
TEST_F(ScriptValues, PlainSpellingsAndTheWindowsTextsGoInOneSpellingComesOut)
{
    start();
    const struct {
        const char* setting;
        const char* typed;
        const char* channel; // "" for a module setting
        QJsonValue shown;
    } cases[] = {
        {"input-type", "4-20ma", "2", "4-20mA"},  {"input-type", "+-100mV", "3", "+-100mV"},
        {"input-type", "0~20mA", "4", "0-20mA"},  {"rate", "OFF", "5", "off"},
        {"rate", "16", "6", "16"},                {"display", "AD", "1", "ad"},
        {"record-mode", "记录AD值", "2", "ad"},    {"recording", "on", "", "on"},
        {"upper-limit", "25.6", "1", 25.6},       {"error-output", "-12.8", "7", -12.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + c.typed);
        QStringList channel;
        // An empty channel marks a module setting, which takes no --channel.
        if (*c.channel) channel << "--channel" << c.channel;
        const CliResult set = cli(QStringList{"set", c.setting, c.typed, "--json"} << channel);
        ASSERT_EQ(set.exitCode, 0) << set.err;
        // Texts compare as JSON strings and limits as JSON numbers, so 25.6 printed as a string
        // would fail.
        EXPECT_EQ(firstRow(set, "value"), c.shown) << set.out;
        const CliResult get = cli(QStringList{"get", c.setting, "--json"} << channel);
        EXPECT_EQ(firstRow(get, "value"), c.shown) << get.out;
    }
    // A bad list value names the values the setting takes.
    const CliResult bad = cli({"set", "parity", "mark"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("parity \"mark\": expected one of none, odd, even"), std::string::npos) << bad.err;
}

TEST_F(ScriptValues, JsonHasNumbersAndEveryCommandPrintsAResult)
{
    start();
    const CliResult read = cli({"read", "--json"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    const QJsonObject reading = QJsonDocument::fromJson(QByteArray::fromStdString(read.out)).object();
    EXPECT_TRUE(reading.value("temperature").isDouble()) << read.out;
    // Index 7 is CH8, the last of the eight channels.
    const QJsonObject ch8 = reading.value("channels").toArray().at(7).toObject(); // 4~20mA on a fresh module
    EXPECT_EQ(ch8.value("input-type"), "4-20mA");
    EXPECT_TRUE(ch8.value("value").isDouble());
    EXPECT_TRUE(ch8.value("ad").toObject().value("vortan").toObject().value("raw").isDouble());
    EXPECT_TRUE(ch8.value("ad").toObject().value("vortan").toObject().value("value").isDouble()) << read.out;
    EXPECT_TRUE(firstRow(cli({"clock", "get", "--json"}), "weekday").isDouble());
    EXPECT_TRUE(firstRow(cli({"get", "id", "--json"}), "value").isDouble());

    const struct {
        QStringList command;
        const char* action;
        const char* value;
    } actions[] = {
        {{"record", "on"}, "record", "on"},
        {{"record", "off"}, "record", "off"},
        {{"clock", "sync"}, "clock sync", nullptr},
        {{"restart"}, "restart", ""},
    };
    const QString file = dir_.filePath(QStringLiteral("dumped.json"));
    const CliResult dumped = cli({"dump", "-o", file, "--json"});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    EXPECT_EQ(firstRow(dumped, "file"), file);
    // The dump reports 70 settings, 6 + 8 × 8.
    EXPECT_EQ(firstRow(dumped, "settings"), 6 + 8 * 8);
    for (const auto& a : actions) {
        SCOPED_TRACE(a.command.join(' ').toStdString());
        const CliResult r = cli(QStringList(a.command) << "--json");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(firstRow(r, "action"), a.action) << r.out;
        // A null value leaves the field unchecked, as for clock sync, while restart must report an
        // empty value.
        if (a.value) {
            EXPECT_EQ(firstRow(r, "value"), a.value);
        }
        EXPECT_EQ(firstRow(r, "port"), sim_->path());
        EXPECT_EQ(firstRow(r, "station"), 1);
        EXPECT_EQ(firstRow(r, "result"), "written");
        // The action runs a second time without --json, and the plain table must also say
        // "written".
        EXPECT_NE(cli(a.command).out.find("written"), std::string::npos) << "the table says so too";
    }
}

TEST_F(ScriptValues, NothingTheCommandPrintsIsChinese)
{
    // Open sensors on CH2 and CH8 make read print error texts, which must be in English too.
    start({"--sensor", "2:open", "--sensor", "8:open"});
    const std::string badProfile = writeFile("bad.json", R"({"format": "velt4630-profile", "version": 1,
        "channels": {"CH1": {"upper-limit": 5000, "rate": "seven"}}})");
    const QStringList commands[] = {
        {"settings"}, {"get", "input-type"}, {"get", "rate"}, {"get", "display"}, {"get", "record-mode"},
        {"get", "recording"}, {"get", "baud"}, {"get", "stop-bits"}, {"get", "parity"}, {"get", "physical-value"},
        {"read"}, {"read", "--json"}, {"dump"}, {"set", "upper-limit", "5000", "--channel", "1"},
        {"set", "offset", "x", "--channel", "1"}, {"set", "address", "300"},
        {"apply", QString::fromStdString(badProfile)},
    };
    for (const QStringList& command : commands) {
        const CliResult r = cli(command);
        EXPECT_FALSE(hasChinese(r.out)) << command.join(' ').toStdString() << "\n" << r.out;
        EXPECT_FALSE(hasChinese(r.err)) << command.join(' ').toStdString() << "\n" << r.err;
        // Only plain read is checked for the error words; the JSON form is checked for Chinese
        // alone.
        if (command.front() == "read" && command.size() == 1) {
            EXPECT_NE(r.out.find("error"), std::string::npos) << r.out;     // CH2's broken sensor
            EXPECT_NE(r.out.find("open loop"), std::string::npos) << r.out; // CH8's open 4-20 mA loop
        }
    }
    // A refusal names the exception in English.
    start({"--fault", "exception:2"});
    const CliResult refused = cli({"record", "on"});
    // A refusal by the module ends with exit code 5.
    EXPECT_EQ(refused.exitCode, 5);
    EXPECT_NE(refused.err.find("exception 02: illegal data address"), std::string::npos) << refused.err;
    EXPECT_FALSE(hasChinese(refused.err)) << refused.err;
}

TEST_F(ScriptValues, ProfilesWithTheWindowsTextsStillApply)
{
    start();
    const std::string older = writeFile("older.json", R"({"format": "velt4630-profile", "version": 1,
        "channels": {"CH1": {"input-type": "4~20mA", "rate": "关闭", "display": "AD值", "record-mode": "记录AD值"}}})");
    const CliResult applied = cli({"apply", QString::fromStdString(older), "--verify"});
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    EXPECT_EQ(firstRow(cli({"get", "input-type", "--channel", "1", "--json"}), "value"), "4-20mA");
    EXPECT_EQ(firstRow(cli({"get", "rate", "--channel", "1", "--json"}), "value"), "off");

    // What dump writes applies back with nothing left to write.
    const CliResult dumped = cli({"dump"});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    EXPECT_NE(dumped.out.find("\"input-type\": \"4-20mA\""), std::string::npos) << dumped.out;
    const std::string file = writeFile("dumped.json", dumped.out);
    // A dry run of what dump printed must find nothing to write, so no "would write" appears.
    const CliResult again = cli({"apply", QString::fromStdString(file), "--dry-run", "--json"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out.find("would write"), std::string::npos) << again.out;
}

TEST_F(ScriptValues, BadProfilesAreRefusedBeforeAnythingIsSent)
{
    start();
    // Read once and ignored; the check at the end expects no frames to reach the module for any
    // refused profile.
    moduleLog();
    // 100 MB that is not read: refused for its size at once.
    const QString huge = dir_.filePath(QStringLiteral("huge.json"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing sets the size without writing the data, and the command must refuse the file
        // for its size.
        ASSERT_TRUE(f.resize(100 * 1024 * 1024));
    }
    // 500000 sevens plus the escaped NUL give the 500001 bytes the message names, and only the
    // first 40 are quoted before the ellipsis.
    const std::string longValue(500000, '7');
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {huge.toStdString(), "larger than 1024 KiB, far more than a profile holds"},
        {writeFile("twice.json", "{\"format\": \"velt4630-profile\", \"version\": 1,\n\"module\": {\"baud\": \"9600\",\n"
                                 "\"baud\": \"19200\"}}"),
         "module.baud: given twice (lines 2 and 3)"},
        {writeFile("long.json", R"({"format": "velt4630-profile", "version": 1, "module": {"baud": ")" + longValue
                                    + "\\u0000\"}}"),
         "module.baud: \"" + std::string(40, '7') + "…\" (500001 bytes): expected one of 1200"},
        {writeFile("nul.json", R"({"format": "velt4630-profile", "version": 1, "module": {"parity": "no\u0000ne"}})"),
         R"(module.parity: "no\u0000ne": expected one of none, odd, even)"},
    };
    for (const auto& c : cases) {
        const CliResult r = cli({"apply", QString::fromStdString(c.file)});
        EXPECT_EQ(r.exitCode, 2) << c.file;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 500);
        // Every message stays under 1000 bytes, so a huge value is never echoed whole.
        EXPECT_LT(r.err.size(), 1000u);
    }
    // No profile, however bad, sent a single frame.
    EXPECT_TRUE(moduleLog().isEmpty());
}

} // namespace
} // namespace velt::test
