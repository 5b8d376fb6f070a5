// Argument lines as a new user types them, habits of other Modbus tools
// among them, against the simulated module: the exit code and the words on
// stderr for each, and what reached the module or the disk.
#include "CliRun.h"
#include "support/SimProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velt::test {
namespace {

// {port} in an argument or a message stands for the simulated module's path.
QStringList withPort(const QStringList& args, const QString& port)
{
    QStringList out;
    for (const QString& a : args) out << QString(a).replace(QStringLiteral("{port}"), port);
    return out;
}

// Same substitution on a std::string, for the expected messages, which also name the port.
std::string withPort(std::string text, const std::string& port)
{
    // The search resumes after the inserted path rather than at its start, so a path that itself
    // contained "{port}" is not expanded again; 6 is the length of "{port}". Example: "on {port}
    // ({port})" with port "/dev/pts/3" gives "on /dev/pts/3 (/dev/pts/3)".
    for (auto at = text.find("{port}"); at != std::string::npos; at = text.find("{port}", at + port.size())) text.replace(at, 6, port);
    return text;
}

// One argument line as a user types it, with everything the run must show: its exit code, the
// stderr line, a piece of stdout and whether the module was asked.
struct Line {
    QStringList args;
    int exitCode;
    std::string err; // a line of stderr after "velt4630: ", whole; empty: stderr is empty
    std::string out; // found on stdout; empty: nothing in particular
    bool asksModule = true; // false: the module hears nothing
};

class ArgumentLines : public ::testing::Test {
protected:
    // Each test gets its own simulated module and its own empty directory.
    void SetUp() override
    {
        sim_ = std::make_unique<SimProcess>(QStringList{"--verbose"});
        // ASSERT here ends the test before any line is run against a module that never came up.
        ASSERT_TRUE(sim_->ready());
        // A link made where the user stands, named without a folder.
        ASSERT_TRUE(QFile::link(sim_->path(), here_.filePath(QStringLiteral("bench2"))));
    }

    // Runs one Line with the port filled in; SCOPED_TRACE prints the argument line beside any
    // failure in the loop.
    void check(const Line& l)
    {
        const QStringList args = withPort(l.args, sim_->path());
        SCOPED_TRACE(args.join(' ').toStdString());
        // Reading the log once here drops the frames of earlier lines, so the log taken after the
        // run holds only this line's requests.
        sim_->frameLog();
        // An empty second argument passes no port through the environment, so a line without
        // --port has to fail as "no port given"; running in here_ lets a bare name such as bench2
        // resolve to the link made in SetUp.
        const CliResult r = runCli(args, {}, here_.path());
        EXPECT_EQ(r.exitCode, l.exitCode) << r.err;
        // An empty err demands a wholly empty stderr. Otherwise the whole line "velt4630: " +
        // message + "\n" must appear. Example: "setting is required" matches "velt4630: setting is
        // required\n" but not a longer line that merely starts with it.
        if (l.err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find("velt4630: " + withPort(l.err, sim_->path().toStdString()) + "\n"), std::string::npos) << r.err;
        }
        // An empty out leaves stdout unchecked.
        if (!l.out.empty()) {
            EXPECT_NE(r.out.find(l.out), std::string::npos) << r.out;
        }
        const QString log = sim_->frameLog();
        // Any "RX " frame means a request reached the module. With asksModule false, the line must
        // be refused before anything is sent.
        EXPECT_EQ(log.contains(QStringLiteral("RX ")), l.asksModule) << log.toStdString();
        // here_ is the working directory, so a file named "-" there would mean a dash was taken as
        // a file name.
        EXPECT_FALSE(QFile::exists(here_.filePath(QStringLiteral("-")))) << "- is standard output, never a file";
    }

    // Created anew in SetUp for each test; here_ removes its directory, and the bench2 link in it,
    // when the fixture goes.
    std::unique_ptr<SimProcess> sim_;
    QTemporaryDir here_;
};

// The same command parses the same whether --port, -a, --json or --timeout come before it or after
// it; a missing or unknown command or setting exits 2 without asking the module.
TEST_F(ArgumentLines, TheSharedOptionsGoBeforeOrAfterTheCommand)
{
    const Line lines[] = {
        {{"--port", "{port}", "get", "id"}, 0, "", "6325"},
        {{"-p", "{port}", "-a", "1", "--json", "get", "id"}, 0, "", "\"value\": 6325"},
        {{"--port={port}", "--timeout", "1s", "clock", "get"}, 0, "", "CLOCK"},
        {{"get", "id", "--port", "{port}"}, 0, "", "6325"},
        {{"--port", "{port}", "frob"}, 2, "unknown command 'frob' (one of: ports, get, set, settings, read, dump, apply, "
                                        "commission, accuracy, scan, clock, record, restart, records)", "", false},
        {{"--port", "{port}"}, 2, "a command is required (one of: ports, get, set, settings, read, dump, apply, commission, "
                                "accuracy, scan, clock, record, restart, records)", "", false},
        {{"--port", "{port}", "get"}, 2, "setting is required", "", false},
    };
    for (const Line& l : lines) check(l);
}

