// The velt4630 command against the simulated module over a pseudo-terminal:
// what a script sees (exit codes, output) and what reaches the module.
#include "CliRun.h"
#include "profile/LabelStore.h"
#include "support/SimProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSerialPort>
#include <QSettings>
#include <QTemporaryDir>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <csignal>
#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace velt::test {
namespace {

QJsonDocument json(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text));
}

// Value of a setting in get --json output, by channel label ("" for module settings).
std::string valueIn(const CliResult& r, const std::string& channel)
{
    for (const auto& row : json(r.out).array()) {
        if (row.toObject().value("channel").toString().toStdString() == channel)
            return row.toObject().value("value").toVariant().toString().toStdString();
    }
    return "(missing)";
}

// "setting@channel result" of each row of apply --json, in order.
std::vector<std::string> results(const CliResult& r)
{
    std::vector<std::string> out;
    for (const auto& row : json(r.out).array()) {
        const auto o = row.toObject();
        out.push_back(o.value("setting").toString().toStdString() + "@" + o.value("channel").toString().toStdString() + " "
                      + o.value("result").toString().toStdString());
    }
    return out;
}

std::string writeFile(const QTemporaryDir& dir, const char* name, const std::string& text)
{
    const std::string file = dir.filePath(QString::fromLatin1(name)).toStdString();
    std::ofstream(file) << text;
    return file;
}

class CliOverSim : public ::testing::Test {
protected:
    void start(QStringList simArgs = {})
    {
        sim_ = std::make_unique<SimProcess>(simArgs << QStringLiteral("--verbose"));
        ASSERT_TRUE(sim_->ready());
    }
    CliResult cli(QStringList args, QStringList extra = {})
    {
        return runCli(args << QStringLiteral("--port") << sim_->path() << extra);
    }
    QString moduleLog() { return sim_->frameLog(); }

    std::unique_ptr<SimProcess> sim_;
};

TEST_F(CliOverSim, SetThenGetSpeaksTheWindowsTerms)
{
    start();
    EXPECT_EQ(cli({"set", "input-type", "4~20mA", "--channel", "3"}).exitCode, 0);
    EXPECT_EQ(cli({"set", "upper-limit", "25.6", "--channel", "all"}).exitCode, 0);
    const CliResult type = cli({"get", "input-type", "--json"});
    ASSERT_EQ(type.exitCode, 0) << type.err;
    EXPECT_EQ(valueIn(type, "CH3"), "4-20mA");
    const CliResult upper = cli({"get", "upper-limit", "--channel", "8", "--json"});
    EXPECT_EQ(valueIn(upper, "CH8"), "25.6"); // tenths, as the module holds them
    const CliResult baud = cli({"get", "baud", "--json"});
    EXPECT_EQ(valueIn(baud, ""), "9600");
}

