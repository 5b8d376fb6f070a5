// The velt4630 command against the simulated module over a pseudo-terminal:
// what a script sees (exit codes, output) and what reaches the module.
#include "CliRun.h"
#include "support/SimProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>

#include <QDir>
#include <QFile>

#include <csignal>
#include <fstream>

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
    // Frames the module logged since the last call (--verbose). The module
    // logs a request before it answers, so after the command has ended its
    // lines are in the pipe; reading them takes a turn of the event loop.
    QString moduleLog()
    {
        QString log;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 200) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            log += sim_->errors();
        }
        return log;
    }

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
    EXPECT_EQ(valueIn(upper, "CH8"), "26");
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
        {{"set", "upper-limit", "5000", "--channel", "1"}, "expected a number from -3276 to 3276"},
        {{"set", "input-type", "Q", "--channel", "1"}, "input-type \"Q\""},
        {{"set", "input-type", "K"}, "give --channel 1..8 or all"},
        {{"set", "baud", "9600", "--channel", "2"}, "module setting"},
        {{"set", "colour", "red"}, "unknown setting 'colour'"},
        {{"get", "upper-limit", "--channel", "9"}, "--channel: '9'"},
        {{"get", "id", "--address", "255"}, "--address"},
        // The window never sends these module rates: 不支持 (not supported), and 43000
        // and 56000, which its list turns into 9600.
        {{"set", "baud", "不支持"}, "baud: \"不支持\" is not a rate the module can be set to"},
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
    EXPECT_TRUE(moduleLog().isEmpty());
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
    EXPECT_TRUE(o.value("temperature").isDouble());
    EXPECT_EQ(cli({"read", "--csv", csv}).exitCode, 0);
    // The trend's format (docs/csv-format.md): time, CH1 to CH8 with units,
    // status; the broken sensor as "error", the row still "ok".
    std::ifstream in(csv.toStdString());
    std::string header, more;
    std::getline(in, header);
    const QStringList columns = QString::fromStdString(header).split(',');
    ASSERT_EQ(columns.size(), 10) << header;
    EXPECT_EQ(columns.front(), "time");
    for (int ch = 1; ch <= 8; ++ch) EXPECT_TRUE(columns[ch].startsWith(QStringLiteral("CH%1 (").arg(ch))) << header;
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
}

// A bench logging overnight: a reading that gets no reply is a row of its
// own (status, no values), and the watch goes on.
TEST_F(CliOverSim, WatchGoesOnPastMissedReadingsAndLogsThem)
{
    start({"--fault", "silent,every=9"});
    QTemporaryDir dir;
    const QString csv = dir.filePath("watch.csv");
    QProcess watch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    watch.setProcessEnvironment(env);
    watch.start(QStringLiteral(VELT_CLI_EXE), {"read", "--watch", "0.1", "--json", "--csv", csv, "--timeout", "100",
                                                "--retries", "0", "--port", sim_->path()});
    ASSERT_TRUE(watch.waitForStarted());
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    while (out.count('\n') < 8 && waited.elapsed() < 30000 && watch.state() == QProcess::Running) {
        watch.waitForReadyRead(200);
        out += watch.readAllStandardOutput();
    }
    const bool stillWatching = watch.state() == QProcess::Running;
    watch.terminate();
    watch.waitForFinished(5000);
    ASSERT_TRUE(stillWatching) << watch.readAllStandardError().toStdString();

    int readings = 0, missed = 0;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty()) continue;
        const QJsonObject o = json(line.toStdString()).object();
        if (o.contains("channels")) ++readings;
        else if (o.value("status").toString() == "no reply") ++missed;
        else ADD_FAILURE() << line.toStdString();
    }
    EXPECT_GT(readings, 0);
    EXPECT_GT(missed, 0);
    EXPECT_NE(watch.readAllStandardError().indexOf("no valid reply"), -1);

    std::ifstream in(csv.toStdString());
    std::string line;
    int okRows = 0, missedRows = 0;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        const QStringList cells = QString::fromStdString(line).split(',');
        ASSERT_EQ(cells.size(), 10) << line;
        if (cells[9] == "ok") ++okRows;
        if (cells[9] == "no reply") {
            ++missedRows;
            EXPECT_TRUE(cells[1].isEmpty() && cells[8].isEmpty()) << line;
        }
    }
    EXPECT_GE(okRows, readings);
    EXPECT_GE(missedRows, missed);
}

TEST(CliUsage, AMissingOrUnknownCommandIsNamedWithTheChoices)
{
    const struct {
        QStringList args;
        std::string message;
    } cases[] = {
        {{}, "a command is required (one of: ports, get, set, settings, read, dump, apply, scan, clock, record, restart)"},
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
    EXPECT_EQ(json(high.out).array().at(0).toObject().value("address").toString(), "250");
    EXPECT_EQ(valueIn(cli({"get", "address", "--json"}, {"--address", "250"}), ""), "250");
}

TEST_F(CliOverSim, ExitCodesForNoReplyExceptionAndPort)
{
    start({"--fault", "exception:4"});
    EXPECT_EQ(cli({"record", "on"}).exitCode, 5);
    moduleLog();
    const CliResult silent = cli({"get", "id"}, {"--address", "9", "--timeout", "50"});
    EXPECT_EQ(silent.exitCode, 4);
    EXPECT_NE(silent.err.find("no valid reply from station 9"), std::string::npos) << silent.err;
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
    EXPECT_EQ(row.value("station").toString(), "1");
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
    EXPECT_EQ(json(relative.out).array().at(0).toObject().value("station").toString(), "1");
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

} // namespace
} // namespace velt::test