TEST_F(ArgumentLines, PortsAreNamedAsTriedAndGatewaysAsTheyAreWritten)
{
    const Line lines[] = {
        // A bare name: the file here, else the device under /dev, named.
        {{"get", "id", "--port", "bench2"}, 0, "", "6325"},
        {{"get", "id", "--port", "bench3"}, 3, "cannot open bench3 (/dev/bench3): no such device, and no file bench3 in the current directory",
         "", false},
        {{"get", "id", "--port", "/dev/null"}, 3, "cannot open /dev/null: not a serial device", "", false},
        {{"get", "id"}, 2, "no port given: use --port with COMn, a device path, tcp://HOST[:PORT] (Modbus TCP gateway) or "
                           "rtu+tcp://HOST:PORT (or set VELT4630_PORT)", "", false},
        // Other tools' ways to name a gateway.
        {{"get", "id", "--port", "10.0.0.7"}, 3,
         "cannot open 10.0.0.7 (/dev/10.0.0.7): no such device, and no file 10.0.0.7 in the current directory; "
         "for a gateway use --port tcp://HOST[:PORT], e.g. --port tcp://10.0.0.7", "", false},
        {{"get", "id", "-m", "tcp", "10.0.0.7", "-p", "502"}, 2,
         "get: arguments not expected: -m tcp 10.0.0.7; for a gateway use --port tcp://HOST[:PORT], e.g. --port tcp://10.0.0.7",
         "", false},
        {{"get", "id", "-p", "33869"}, 3,
         "cannot open 33869 (/dev/33869): no such device, and no file 33869 in the current directory; a number alone names "
         "no port; for a gateway use --port tcp://HOST[:PORT], e.g. --port tcp://HOST:33869", "", false},
    };
    for (const Line& l : lines) check(l);
}

// The smallest plain number accepted depends on the line settings. Adding --parity even raises the
// floor from 22 to 25 ms at 9600 bit/s, and at 115200 bit/s a plain 5 is accepted. Accepted
// timeouts that meet a silent station end with exit 4 and name the try and its length.
TEST_F(ArgumentLines, TimeoutsTakeUnitsAndAPlainNumberStaysMilliseconds)
{
    const Line lines[] = {
        {{"get", "id", "--port", "{port}", "--timeout", "1s"}, 0, "", "6325"},
        {{"get", "id", "--port", "{port}", "--timeout", "1.5s"}, 0, "", "6325"},
        {{"get", "id", "--port", "{port}", "--timeout", "500ms"}, 0, "", "6325"},
        {{"get", "id", "--port", "{port}", "--timeout", "250"}, 0, "", "6325"},
        // Below a reply's own line time a plain number cannot be meant as milliseconds.
        {{"get", "id", "--port", "{port}", "--timeout", "1"}, 2,
         "--timeout 1: a plain number is milliseconds, and a reply takes up to 22 ms on the line at 9600 bit/s; write 1s for seconds, "
         "or 1ms if milliseconds are meant",
         "", false},
        {{"get", "id", "--port", "{port}", "--timeout", "20", "--parity", "even"}, 2,
         "--timeout 20: a plain number is milliseconds, and a reply takes up to 25 ms on the line at 9600 bit/s; write 20s for "
         "seconds, or 20ms if milliseconds are meant",
         "", false},
        // At a higher rate a smaller one can be met: taken, and waited for by a station nobody holds.
        {{"get", "id", "--port", "{port}", "--timeout", "5", "--baud", "115200", "--address", "9", "--retries", "0"}, 4,
         "reading: no module answered at 115200 8N1 station 9 on {port} (timeout, 1 try of 5 ms); "
         "`velt4630 scan --port {port} --bauds all` finds modules at other settings", ""},
        // With its unit it is taken as written: a station nobody holds waits just that.
        {{"get", "id", "--port", "{port}", "--timeout", "20ms", "--address", "9", "--retries", "0"}, 4,
         "reading: no module answered at 9600 8N1 station 9 on {port} (timeout, 1 try of 20 ms); "
         "`velt4630 scan --port {port} --bauds all` finds modules at other settings", ""},
        {{"get", "id", "--port", "{port}", "--timeout", "1.5"}, 2,
         "--timeout: '1.5' is not a time; allowed: a whole number of milliseconds (500), or with a unit: 500ms, 1s, 1.5s", "", false},
        {{"get", "id", "--port", "{port}", "--timeout", "90s"}, 2, "--timeout: '90s' is not within 1 ms and 60 s", "", false},
    };
    for (const Line& l : lines) check(l);
}