TEST_F(CliOverSim, BadInputIsRefusedBeforeAnythingIsSent)
{
    start();
    moduleLog();
    struct Case {
        QStringList args;
        std::string message;
    };
    const Case cases[] = {
        {{"set", "upper-limit", "5000", "--channel", "1"}, "expected a number from -3276.8 to 3276.7"},
        {{"set", "upper-limit", "100.15", "--channel", "1"}, "finer than the module holds, and not rounded"},
        {{"set", "record-interval", "0"}, "expected a whole number from 1 to 65535"},
        {{"set", "input-type", "Q", "--channel", "1"}, "input-type \"Q\""},
        {{"set", "input-type", "K"}, "give --channel 1..8 or all"},
        {{"set", "baud", "9600", "--channel", "2"}, "module setting"},
        {{"set", "colour", "red"}, "unknown setting 'colour'"},
        {{"get", "upper-limit", "--channel", "9"}, "--channel: '9'"},
        {{"get", "id", "--address", "255"}, "--address"},
        // The window never sends these module rates: 不支持 (not supported), and 43000
        // and 56000, which its list turns into 9600.
        {{"set", "baud", "不支持"}, "baud: \"unsupported\" is not a rate the module can be set to"},
        {{"set", "baud", "43000"}, "baud: \"43000\" is not a rate the module can be set to"},
        {{"set", "baud", "56000"}, "rates: 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200"},
    };
    for (const auto& c : cases) {
        const CliResult r = cli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_FALSE(moduleLog().contains(QStringLiteral("RX 01 06")));
}

TEST_F(CliOverSim, DumpEditApplyVerify)
{
    start();
    QTemporaryDir dir;
    const std::string file = dir.filePath("module.json").toStdString();
    const CliResult dumped = cli({"dump", "-o", QString::fromStdString(file)});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    EXPECT_EQ(dumped.err, ""); // no progress bar when the output is not a terminal
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    QJsonObject root = json(text).object();
    ASSERT_EQ(root.value("format").toString(), "velt4630-profile");
    QJsonObject channels = root.value("channels").toObject();
    QJsonObject ch2 = channels.value("CH2").toObject();
    ch2.insert("input-type", "+-2V");
    ch2.insert("offset", -1.5);
    channels.insert("CH2", ch2);
    root.insert("channels", channels);
    QJsonObject module = root.value("module").toObject();
    module.insert("address", 9);
    root.insert("module", module);
    std::ofstream(file) << QJsonDocument(root).toJson().toStdString();

    moduleLog();
    const CliResult dry = cli({"apply", QString::fromStdString(file), "--dry-run", "--json"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(QString::fromStdString(dry.out).count(QStringLiteral("would write")), 2) << dry.out;
    EXPECT_FALSE(moduleLog().contains(QStringLiteral(" 06 "))) << "a dry run writes nothing";

    const CliResult applied = cli({"apply", QString::fromStdString(file), "--verify", "--json"});
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    int written = 0;
    for (const auto& row : json(applied.out).array()) {
        const auto o = row.toObject();
        if (o.value("result") == "written") ++written;
        if (o.value("setting") == "address") {
            EXPECT_EQ(o.value("result").toString().left(4), "left");
        }
    }
    EXPECT_EQ(written, 2);
    // Single-register writes, as the window's set buttons send them: 01 06 00 DD 00 29 (CH2 type +-2V).
    EXPECT_TRUE(moduleLog().contains(QStringLiteral("RX 01 06 00 DD 00 29")));
    EXPECT_EQ(valueIn(cli({"get", "offset", "--channel", "2", "--json"}), "CH2"), "-1.5");

    const CliResult again = cli({"apply", QString::fromStdString(file), "--dry-run", "--json"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out.find("would write"), std::string::npos);

    const CliResult moved = cli({"apply", QString::fromStdString(file), "--include-line", "--verify"});
    EXPECT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_EQ(valueIn(cli({"get", "address", "--json"}, {"--address", "9"}), ""), "9");
}

// A module holding tenths that the window's set buttons would round: its
// own profile applied back writes nothing, and the user's tags and units
// go with the module's ID, not to the module.
TEST_F(CliOverSim, AModulesOwnProfileAppliedBackWritesNothing)
{
    start();
    ASSERT_EQ(cli({"set", "upper-limit", "100.1", "--channel", "all"}).exitCode, 0);
    ASSERT_EQ(cli({"set", "lower-limit", "-0.1", "--channel", "2"}).exitCode, 0);
    ASSERT_EQ(cli({"set", "error-output", "3276.7", "--channel", "3"}).exitCode, 0);
    QTemporaryDir dir;
    const QString file = dir.filePath("own.json");
    ASSERT_EQ(cli({"dump", "-o", file}).exitCode, 0);

    moduleLog();
    const CliResult applied = cli({"apply", file, "--verify", "--json"});
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    for (const auto& r : results(applied)) EXPECT_TRUE(r.ends_with(" unchanged") || r.find(" left") != std::string::npos) << r;
    EXPECT_FALSE(moduleLog().contains(QStringLiteral("RX 01 06"))) << "nothing written";

    // Tags and units: kept for the module, dumped again, never written.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonObject root = json(f.readAll().toStdString()).object();
    f.close();
    QJsonObject channels = root.value("channels").toObject();
    QJsonObject ch8 = channels.value("CH8").toObject();
    ch8.insert("tag", QStringLiteral("进口压力"));
    ch8.insert("unit", "bar");
    channels.insert("CH8", ch8);
    root.insert("channels", channels);
    const std::string tagged = writeFile(dir, "tagged.json", QJsonDocument(root).toJson().toStdString());
    const CliResult kept = cli({"apply", QString::fromStdString(tagged)});
    ASSERT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_FALSE(moduleLog().contains(QStringLiteral("RX 01 06")));
    const CliResult again = cli({"dump"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const QJsonObject back = json(again.out).object().value("channels").toObject().value("CH8").toObject();
    EXPECT_EQ(back.value("tag").toString(), QStringLiteral("进口压力"));
    EXPECT_EQ(back.value("unit").toString(), QStringLiteral("bar"));
    EXPECT_EQ(back.value("upper-limit").toDouble(), 100.1);
    // The simulated module's ID is the same in every test: its labels go.
    QSettings(cliEnvironment().value("XDG_CONFIG_HOME") + "/velt4630-tool.conf", QSettings::IniFormat).remove("Labels");
}

TEST_F(CliOverSim, ABadProfileIsNamedAndNothingIsWritten)
{
    start();
    QTemporaryDir dir;
    const std::string file = dir.filePath("bad.json").toStdString();
    std::ofstream(file) << "{\n  \"format\": \"velt4630-profile\",\n  \"version\": 1\n  \"module\": {}\n}\n";
    moduleLog();
    const CliResult r = cli({"apply", QString::fromStdString(file)});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("line 4, column 3: "), std::string::npos) << r.err;

    std::ofstream(file) << R"({"format": "velt4630-profile", "version": 1, "channels": {"CH1": {"rate": "999", "colour": 1}}})";
    const CliResult named = cli({"apply", QString::fromStdString(file)});
    EXPECT_EQ(named.exitCode, 2);
    EXPECT_NE(named.err.find("channels.CH1.rate: \"999\""), std::string::npos) << named.err;
    EXPECT_NE(named.err.find("channels.CH1.colour: unknown setting"), std::string::npos) << named.err;

    // Anything but a regular file is refused before it is opened: a FIFO
    // would block the open, a device be read without end.
    const QString fifo = dir.filePath("fifo.json");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
        for (const char* command : {"apply", "commission"}) {
            const CliResult refused = cli({command, path});
            EXPECT_EQ(refused.exitCode, 2) << command << " " << refused.err;
            EXPECT_EQ(refused.err, "velt4630: " + path.toStdString() + " is not a regular file\n");
        }
    }
    EXPECT_TRUE(moduleLog().isEmpty());
}

// A module that refuses every read gets nothing written blind: without its
// values apply cannot tell what differs, and says so; --all writes anyway.
TEST_F(CliOverSim, ASettingThatCannotBeReadIsNotWrittenBlind)
{
    start({"--fault", "exception:2"});
    QTemporaryDir dir;
    const QString file = QString::fromStdString(writeFile(dir, "p.json", R"({"format": "velt4630-profile", "version": 1,
        "channels": {"CH1": {"rate": "8"}, "CH2": {"rate": "8"}}})"));
    moduleLog();
    for (const char* dryRun : {"--verify", "--dry-run"}) {
        const CliResult r = cli({"apply", file, dryRun});
        EXPECT_EQ(r.exitCode, 5) << r.err;
        EXPECT_NE(r.err.find("reading: station 1 on " + sim_->path().toStdString()
                             + " refused rate CH1-CH2 (exception 02: illegal data address); nothing was written"
                               " (--all writes without reading)"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
    }
    const QString log = moduleLog();
    EXPECT_TRUE(log.contains(QStringLiteral("RX 01 03 02 58 00 01"))) << "read around the block, register by register";
    EXPECT_FALSE(log.contains(QStringLiteral("RX 01 06"))) << log.toStdString();
    EXPECT_EQ(cli({"apply", file, "--all"}).exitCode, 5);
    EXPECT_TRUE(moduleLog().contains(QStringLiteral("RX 01 06"))) << "--all writes without reading";
}

TEST_F(CliOverSim, AModuleThatStopsAnsweringMidwayLeavesAnExactReport)
{
    // Every third reply is lost and nothing is retried: the third write fails.
    start({"--fault", "silent,every=3"});
    QTemporaryDir dir;
    const std::string file = dir.filePath("p.json").toStdString();
    std::ofstream(file) << R"({"format": "velt4630-profile", "version": 1, "channels": {
        "CH1": {"rate": "8"}, "CH2": {"rate": "16"}, "CH3": {"rate": "32"}, "CH4": {"rate": "64"}, "CH5": {"rate": "128"}}})";
    const CliResult r = cli({"apply", QString::fromStdString(file), "--all", "--json"}, {"--retries", "0", "--timeout", "200"});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    std::vector<std::string> results;
    for (const auto& row : json(r.out).array())
        results.push_back(row.toObject().value("channel").toString().toStdString() + " "
                          + row.toObject().value("result").toString().section(':', 0, 0).toStdString());
    EXPECT_EQ(results, (std::vector<std::string>{"CH1 written", "CH2 written", "CH3 FAILED", "CH4 NOT WRITTEN",
                                                 "CH5 NOT WRITTEN"}));
    EXPECT_NE(r.err.find("2 setting(s) written, 3 not confirmed"), std::string::npos) << r.err;
}

TEST_F(CliOverSim, ReadShowsValuesAndAppendsCsvRows)
{
    start({"--sensor", "2:open"});
    QTemporaryDir dir;
    const QString csv = dir.filePath("log.csv");
    const CliResult r = cli({"read", "--json", "--csv", csv});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject o = json(r.out).object();
    EXPECT_EQ(o.value("channels").toArray().size(), 8);
    EXPECT_EQ(o.value("channels").toArray()[1].toObject().value("value").toString(), "error") << "as in the CSV";
    EXPECT_TRUE(o.value("temperature").isDouble());
    EXPECT_EQ(cli({"read", "--csv", csv}).exitCode, 0);
    // The trend's format (docs/csv-format.md): time, CH1 to CH8 with the
    // units of their physical values (the simulated module's CH5 to CH8 are
    // analog inputs with no unit of the user's), status; the broken sensor
    // as "error", the row still "ok".
    std::ifstream in(csv.toStdString());
    std::string header, more;
    std::getline(in, header);
    const QStringList columns = QString::fromStdString(header).split(',');
    ASSERT_EQ(columns.size(), 10) << header;
    EXPECT_EQ(columns.front(), "time");
    for (int ch = 1; ch <= 4; ++ch) EXPECT_EQ(columns[ch], QStringLiteral("CH%1 (°C)").arg(ch)) << header;
    for (int ch = 5; ch <= 8; ++ch) EXPECT_EQ(columns[ch], QStringLiteral("CH%1").arg(ch)) << header;
    EXPECT_EQ(columns.back(), "status");
    for (int row = 0; row < 2; ++row) {
        std::string line;
        ASSERT_TRUE(std::getline(in, line)) << "row " << row;
        const QStringList cells = QString::fromStdString(line).split(',');
        ASSERT_EQ(cells.size(), 10) << line;
        EXPECT_TRUE(QDateTime::fromString(cells[0], Qt::ISODateWithMs).isValid()) << line;
        EXPECT_EQ(cells[2], "error") << line;
        EXPECT_EQ(cells[9], "ok") << line;
    }
    EXPECT_FALSE(std::getline(in, more)) << "one header for both runs";

    // A full disk: the system's reason, and the reading named as not logged.
    const CliResult full = cli({"read", "--csv", "/dev/full"});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.err.find("cannot write /dev/full: No space left on device; the reading of "), std::string::npos)
        << full.err;
}

// The CSV rows after the first header: its cells, split at commas.
// A bench logging overnight: each reading is shown and logged with what
// happened to it, and the watch goes on. A reading that failed or that the
// module refused has no values (never a 0, never the sensor's error mark);
// one that needed a retry or came later than its interval says so.
TEST_F(CliOverSim, WatchLogsEachReadingWithWhatHappenedToIt)
{
    const struct {
        QString fault;
        QString retries, timeout, interval;
        int lines;
        std::string status; // of some readings; the others are "ok"
        std::string err;    // on stderr
    } rows[] = {
        {"silent,every=9", "0", "100", "0.1", 8, "no reply", "no valid reply"},
        {"crc,every=9", "0", "100", "0.1", 8, "bad reply", "(bad CRC)"},
        {"exception:2", "0", "100", "1", 3, "exception 02", "refused"},
        {"silent,every=9", "1", "100", "0.5", 4, "ok retried", ""},
        {"delay:120", "0", "1000", "0.1", 3, "ok late", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault.toStdString() + " --retries " + row.retries.toStdString());
        start({"--fault", row.fault});
        QTemporaryDir dir;
        const QString csv = dir.filePath("watch.csv");
        RunningCli watch({"read", "--watch", row.interval, "--json", "--csv", csv, "--timeout", row.timeout, "--retries",
                          row.retries, "--port", sim_->path()});
        const QByteArray out = watch.waitForLines(row.lines);
        ASSERT_TRUE(watch.running());
        watch.terminate();
        const CliResult ended = watch.finish();

        int marked = 0;
        for (const QByteArray& line : out.split('\n')) {
            if (line.isEmpty()) continue;
            const QJsonObject o = json(line.toStdString()).object();
            const std::string status = o.value("status").toString().toStdString();
            // The reading after a failed one waits for a quiet line, so it may come late.
            if (status.rfind(row.status, 0) == 0) ++marked;
            else EXPECT_TRUE(status == "ok" || status == "ok late") << line.toStdString();
            EXPECT_EQ(o.contains("channels"), status.rfind("ok", 0) == 0 || status.rfind("exception", 0) == 0);
            for (const auto& c : o.value("channels").toArray()) {
                const auto channel = c.toObject();
                if (status != "exception 02") continue;
                EXPECT_EQ(channel.value("status").toString(), "exception 02");
                EXPECT_EQ(channel.value("value").toString(), "exception 02");
            }
        }
        EXPECT_GT(marked, 0) << out.toStdString();
        EXPECT_NE(ended.err.find(row.err), std::string::npos) << ended.err;

        int loggedMarked = 0;
        for (const auto& cells : csvRows(csv)) {
            ASSERT_EQ(cells.size(), 10) << cells.join(',').toStdString();
            const std::string status = cells[9].toStdString();
            if (status.rfind(row.status, 0) == 0) ++loggedMarked;
            if (status.rfind("ok", 0) == 0) continue;
            for (int ch = 1; ch <= 8; ++ch) EXPECT_TRUE(cells[ch].isEmpty()) << cells.join(',').toStdString();
        }
        EXPECT_GE(loggedMarked, marked);
        sim_.reset();
    }
}

// The physical value of an analog input is scaled between its limits: no
// mA, but the unit the user gave the channel in the window, found by the
// module's ID in the window's settings, with the channel's tag; in the
// table, the JSON and the log alike. The AD conversions keep their mA.
TEST_F(CliOverSim, ReadShowsThePhysicalUnitAndTheUsersNamesOfTheChannels)
{
    start();
    ASSERT_EQ(cli({"set", "input-type", "4-20mA", "--channel", "2"}).exitCode, 0);
    const CliResult plain = cli({"read", "--json"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const QJsonObject before = json(plain.out).object();
    ASSERT_TRUE(before.value("id").isDouble()) << plain.out;
    const auto channel = [](const QJsonObject& o, int ch) { return o.value("channels").toArray()[ch].toObject(); };
    EXPECT_EQ(channel(before, 0).value("unit").toString(), QStringLiteral("°C"));
    EXPECT_EQ(channel(before, 1).value("unit").toString(), QString());
    EXPECT_EQ(channel(before, 1).value("tag").toString(), QString());
    EXPECT_EQ(channel(before, 1).value("ad").toObject().value("unit").toString(), QStringLiteral("mA"));

    // The window's settings file, as the window keeps the labels.
    const QString settingsFile = QFileInfo(cliEnvironment().value("XDG_CONFIG_HOME") + "/velt4630-tool.conf").filePath();
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        protocol::ChannelLabels labels;
        labels[0] = {"炉温", "bar"}; // a thermocouple stays in °C
        labels[1] = {"进口压力", "bar"};
        profile::saveLabels(settings, static_cast<std::uint16_t>(before.value("id").toInt()), labels);
    }
    QTemporaryDir dir;
    const QString csv = dir.filePath("log.csv");
    const CliResult named = cli({"read", "--json", "--csv", csv});
    const CliResult table = cli({"read"});
    QFile::remove(settingsFile);
    ASSERT_EQ(named.exitCode, 0) << named.err;
    const QJsonObject after = json(named.out).object();
    EXPECT_EQ(channel(after, 0).value("unit").toString(), QStringLiteral("°C"));
    EXPECT_EQ(channel(after, 0).value("tag").toString(), QStringLiteral("炉温"));
    EXPECT_EQ(channel(after, 1).value("unit").toString(), QStringLiteral("bar"));
    EXPECT_EQ(channel(after, 1).value("tag").toString(), QStringLiteral("进口压力"));

    std::ifstream in(csv.toStdString());
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header.rfind("time,CH1 炉温 (°C),CH2 进口压力 (bar),CH3 (°C),", 0), 0u) << header;

    ASSERT_EQ(table.exitCode, 0) << table.err;
    const QStringList lines = QString::fromStdString(table.out).split('\n');
    const auto row = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("CH2 "); });
    ASSERT_NE(row, lines.end()) << table.out;
    const QStringList cells = row->split(' ', Qt::SkipEmptyParts);
    EXPECT_EQ(cells.mid(0, 2), (QStringList{"CH2", QStringLiteral("进口压力")})) << row->toStdString();
    EXPECT_EQ(cells.mid(2, 1), (QStringList{"4-20mA"})) << row->toStdString();
    EXPECT_EQ(cells.value(4), QStringLiteral("bar")) << row->toStdString();
    EXPECT_FALSE(cells.mid(3, 2).contains(QStringLiteral("mA"))) << row->toStdString();
}

