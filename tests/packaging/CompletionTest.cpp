// velt4630's completion in bash, zsh and fish against the program itself:
// its commands as --help lists them, its settings and their values as
// `settings --json` lists them, options and files where a value is due.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace velt::test {
namespace {

using Words = std::set<std::string>;

// The command on the path, as a shell finds it, and the window's settings
// (its [Ports]) in a home of the test's own.
QProcessEnvironment shellEnvironment()
{
    static QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(VELT_CLI_EXE)).absolutePath() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    return env;
}

std::string run(const QString& program, const QStringList& args, const QString& directory = {})
{
    QProcess process;
    process.setProcessEnvironment(shellEnvironment());
    if (!directory.isEmpty()) process.setWorkingDirectory(directory);
    process.start(program, args);
    process.waitForFinished(60000);
    return process.readAllStandardOutput().toStdString();
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The words a shell offers for the command line typed so far (the last
// word is the one being completed), those that begin with it.
Words offered(const std::string& shell, const std::vector<std::string>& typed, const QString& directory)
{
    const QString dir = QStringLiteral(VELT_COMPLETIONS);
    QStringList args;
    if (shell == "bash") {
        args << "-c"
             << "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _velt4630; printf '%s\\n' \"${COMPREPLY[@]}\""
             << "bash" << dir + "/velt4630";
    } else if (shell == "zsh") {
        // Outside the completion system: compadd and _files print what
        // they are given.
        args << "-f" << "-c"
             << "compadd() { [[ $1 == -- ]] && shift; print -rl -- \"$@\" }; _files() { compadd -- *(N) }; "
                "script=$1; shift; words=(\"$@\"); CURRENT=$#; source $script"
             << "zsh" << dir + "/_velt4630";
    } else {
        std::string line;
        for (const auto& w : typed) line += (line.empty() ? "" : " ") + w;
        args << "--no-config" << "-c" << "source $argv[1]; complete -C $argv[2]" << dir + "/velt4630.fish"
             << QString::fromStdString(line);
    }
    if (shell != "fish") {
        for (const auto& w : typed) args << QString::fromStdString(w);
    }
    Words out;
    for (std::string w : lines(run(QString::fromStdString(shell), args, directory))) {
        w = w.substr(0, w.find('\t')); // fish: the description after a tab
        if (!w.empty() && w.starts_with(typed.back())) out.insert(w);
    }
    return out;
}

struct Program {
    Words commands;
    Words gettable, settable;
    std::map<std::string, Words> values;
    Program()
    {
        bool inList = false;
        for (const auto& l : lines(run(QStringLiteral(VELT_CLI_EXE), {"--help"}))) {
            if (l.empty() || !l.starts_with(' ')) inList = l == "Subcommands:";
            else if (inList) commands.insert(l.substr(2, l.find(' ', 2) - 2));
        }
        const auto settings = QJsonDocument::fromJson(QByteArray::fromStdString(run(QStringLiteral(VELT_CLI_EXE), {"settings", "--json"})));
        for (const auto v : settings.array()) {
            const QJsonObject s = v.toObject();
            const std::string key = s["key"].toString().toStdString();
            if (s["get"].toBool()) gettable.insert(key);
            if (!s["set"].toBool()) continue;
            settable.insert(key);
            for (const auto name : s["values"].toArray()) values[key].insert(name.toString().toStdString());
        }
    }
};

TEST(Completion, OffersWhatTheCommandTakesInEveryShell)
{
    const Program program;
    ASSERT_FALSE(program.commands.empty());
    ASSERT_FALSE(program.settable.empty());
    ASSERT_FALSE(program.values.at("input-type").empty());
    QTemporaryDir directory;
    QFile log(directory.filePath("log.csv"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    {
        // The window's port map, which `velt4630 ports` reads as the command does.
        QSettings settings(shellEnvironment().value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/velt4630-tool.conf"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("Ports/COM7"), QStringLiteral("/tmp/velt-completion-line"));
        settings.setValue(QStringLiteral("Ports/COM8"), QStringLiteral("/dev/ttyUSB7"));
    }

    const Words channels{"1", "2", "3", "4", "5", "6", "7", "8", "all"};
    const struct {
        std::vector<std::string> typed;
        Words expected;
        bool atLeast = false; // the expected words among others
    } cases[] = {
        {{"velt4630", ""}, program.commands},
        {{"velt4630", "get", ""}, program.gettable},
        {{"velt4630", "set", ""}, program.settable},
        {{"velt4630", "set", "input-type", ""}, program.values.at("input-type")},
        // Options and their values are passed over on the way.
        {{"velt4630", "set", "--port", "/dev/ttyUSB0", "-c", "2", "parity", ""}, program.values.at("parity")},
        {{"velt4630", "set", "input-type", "K", "--channel", ""}, channels},
        {{"velt4630", "read", "--parity", ""}, {"none", "even", "odd"}},
        {{"velt4630", "clock", ""}, {"get", "sync"}},
        {{"velt4630", "apply", "--dry"}, {"--dry-run"}},
        {{"velt4630", "read", "--"}, {"--watch", "--csv", "--port", "--baud", "--json", "--help"}, true},
        {{"velt4630", "read", "--csv", ""}, {"log.csv"}, true},
        {{"velt4630", "apply", ""}, {"log.csv"}, true},
        // The port names of [Ports] and the devices behind them, wherever --port stands.
        {{"velt4630", "get", "id", "--port", ""}, {"COM7", "/tmp/velt-completion-line", "COM8", "/dev/ttyUSB7"}, true},
        {{"velt4630", "read", "-p", "COM"}, {"COM7", "COM8"}, true},
        {{"velt4630", "--port", "/tmp/velt-c"}, {"/tmp/velt-completion-line"}},
        {{"velt4630", "--port", "COM7", "scan", "--"}, {"--ports", "--bauds", "--addresses"}, true},
    };
    for (const char* shell : {"bash", "zsh", "fish"}) {
        SCOPED_TRACE(shell);
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(shell)).isEmpty()) << "scripts/setup.sh installs it";
        for (const auto& c : cases) {
            std::string typed;
            for (const auto& w : c.typed) typed += w + " ";
            SCOPED_TRACE(typed);
            const Words got = offered(shell, c.typed, directory.path());
            if (c.atLeast) {
                for (const auto& w : c.expected) EXPECT_TRUE(got.contains(w)) << w;
            } else {
                EXPECT_EQ(got, c.expected);
            }
        }
    }
}

} // namespace
} // namespace velt::test
