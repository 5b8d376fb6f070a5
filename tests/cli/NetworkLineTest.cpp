// The command through simulated Ethernet gateways: Modbus TCP and RTU over
// TCP, the same commands and answers as on a serial line, a silent station
// behind a gateway, a gateway that answers wrongly, a connection dropped
// midway and the IPv6 loopback.
#include "CliRun.h"
#include "support/ScriptedGateway.h"
#include "support/SimProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace velt::test {
namespace {

class CliOverGateway : public ::testing::TestWithParam<const char*> {
protected:
    void start(QStringList args = {})
    {
        sim_ = std::make_unique<SimProcess>(args << QString::fromLatin1(GetParam()) << QStringLiteral("0"));
        ASSERT_TRUE(sim_->ready());
    }
    CliResult cli(QStringList args) { return runCli(args << QStringLiteral("--port") << sim_->path()); }
    std::unique_ptr<SimProcess> sim_;
};

TEST_P(CliOverGateway, TheCommandsWorkAsOnASerialLine)
{
    start({"--address", "1,5,17"});
    const CliResult id = cli({"get", "id", "--address", "5", "--json"});
    ASSERT_EQ(id.exitCode, 0) << id.err;
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(id.out)).array().at(0)["value"].toInt(), 7317);

    ASSERT_EQ(cli({"set", "upper-limit", "100.1", "--channel", "2", "--address", "17"}).exitCode, 0);
    QTemporaryDir dir;
    const QString file = dir.filePath("m17.json");
    ASSERT_EQ(cli({"dump", "--address", "17", "-o", file}).exitCode, 0);
    const CliResult applied = cli({"apply", file, "--address", "17", "--verify"});
    EXPECT_EQ(applied.exitCode, 0) << applied.err;
    EXPECT_EQ(applied.out.find("written"), std::string::npos) << applied.out; // its own profile: nothing to write

    // Addresses only: a rate means nothing on a network line, so each station is found once.
    const CliResult scan = cli({"scan", "--addresses", "1-20", "--bauds", "9600,19200"});
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    for (const char* id : {"6325", "7317", "8564"})
        EXPECT_EQ(QString::fromStdString(scan.out).count(QString::fromLatin1(id)), 1) << scan.out;
}

TEST_P(CliOverGateway, AConnectionDroppedMidwayIsABrokenApply)
{
    start({"--fault", "drop,every=3"});
    QTemporaryDir dir;
    const QString file = dir.filePath("m.json");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"format": "velt4630-profile", "version": 1,
                "channels": {"CH1": {"upper-limit": 50, "lower-limit": 1, "offset": 0.5, "rate": "16"}}})");
    f.close();
    // The third write's answer never comes: the connection closes instead.
    const CliResult r = cli({"apply", file, "--all", "--json", "--retries", "0"});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_NE(r.err.find("2 setting(s) written"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("NOT WRITTEN"), std::string::npos);
    // The next command connects again.
    EXPECT_EQ(cli({"get", "id"}).exitCode, 0);
}

// Lost and late replies through either kind of gateway: what dump saves is
// the module's, or it ends non-zero and names why.
TEST_P(CliOverGateway, LostAndLateRepliesNeverSaveAWrongValue)
{
    QTemporaryDir dir;
    start();
    const QString reference = dir.filePath("reference.json");
    ASSERT_EQ(cli({"dump", "-o", reference}).exitCode, 0);
    QFile ref(reference);
    ASSERT_TRUE(ref.open(QIODevice::ReadOnly));
    const QJsonObject module = QJsonDocument::fromJson(ref.readAll()).object();
    for (const char* fault : {"silent,p=0.2", "delay:450,p=0.3"}) {
        SCOPED_TRACE(fault);
        start({"--fault", fault, "--seed", "3"});
        const QString file = dir.filePath("faulty.json");
        QFile::remove(file);
        const CliResult r = cli({"dump", "-o", file, "--timeout", "300"});
        // Modbus TCP: a late reply comes under its request's transaction id, so
        // nothing is lost to it (the gateway waits longer than the master does).
        if (std::string(GetParam()) == "--tcp") {
            EXPECT_EQ(r.exitCode, 0) << r.err;
        }
        if (r.exitCode != 0) {
            EXPECT_NE(r.err.find("dump incomplete"), std::string::npos) << r.err;
            continue;
        }
        QFile got(file);
        ASSERT_TRUE(got.open(QIODevice::ReadOnly));
        EXPECT_EQ(QJsonDocument::fromJson(got.readAll()).object(), module);
    }
}

INSTANTIATE_TEST_SUITE_P(Framings, CliOverGateway, ::testing::Values("--tcp", "--rtu-tcp"),
                         [](const auto& info) { return std::string(info.param) == "--tcp" ? "ModbusTcp" : "RtuOverTcp"; });

// No module behind the gateway is no module there, as on a serial line (4),
// in the gateway's words.
TEST(CliOverModbusTcp, ASilentStationIsNamedByTheGateway)
{
    SimProcess sim({"--tcp", "0", "--address", "1,5"});
    ASSERT_TRUE(sim.ready());
    QTemporaryDir dir;
    const QString profile = dir.filePath("p.json");
    QFile f(profile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"format": "velt4630-profile", "version": 1, "channels": {"CH1": {"rate": "8"}}})");
    f.close();
    const std::string noOne = "no module answered at station 9 on " + sim.path().toStdString()
                              + ": the gateway reports exception 0B (target device failed to respond)";
    for (const QStringList& args : {QStringList{"get", "id"}, QStringList{"apply", profile}, QStringList{"dump"}}) {
        SCOPED_TRACE(args.front().toStdString());
        const CliResult r = runCli(QStringList(args) << "--address" << "9" << "--retries" << "0" << "--port" << sim.path());
        EXPECT_EQ(r.exitCode, 4);
        EXPECT_NE(r.err.find(noOne), std::string::npos) << r.err;
    }
}