// The log's header follows the input types as each reading reads them: a
// module that refuses some reads at random (a repeatable sequence) leaves
// some types unknown at first, and their units come in as they are read.
// A unit once known stays; a refused value is an empty cell.
TEST_F(CliOverSim, TheLogsHeaderFollowsTheInputTypesAsRead)
{
    start({"--fault", "exception:2,p=0.3", "--seed", "1"});
    QTemporaryDir dir;
    const QString csv = dir.filePath("watch.csv");
    RunningCli watch({"read", "--watch", "0.1", "--json", "--csv", csv, "--retries", "0", "--port", sim_->path()});
    watch.waitForLines(5);
    ASSERT_TRUE(watch.running());
    watch.terminate();
    watch.finish();

    std::ifstream in(csv.toStdString());
    std::vector<QStringList> headers;
    std::string line;
    while (std::getline(in, line)) {
        const QStringList cells = QString::fromStdString(line).split(',');
        ASSERT_EQ(cells.size(), 10) << line;
        if (cells[0] == "time") {
            if (!headers.empty()) {
                EXPECT_NE(cells, headers.back()) << "a header only where the units change";
                for (int ch = 1; ch <= 8; ++ch) {
                    if (!headers.back()[ch].contains('(')) continue;
                    EXPECT_EQ(cells[ch], headers.back()[ch]) << line;
                }
            }
            headers.push_back(cells);
        } else if (cells[9].startsWith(QStringLiteral("ok"))) {
            for (int ch = 1; ch <= 8; ++ch) EXPECT_FALSE(cells[ch].isEmpty()) << line;
        } else {
            EXPECT_TRUE(cells[9].startsWith(QStringLiteral("exception 02"))) << line;
            EXPECT_FALSE(cells.contains(QStringLiteral("0"))) << line;
        }
    }
    EXPECT_GE(headers.size(), 2u);
}