// Each bad option value exits 2 and lists the allowed values. An output file in a missing folder
// exits 1, and it too is refused before the module is asked.
TEST_F(ArgumentLines, AWrongValueNamesWhatIsAllowed)
{
    const Line lines[] = {
        {{"get", "id", "--port", "{port}", "--stop-bits", "1.5"}, 2,
         "--stop-bits: '1.5' is not a number of stop bits; allowed: 1 or 2 (a module set to 1.5 stop bits is reached with 2)", "",
         false},
        {{"get", "id", "--port", "{port}", "--baud", "fast"}, 2,
         "--baud: 'fast' is not a rate in bit/s; the module's rates are 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200", "",
         false},
        {{"get", "id", "--port", "{port}", "--parity", "EVN"}, 2, "--parity: 'EVN' is not a parity; allowed: none, even or odd", "", false},
        {{"get", "id", "--port", "{port}", "--address", "x"}, 2,
         "--address: 'x' is not a station address; allowed: a whole number from 1 to 254", "", false},
        {{"get", "id", "--port", "{port}", "--retries", "99"}, 2,
         "--retries: '99' is not a number of retries; allowed: a whole number from 0 to 20", "", false},
        {{"scan", "--port", "{port}", "--bauds", "fast"}, 2, "--bauds: 'fast' is not a rate in bit/s; give rates like 9600,19200, or all",
         "", false},
        {{"dump", "--port", "{port}", "-o", "nowhere/p.json"}, 1, "cannot write nowhere/p.json: the folder nowhere does not exist", "",
         false},
        {{"read", "--port", "{port}", "--csv", "nowhere/log.csv"}, 1, "cannot write nowhere/log.csv: the folder nowhere does not exist",
         "", false},
    };
    for (const Line& l : lines) check(l);
}

// A station nobody holds exits 4 with the line settings, the station, the tries and a scan command
// to try. The scan line expects a row for 115200 bit/s and station 1 on stdout.
TEST_F(ArgumentLines, ASilentModuleIsNamedWithWhereItWasLookedFor)
{
    const Line lines[] = {
        {{"get", "id", "--port", "{port}", "--address", "9", "--timeout", "100", "--retries", "0"}, 4,
         "reading: no module answered at 9600 8N1 station 9 on {port} (timeout, 1 try of 100 ms); "
         "`velt4630 scan --port {port} --bauds all` finds modules at other settings", ""},
        // Every rate the module can be set to, each asked at once.
        {{"scan", "--port", "{port}", "--bauds", "all", "--addresses", "1"}, 0, "", "115200  1"},
    };
    for (const Line& l : lines) check(l);
}

// A dash after --csv or -o writes to stdout and never creates a file named "-". A dash together
// with --json exits 2, since both would print to stdout.
TEST_F(ArgumentLines, ADashIsStandardOutput)
{
    const Line lines[] = {
        {{"read", "--port", "{port}", "--csv", "-"}, 0, "", "time,CH1 (°C),CH2 (°C),CH3 (°C),CH4 (°C),CH5,CH6,CH7,CH8,status\n"},
        {{"dump", "--port", "{port}", "-o", "-"}, 0, "", "\"format\": \"velt4630-profile\""},
        {{"read", "--port", "{port}", "--csv", "-", "--json"}, 2,
         "--csv - and --json would both print on standard output; give --csv a file", "", false},
    };
    for (const Line& l : lines) check(l);
    // The log takes the table's place: nothing but its lines.
    const CliResult r = runCli({"read", "--port", sim_->path(), "--csv", "-"});
    // After trimming, exactly two lines are left: the CSV header and one row, so no table is
    // printed beside the log.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(QString::fromStdString(r.out).trimmed().split('\n').size(), 2) << r.out;

    // Into a file the shell opened, among the shell's own lines: each stays.
    QProcess shell;
    // cliEnvironment() gives the shell the same environment runCli uses for the command.
    shell.setProcessEnvironment(cliEnvironment());
    const QString file = here_.filePath(QStringLiteral("shell.out"));
    // The shell opens the file, and the command writes to the stdout it inherits rather than to a
    // file it opens itself.
    shell.setStandardOutputFile(file);
    // Inside sh -c, "$0" and "$1" are the executable and the port that follow the script; the
    // quotes keep a path with spaces whole.
    shell.start(QStringLiteral("sh"), {"-c", "echo before; \"$0\" read --port \"$1\" --csv -; echo after", QStringLiteral(VELT_CLI_EXE),
                                        sim_->path()});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 0);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QStringList shellLines = QString::fromUtf8(written.readAll()).trimmed().split('\n');
    // Four lines: before, header, one row, after. A writer that truncated the file or wrote from
    // its start would lose the shell's "before".
    ASSERT_EQ(shellLines.size(), 4) << shellLines.join('|').toStdString();
    EXPECT_EQ(shellLines[0], QStringLiteral("before"));
    EXPECT_TRUE(shellLines[1].startsWith(QStringLiteral("time,CH1"))) << shellLines[1].toStdString();
    // The row ends in its status, ok, either with or without a trailing carriage return.
    EXPECT_TRUE(shellLines[2].endsWith(QStringLiteral(",ok\r")) || shellLines[2].endsWith(QStringLiteral(",ok"))) << shellLines[2].toStdString();
    EXPECT_EQ(shellLines[3], QStringLiteral("after"));
}

} // namespace
} // namespace velt::test