// A gateway that answers, but never so that the answer fits the request,
// is told from a silent one; one that refuses every read gets nothing
// written blind.
TEST(CliOverModbusTcp, AMisbehavingGatewaySaysHowItMisbehaves)
{
    using Request = ScriptedGateway::Request;
    const QByteArray idReply("\x03\x02\x00\x05", 4);
    QTemporaryDir dir;
    const QString profile = dir.filePath("p.json");
    QFile f(profile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"format": "velt4630-profile", "version": 1, "channels": {"CH1": {"rate": "8"}}})");
    f.close();
    const struct {
        const char* name;
        ScriptedGateway::Answer answer;
        QStringList args;
        int exitCode;
        std::string message;
    } rows[] = {
        {"old transaction id", [&](const Request& r) { return mbapFrame(r.transactionId - 1, 0, r.unit, idReply); },
         {"get", "id"}, 4, "no valid reply from station 1 on PORT (3 replies dropped: wrong transaction id)"},
        {"protocol id", [&](const Request& r) { return mbapFrame(r.transactionId, 1, r.unit, idReply); },
         {"get", "id"}, 4, "replies dropped: wrong protocol id)"},
        {"length", [&](const Request& r) { return mbapFrame(r.transactionId, 0, r.unit, idReply, 300); },
         {"get", "id"}, 4, "replies dropped: wrong length)"},
        {"path unavailable", [](const Request& r) { return mbapFrame(r.transactionId, 0, r.unit, QByteArray("\x83\x0A", 2)); },
         {"apply", profile}, 4,
         "reading: no module answered at station 1 on PORT: the gateway reports exception 0A (path unavailable); nothing was written"},
        {"every read refused", [](const Request& r) { return mbapFrame(r.transactionId, 0, r.unit, QByteArray("\x83\x04", 2)); },
         {"apply", profile}, 5,
         "reading: station 1 on PORT refused rate CH1 (exception 04: server device failure); nothing was written"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedGateway gateway(row.answer);
        ASSERT_FALSE(gateway.portName().isEmpty());
        const CliResult r = runCli(QStringList(row.args) << "--timeout" << "200" << "--port" << gateway.portName());
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        std::string message = row.message;
        if (const auto at = message.find("PORT"); at != std::string::npos) message.replace(at, 4, gateway.portName().toStdString());
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        for (const std::uint8_t function : gateway.functionsAsked()) EXPECT_EQ(function, 0x03) << "only reads reach it";
    }
}

TEST(CliOverModbusTcp, IPv6LoopbackAndConnectionFailuresWithTheirReasons)
{
    SimProcess sim({"--tcp", "[::1]:0"});
    if (sim.ready()) {
        EXPECT_TRUE(sim.path().startsWith(QStringLiteral("tcp://[::1]:"))) << sim.path().toStdString();
        EXPECT_EQ(runCli({"get", "id", "--port", sim.path()}).exitCode, 0);
    }
    const CliResult refused = runCli({"get", "id", "--port", "tcp://127.0.0.1:1"});
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_NE(refused.err.find("cannot connect to 127.0.0.1:1: Connection refused"), std::string::npos) << refused.err;
    // A network line written wrong is a usage error, for every command.
    for (const QStringList& args : {QStringList{"get", "id"}, QStringList{"scan", "--addresses", "1-2"}}) {
        const CliResult bad = runCli(QStringList(args) << "--port" << "rtu+tcp://gw");
        EXPECT_EQ(bad.exitCode, 2);
        EXPECT_EQ(bad.err, "velt4630: --port rtu+tcp://gw: rtu+tcp:// needs a port (rtu+tcp://HOST:PORT)\n");
    }
}

// An independent Modbus TCP server (pymodbus, Debian's python3-pymodbus).
TEST(CliOverModbusTcp, AnIndependentServerAnswersTheCommand)
{
    QProcess server;
    server.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VELT_PYMODBUS_SERVER)});
    ASSERT_TRUE(server.waitForStarted(5000));
    server.waitForReadyRead(10000);
    const QString ready = QString::fromUtf8(server.readLine()).trimmed();
    if (!ready.startsWith(QStringLiteral("TCP "))) {
        server.kill();
        server.waitForFinished(3000);
        GTEST_SKIP() << "pymodbus is not installed: " << server.readAllStandardError().toStdString();
    }
    const QString port = QStringLiteral("tcp://") + ready.mid(4);
    // It may take a moment to listen after saying so.
    CliResult id;
    for (int i = 0; i < 50 && (id = runCli({"get", "id", "--address", "3", "--json", "--port", port})).exitCode == 3; ++i)
        QThread::msleep(100);
    ASSERT_EQ(id.exitCode, 0) << id.err;
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(id.out)).array().at(0)["value"].toInt(), 4321);
    const CliResult set = runCli({"set", "upper-limit", "100.1", "--channel", "1", "--address", "3", "--port", port});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    const CliResult get = runCli({"get", "upper-limit", "--channel", "1", "--address", "3", "--json", "--port", port});
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(get.out)).array().at(0)["value"].toDouble(), 100.1);
    server.kill();
    server.waitForFinished(3000);
}

} // namespace
} // namespace velt::test