// A port that goes away ends a watch and a scan with the exit code of a
// lost port; what they had is printed and logged.
TEST_F(CliOverSim, ALostPortEndsWatchAndScanWithWhatTheyGot)
{
    start();
    QTemporaryDir dir;
    const QString csv = dir.filePath("watch.csv");
    RunningCli watch({"read", "--watch", "0.2", "--csv", csv, "--port", sim_->path()});
    watch.waitForLines(12);
    ASSERT_TRUE(watch.running());
    sim_->stop();
    const CliResult watched = watch.finish();
    EXPECT_EQ(watched.exitCode, 4) << watched.err;
    EXPECT_NE(watched.err.find("port lost"), std::string::npos) << watched.err;
    const auto logged = csvRows(csv);
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged.front().back(), "ok");
    EXPECT_EQ(logged.back().back(), "port lost");

    start({"--address", "1"});
    RunningCli scan({"scan", "--addresses", "1-247", "--port", sim_->path()});
    const QByteArray found = scan.waitForLines(2);
    ASSERT_TRUE(scan.running()) << found.toStdString();
    sim_->stop();
    const CliResult scanned = scan.finish();
    EXPECT_EQ(scanned.exitCode, 4) << scanned.err;
    EXPECT_NE(scanned.out.find(sim_->path().toStdString() + "  9600  1        "), std::string::npos) << scanned.out;
    EXPECT_NE(scanned.err.find("cut short: the port was lost at address"), std::string::npos) << scanned.err;
}

