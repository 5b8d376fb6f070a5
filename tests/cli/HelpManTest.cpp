// Each command's options, long and short, as its --help prints them against the man page
// (VELT_MAN_PAGE), so that the two cannot drift apart.
#include "CliRun.h"

#include <QFile>

#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace velt::test {
namespace {

using Options = std::set<std::string>;

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A man page line as it reads: no request, no font changes, no quotes.
std::string plain(std::string line)
{
    line = std::regex_replace(line, std::regex(R"(^\.(B|I|BI|BR|IR|RI|RB|TP|PP|SS|SH)\b ?)"), "");
    line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    std::erase(line, '"');
    return line;
}

Options optionsIn(const std::string& text)
{
    Options out;
    // Long options, and short ones where a word of its own begins with one.
    static const std::regex option(R"((^|[^\w-])(--[a-z][a-z-]*)|(^|[\s\[|(,])(-[a-z])(?![\w-]))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        out.insert((*it)[2].matched ? (*it)[2].str() : (*it)[4].str());
    return out;
}

// The options a command's --help lists (lines that begin with one).
Options helpOptions(const std::string& help)
{
    Options out;
    static const std::regex line(R"(^  (-\w,)?(--[a-z][a-z-]*))");
    for (const std::string& l : linesOf(help)) {
        std::smatch m;
        if (!std::regex_search(l, m, line)) continue;
        out.insert(m[2]);
        if (m[1].matched) out.insert(m[1].str().substr(0, 2));
    }
    return out;
}

class ManPage {
public:
    ManPage()
    {
        QFile file(QStringLiteral(VELT_MAN_PAGE));
        if (file.open(QIODevice::ReadOnly)) lines_ = linesOf(file.readAll().toStdString());
    }
    bool loaded() const { return !lines_.empty(); }

    // The text of each entry under COMMANDS: its tag line, then its body.
    std::vector<std::string> commandEntries() const
    {
        std::vector<std::string> entries;
        bool inCommands = false;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const std::string& l = lines_[i];
            if (l.starts_with(".SH")) inCommands = l == ".SH COMMANDS";
            if (!inCommands) continue;
            if (l == ".TP") entries.emplace_back();
            else if (l.starts_with(".PP")) inCommands = false;
            else if (!entries.empty()) entries.back() += plain(l) + "\n";
        }
        return entries;
    }

    // The options of a subsection under OPTIONS, e.g. "Connection options".
    Options subsection(const std::string& title) const
    {
        std::string text;
        bool inside = false;
        for (const std::string& l : lines_) {
            if (l.starts_with(".SS") || l.starts_with(".SH") || l.starts_with(".PP")) inside = l == ".SS " + title;
            else if (inside) text += plain(l) + "\n";
        }
        return optionsIn(text);
    }

private:
    std::vector<std::string> lines_;
};

TEST(HelpAndManPage, EveryCommandHasTheOptionsItsManPageNames)
{
    const ManPage man;
    ASSERT_TRUE(man.loaded()) << VELT_MAN_PAGE;
    const auto entries = man.commandEntries();
    const Options connection = man.subsection("Connection options");
    const Options everyCommand = man.subsection("Options of every command");
    EXPECT_TRUE(connection.contains("--port"));
    EXPECT_EQ(everyCommand, (Options{"--json", "-h", "--help"}));

    // The commands of the top-level --help, each with an entry of its own.
    std::set<std::string> helpCommands, manCommands;
    bool inList = false;
    for (const std::string& l : linesOf(runCli({"--help"}).out)) {
        if (l.empty() || !l.starts_with(' ')) inList = l == "Subcommands:";
        else if (inList) helpCommands.insert(l.substr(2, l.find(' ', 2) - 2));
    }
    for (const std::string& e : entries) manCommands.insert(e.substr(0, e.find_first_of(" \n")));
    EXPECT_EQ(helpCommands, manCommands);

    const struct {
        QStringList command;
        const char* entry; // how the man page's entry begins
        bool talksToModule;
    } commands[] = {
        {{"ports"}, "ports", false},        {{"settings"}, "settings", false}, {{"get"}, "get ", true},
        {{"set"}, "set ", true},            {{"read"}, "read ", true},         {{"dump"}, "dump ", true},
        {{"apply"}, "apply ", true},        {{"commission"}, "commission ", true}, {{"scan"}, "scan ", true},         {{"clock", "get"}, "clock get", true},
        {{"clock", "sync"}, "clock get", true}, {{"record", "on"}, "record on", true},
        {{"record", "off"}, "record on", true}, {{"restart"}, "restart", true},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command.join(' ').toStdString());
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const std::string& e) { return e.starts_with(c.entry); });
        ASSERT_NE(entry, entries.end());
        Options expected = optionsIn(*entry);
        expected.insert(everyCommand.begin(), everyCommand.end());
        if (c.talksToModule) expected.insert(connection.begin(), connection.end());
        const CliResult help = runCli(QStringList(c.command) << QStringLiteral("--help"));
        ASSERT_EQ(help.exitCode, 0);
        EXPECT_EQ(helpOptions(help.out), expected) << help.out << "\nman page:\n" << *entry;
    }
}

} // namespace
} // namespace velt::test