// Stopped midway, a scan keeps its finds: the JSON array is whole and the
// exit code and stderr say what was not asked.
TEST_F(CliOverSim, AnInterruptedScanKeepsItsFinds)
{
    start({"--address", "1"});
    RunningCli scan({"scan", "--addresses", "1-247", "--timeout", "200", "--json", "--port", sim_->path()});
    const QByteArray found = scan.waitForLines(2);
    ASSERT_TRUE(scan.running()) << found.toStdString();
    scan.terminate();
    const CliResult scanned = scan.finish();
    EXPECT_EQ(scanned.exitCode, 143) << scanned.err;
    const QJsonArray rows = json(scanned.out).array();
    ASSERT_EQ(rows.size(), 1) << scanned.out;
    EXPECT_EQ(rows[0].toObject().value("address").toInt(), 1);
    EXPECT_NE(scanned.err.find("scan interrupted by SIGTERM: 1 module(s) found"), std::string::npos) << scanned.err;
    EXPECT_NE(scanned.err.find("address(es) not asked"), std::string::npos) << scanned.err;
}

// Refused registers are not values: each command names what is missing,
// exits with the failure's code and still gives what it got.
TEST_F(CliOverSim, WhatTheModuleDidNotGiveIsANamedFailure)
{
    QTemporaryDir dir;
    const QString profile = dir.filePath("p.json");
    const struct {
        QStringList fault;
        QStringList args;
        int exitCode;
        std::string out; // in stdout
        std::string err; // in stderr
    } rows[] = {
        {{"exception:2"}, {"read"}, 5, "CH1      exception 02  exception 02", "refused input-type CH1-CH8, physical-value CH1-CH8"},
        {{"exception:2"}, {"read", "--json"}, 5, "\"status\": \"exception 02\"", "(exception 02: illegal data address"},
        {{"exception:2"}, {"dump", "-o", profile}, 5, "", "dump incomplete: 0 setting(s) read, missing "},
        {{"exception:2"}, {"dump", "-o", profile}, 5, "", "(refused: exception 02: illegal data address"},
        {{"silent,every=4"}, {"dump", "-o", profile, "--retries", "0", "--timeout", "100"}, 4, "",
         "dump incomplete: 3 setting(s) read, missing"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault.join(' ').toStdString() + " " + row.args.join(' ').toStdString());
        start({"--fault", row.fault.join(',')});
        QFile::remove(profile);
        const CliResult r = cli(row.args);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
        if (row.args.front() == "dump") {
            std::ifstream in(profile.toStdString());
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(json(text).object().value("format").toString(), "velt4630-profile") << "what was read is saved";
        }
        sim_.reset();
    }
}

// A module that refuses block reads is read register by register by every
// command that reads, with the same result as one that takes blocks.
TEST_F(CliOverSim, CommandsReadSingleRegistersWhereBlocksAreRefused)
{
    start();
    const CliResult dumped = cli({"dump"});
    const CliResult limits = cli({"get", "upper-limit", "--channel", "all", "--json"});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    start({"--fault", "singles"});
    moduleLog();
    const CliResult singlesDump = cli({"dump"});
    EXPECT_EQ(singlesDump.exitCode, 0) << singlesDump.err;
    EXPECT_EQ(singlesDump.out, dumped.out);
    EXPECT_EQ(cli({"get", "upper-limit", "--channel", "all", "--json"}).out, limits.out);
    const QString log = moduleLog();
    EXPECT_TRUE(log.contains(QStringLiteral("TX 01 83 02"))) << "a block was refused";
    EXPECT_TRUE(log.contains(QStringLiteral("RX 01 03 00 3C 00 01"))) << "CH1's upper limit on its own";

    const CliResult read = cli({"read", "--json"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    const QJsonObject o = json(read.out).object();
    EXPECT_EQ(o.value("status").toString(), "ok");
    for (const auto& c : o.value("channels").toArray()) EXPECT_TRUE(c.toObject().value("value").isDouble()) << read.out;

    QTemporaryDir dir;
    const std::string file = dir.filePath("p.json").toStdString();
    std::ofstream(file) << R"({"format": "velt4630-profile", "version": 1, "channels": {"CH3": {"rate": "8"}}})";
    const CliResult applied = cli({"apply", QString::fromStdString(file), "--verify"});
    EXPECT_EQ(applied.exitCode, 0) << applied.err;
    EXPECT_TRUE(moduleLog().contains(QStringLiteral("TX 01 83 02"))) << "apply read and verified register by register";
}

TEST(CliUsage, AMissingOrUnknownCommandIsNamedWithTheChoices)
{
    const struct {
        QStringList args;
        std::string message;
    } cases[] = {
        {{}, "a command is required (one of: ports, get, set, settings, read, dump, apply, commission, accuracy, scan, clock, "
             "record, restart, records)"},
        {{"frobnicate"}, "unknown command 'frobnicate' (one of: ports, get"},
        {{"clock"}, "clock: an action is required (one of: get, sync)"},
        {{"clock", "set"}, "clock: unknown action 'set' (one of: get, sync)"},
        {{"record", "maybe"}, "record: unknown action 'maybe' (one of: on, off)"},
        {{"clock", "get", "--bogus"}, "--bogus"},
    };
    for (const auto& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CliOverSim, ScanFindsEveryStationOnTheBus)
{
    start({"--address", "1,5,17,250"});
    const CliResult r = cli({"scan", "--addresses", "1-20", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> found;
    for (const auto& row : json(r.out).array()) found.push_back(row.toObject().value("address").toVariant().toString().toStdString());
    EXPECT_EQ(found, (std::vector<std::string>{"1", "5", "17"}));
    // Stations 248 to 254 are the window's too.
    const CliResult high = cli({"scan", "--addresses", "248-254", "--json"});
    ASSERT_EQ(high.exitCode, 0) << high.err;
    ASSERT_EQ(json(high.out).array().size(), 1);
    EXPECT_EQ(json(high.out).array().at(0).toObject().value("address").toInt(), 250);
    EXPECT_EQ(valueIn(cli({"get", "address", "--json"}, {"--address", "250"}), ""), "250");
}

// A station that refuses the ID read is there all the same; a silent
// address costs one request with the short scan timeout.
TEST_F(CliOverSim, ScanListsARefusingStationAndAsksEachAddressOnce)
{
    start({"--fault", "exception:2"});
    moduleLog();
    QElapsedTimer took;
    took.start();
    const CliResult r = cli({"scan", "--addresses", "1-20", "--json"});
    const qint64 elapsed = took.elapsed();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonArray rows = json(r.out).array();
    ASSERT_EQ(rows.size(), 1) << r.out;
    EXPECT_EQ(rows[0].toObject().value("address").toInt(), 1);
    EXPECT_EQ(rows[0].toObject().value("id").toString(), "exception 02");
    EXPECT_EQ(moduleLog().count(QStringLiteral("RX ")), 20);
    // Nineteen silent addresses at the scan timeout of 9600 bit/s (some 30 ms), not the usual second.
    EXPECT_LT(elapsed, 4000);
}

TEST_F(CliOverSim, ExitCodesForNoReplyExceptionAndPort)
{
    start({"--fault", "exception:4"});
    EXPECT_EQ(cli({"record", "on"}).exitCode, 5);
    moduleLog();
    const CliResult silent = cli({"get", "id"}, {"--address", "9", "--timeout", "50"});
    EXPECT_EQ(silent.exitCode, 4);
    // Silence from the start: nobody at these settings, and how to look elsewhere.
    EXPECT_EQ(silent.err, "velt4630: reading: no module answered at 9600 8N1 station 9 on " + sim_->path().toStdString()
                              + " (timeout, 3 tries of 50 ms); `velt4630 scan --port " + sim_->path().toStdString()
                              + " --bauds all` finds modules at other settings\n");
    EXPECT_EQ(moduleLog().count(QStringLiteral("RX 09 03 00 21")), 3) << "a try and, by default, two retries";
    const CliResult port = runCli({"get", "id", "--port", "/dev/velt-none"});
    EXPECT_EQ(port.exitCode, 3);
    EXPECT_NE(port.err.find("cannot open"), std::string::npos) << port.err;

    // A port another program holds names that program, not a permission.
    QSerialPort holder(sim_->path());
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite)) << holder.errorString().toStdString();
    const CliResult held = cli({"get", "id"});
    EXPECT_EQ(held.exitCode, 3);
    const std::string inUse = "the port is in use by another program (process "
        + std::to_string(QCoreApplication::applicationPid()) + ")";
    EXPECT_NE(held.err.find(inUse), std::string::npos) << held.err;
}

TEST_F(CliOverSim, ClockSyncThenGet)
{
    start();
    ASSERT_EQ(cli({"clock", "sync"}).exitCode, 0);
    const CliResult r = cli({"clock", "get", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string clock = json(r.out).array().at(0).toObject().value("clock").toString().toStdString();
    EXPECT_EQ(clock.substr(0, 4), QDate::currentDate().toString("yyyy").toStdString());
    EXPECT_EQ(cli({"restart"}).exitCode, 0);
}


// The module a command names is the one written to: --port beats the
// environment, a relative path is taken from the current directory, and
// set, apply and restart say where they wrote.
TEST_F(CliOverSim, TheCommandLinesPortIsTheOneWrittenTo)
{
    start();
    SimProcess other({QStringLiteral("--verbose")});
    ASSERT_TRUE(other.ready());
    moduleLog();
    other.errors();
    const CliResult r = runCli({"set", "record-interval", "44", "--port", sim_->path(), "--json"}, other.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject row = json(r.out).array().at(0).toObject();
    EXPECT_EQ(row.value("port").toString(), sim_->path());
    EXPECT_EQ(row.value("station").toInt(), 1);
    EXPECT_TRUE(moduleLog().contains(QStringLiteral("RX 01 06 01 30 00 2C")));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_FALSE(other.errors().contains(QStringLiteral(" 06 "))) << "the environment's module is left alone";
    // Without --port the environment names the module.
    EXPECT_EQ(valueIn(runCli({"get", "record-interval", "--json"}, other.path()), ""), "10");

    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("ind/a")));
    ASSERT_TRUE(QFile::link(sim_->path(), dir.filePath(QStringLiteral("ind/a/m"))));
    const CliResult relative = runCli({"restart", "--port", "ind/a/m", "--json"}, {}, dir.path());
    ASSERT_EQ(relative.exitCode, 0) << relative.err;
    EXPECT_EQ(json(relative.out).array().at(0).toObject().value("station").toInt(), 1);
    EXPECT_EQ(json(relative.out).array().at(0).toObject().value("port").toString(), "ind/a/m");
}

// The module acknowledges a write to 0x130 but keeps its old value.
TEST_F(CliOverSim, AWriteTheModuleDoesNotKeepFailsTheVerify)
{
    start({"--fault", "ignore-write:0x130"});
    QTemporaryDir dir;
    const std::string file = writeFile(dir, "p.json", R"({"format": "velt4630-profile", "version": 1,
        "module": {"record-interval": 30}, "channels": {"CH1": {"rate": "8"}}})");
    const CliResult r = cli({"apply", QString::fromStdString(file), "--verify", "--json"});
    EXPECT_EQ(r.exitCode, 6) << r.err;
    EXPECT_EQ(results(r), (std::vector<std::string>{"rate@CH1 written", "record-interval@ MISMATCH: reads 10"}));
    EXPECT_NE(r.err.find("verification found 1 mismatch"), std::string::npos) << r.err;
    const CliResult table = cli({"apply", QString::fromStdString(file), "--verify"});
    EXPECT_EQ(table.exitCode, 6);
    EXPECT_NE(table.out.find("MISMATCH: reads 10"), std::string::npos) << table.out;
}

// A module that answers only at its own line settings, as a real one does:
// apply follows it to each new setting, in the documented order.
TEST_F(CliOverSim, IncludeLineFollowsTheModuleToItsNewLineAndStation)
{
    start({"--strict-line"});
    EXPECT_EQ(cli({"get", "id"}, {"--baud", "19200", "--timeout", "100", "--retries", "0"}).exitCode, 4);
    EXPECT_EQ(cli({"get", "id"}, {"--stop-bits", "2", "--timeout", "100", "--retries", "0"}).exitCode, 4);
    EXPECT_EQ(cli({"get", "id"}, {"--parity", "odd", "--timeout", "100", "--retries", "0"}).exitCode, 4);
    ASSERT_EQ(cli({"get", "id"}).exitCode, 0);

    QTemporaryDir dir;
    const std::string file = writeFile(dir, "line.json", R"({"format": "velt4630-profile", "version": 1,
        "module": {"address": 9, "baud": "19200", "parity": "ODD", "stop-bits": "2.0", "record-interval": 30}})");
    moduleLog();
    const CliResult r = cli({"apply", QString::fromStdString(file), "--include-line", "--verify", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(results(r), (std::vector<std::string>{"record-interval@ written", "stop-bits@ written", "parity@ written",
                                                    "baud@ written", "address@ written"}));
    EXPECT_NE(r.err.find("the module now answers as station 9 on " + sim_->path().toStdString()
                         + " (19200 bit/s, odd parity, 2 stop bits)"),
              std::string::npos)
        << r.err;
    const QString log = moduleLog();
    QStringList writes;
    for (const QString& line : log.split('\n'))
        if (line.startsWith(QStringLiteral("RX 01 06"))) writes << line.mid(9, 5);
    EXPECT_EQ(writes, (QStringList{"01 30", "00 22", "00 23", "00 1F", "00 1E"}));
    EXPECT_FALSE(log.contains(QStringLiteral("not heard"))) << log.toStdString();

    const QStringList there{"--address", "9", "--baud", "19200", "--parity", "odd", "--stop-bits", "2"};
    EXPECT_EQ(valueIn(cli({"get", "baud", "--json"}, there), ""), "19200");
    EXPECT_EQ(cli({"get", "id"}, {"--address", "9", "--timeout", "100", "--retries", "0"}).exitCode, 4);
}

// Ctrl-C or SIGTERM during apply: the write in flight ends, then the same
// report as a broken apply.
TEST_F(CliOverSim, AnInterruptedApplySaysWhatItWrote)
{
    QTemporaryDir dir;
    const std::string file = writeFile(dir, "rates.json", R"({"format": "velt4630-profile", "version": 1, "channels": {
        "CH1": {"rate": "8"}, "CH2": {"rate": "8"}, "CH3": {"rate": "8"}, "CH4": {"rate": "8"},
        "CH5": {"rate": "8"}, "CH6": {"rate": "8"}, "CH7": {"rate": "8"}, "CH8": {"rate": "8"}}})");
    for (const auto& [signal, code, name] : {std::tuple{SIGINT, 130, "Ctrl-C (SIGINT)"}, std::tuple{SIGTERM, 143, "SIGTERM"}}) {
        start({"--fault", "delay:100"});
        moduleLog();
        QProcess apply;
        apply.setProcessEnvironment(cliEnvironment());
        apply.start(QStringLiteral(VELT_CLI_EXE), {"apply", QString::fromStdString(file), "--all", "--json", "--port", sim_->path()});
        ASSERT_TRUE(apply.waitForStarted());
        QString log;
        QElapsedTimer waited;
        waited.start();
        while (log.count(QStringLiteral("RX 01 06")) < 2 && waited.elapsed() < 10000) log += moduleLog();
        ::kill(static_cast<pid_t>(apply.processId()), signal);
        ASSERT_TRUE(apply.waitForFinished(10000));
        log += moduleLog();
        EXPECT_EQ(apply.exitStatus(), QProcess::NormalExit) << name;
        EXPECT_EQ(apply.exitCode(), code) << name;
        const CliResult r{apply.exitCode(), apply.readAllStandardOutput().toStdString(), apply.readAllStandardError().toStdString()};
        const auto rows = results(r);
        ASSERT_EQ(rows.size(), 8u) << r.out;
        const auto sent = static_cast<std::size_t>(log.count(QStringLiteral("RX 01 06")));
        EXPECT_GE(sent, 2u);
        EXPECT_LT(sent, 8u) << "stopped before the end";
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].substr(rows[i].find(' ') + 1), i < sent ? "written" : "NOT WRITTEN: interrupted") << name << " " << i;
        EXPECT_NE(r.err.find(std::string("interrupted by ") + name + " after the write in flight; " + std::to_string(sent)
                             + " setting(s) written, " + std::to_string(8 - sent) + " never sent"),
                  std::string::npos)
            << r.err;
    }
}

// Ctrl-C or SIGTERM while apply reads a module that does not answer: it
// stops after the request in flight, says so and writes nothing.
TEST_F(CliOverSim, AnApplyInterruptedWhileReadingWritesNothing)
{
    QTemporaryDir dir;
    const std::string file = writeFile(dir, "rate.json", R"({"format": "velt4630-profile", "version": 1, "channels": {"CH1": {"rate": "8"}}})");
    for (const auto& [signal, code, name] : {std::tuple{SIGINT, 130, "Ctrl-C (SIGINT)"}, std::tuple{SIGTERM, 143, "SIGTERM"}}) {
        start({"--fault", "silent"});
        moduleLog();
        QProcess apply;
        apply.setProcessEnvironment(cliEnvironment());
        apply.start(QStringLiteral(VELT_CLI_EXE), {"apply", QString::fromStdString(file), "--timeout", "200", "--port", sim_->path()});
        ASSERT_TRUE(apply.waitForStarted());
        QString log;
        QElapsedTimer waited;
        waited.start();
        while (!log.contains(QStringLiteral("RX 01 03")) && waited.elapsed() < 10000) log += moduleLog();
        ::kill(static_cast<pid_t>(apply.processId()), signal);
        ASSERT_TRUE(apply.waitForFinished(10000));
        log += moduleLog();
        EXPECT_EQ(apply.exitStatus(), QProcess::NormalExit) << name;
        EXPECT_EQ(apply.exitCode(), code) << name;
        const std::string err = apply.readAllStandardError().toStdString();
        EXPECT_EQ(err, std::string("velt4630: interrupted by ") + name + " while reading; nothing was written\n");
        EXPECT_FALSE(log.contains(QStringLiteral("RX 01 06")));
    }
}

} // namespace
} // namespace velt::test
