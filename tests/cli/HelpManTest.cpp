// Each command's options, long and short, as its --help prints them against the man page
// (VELT_MAN_PAGE) and the README's command table (VELT_README), so that they cannot drift apart.
#include "CliRun.h"

#include <QFile>

#include <algorithm>
#include <map>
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

// The options a command's --help lists as its own: not the connection's, not --help or --json.
// Each with its spellings ("-o", "--output").
std::vector<Options> ownOptions(const std::string& help)
{
    std::vector<Options> out;
    static const std::regex line(R"(^  (-\w,)?(--[a-z][a-z-]*))");
    for (const std::string& l : linesOf(help)) {
        if (l == "Connection:") break;
        std::smatch m;
        if (!std::regex_search(l, m, line) || m[2] == "--help" || m[2] == "--json") continue;
        Options spellings{m[2]};
        if (m[1].matched) spellings.insert(m[1].str().substr(0, 2));
        out.push_back(spellings);
    }
    return out;
}

// The options that the text below a command's option lists names ("--address is where ...").
Options footerOptions(const std::string& help)
{
    std::string footer;
    const auto lines = linesOf(help);
    for (std::size_t i = 2; i < lines.size() && lines[i] != "Exit codes:"; ++i) {
        const std::string& l = lines[i];
        if (!l.empty() && l.front() != ' ' && !l.ends_with(':')) footer += l + "\n";
    }
    return optionsIn(footer);
}

std::string readAll(const char* path)
{
    QFile file(QString::fromUtf8(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// The commands of the top-level --help.
std::set<std::string> helpCommands()
{
    std::set<std::string> out;
    bool inList = false;
    for (const std::string& l : linesOf(runCli({"--help"}).out)) {
        if (l.empty() || !l.starts_with(' ')) inList = l == "Subcommands:";
        else if (inList) out.insert(l.substr(2, l.find(' ', 2) - 2));
    }
    return out;
}

// The words in backquotes.
std::vector<std::string> quoted(const std::string& text)
{
    std::vector<std::string> out;
    static const std::regex code("`([^`]+)`");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), code); it != std::sregex_iterator(); ++it) out.push_back((*it)[1]);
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

    const std::vector<std::string>& lines() const { return lines_; }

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
    std::set<std::string> manCommands;
    for (const std::string& e : entries) manCommands.insert(e.substr(0, e.find_first_of(" \n")));
    EXPECT_EQ(helpCommands(), manCommands);

    const struct {
        QStringList command;
        const char* entry; // how the man page's entry begins
        bool talksToModule;
    } commands[] = {
        {{"ports"}, "ports", false},        {{"settings"}, "settings", false}, {{"get"}, "get ", true},
        {{"set"}, "set ", true},            {{"read"}, "read ", true},         {{"dump"}, "dump ", true},
        {{"apply"}, "apply ", true},        {{"commission"}, "commission ", true}, {{"accuracy"}, "accuracy ", true},
        {{"scan"}, "scan ", true},         {{"clock", "get"}, "clock get", true},
        {{"clock", "sync"}, "clock get", true}, {{"record", "on"}, "record on", true},
        {{"record", "off"}, "record on", true}, {{"restart"}, "restart", true},
        {{"records"}, "records ", false},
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
        // What the help says below its options (commission's --address) the entry's synopsis names too.
        const Options synopsis = optionsIn(entry->substr(0, entry->find('\n')));
        for (const std::string& o : footerOptions(help.out)) EXPECT_TRUE(synopsis.contains(o)) << o << " in\n" << *entry;
    }
}

// The README's table of commands: every command of --help, each with its
// own options (by either spelling), and no option its --help lacks.
TEST(HelpAndReadme, TheCommandTableHasEveryCommandWithItsOptions)
{
    const std::string readme = readAll(VELT_README);
    ASSERT_FALSE(readme.empty()) << VELT_README;
    std::map<std::string, std::string> rows; // command: its synopsis
    bool inTable = false;
    for (std::string l : linesOf(readme)) {
        if (l.starts_with("| Command |")) inTable = true;
        else if (inTable && !l.starts_with("|")) break;
        if (!inTable || !l.starts_with("| `")) continue;
        l = std::regex_replace(l, std::regex(R"(\\\|)"), "|");
        // The first cell's backquoted synopses: "get SETTING [--channel N|all]", "clock get|sync", ...
        for (const std::string& synopsis : quoted(l.substr(0, l.find(" | ", 2)))) rows[synopsis.substr(0, synopsis.find(' '))] = synopsis;
    }
    std::set<std::string> readmeCommands;
    for (const auto& [command, synopsis] : rows) readmeCommands.insert(command);
    EXPECT_EQ(readmeCommands, helpCommands());

    for (const auto& [command, synopsis] : rows) {
        SCOPED_TRACE(synopsis);
        const CliResult help = runCli({QString::fromStdString(command), QStringLiteral("--help")});
        ASSERT_EQ(help.exitCode, 0);
        const Options named = optionsIn(synopsis);
        for (const Options& spellings : ownOptions(help.out)) {
            const bool either = std::any_of(spellings.begin(), spellings.end(), [&](const std::string& s) { return named.contains(s); });
            EXPECT_TRUE(either) << *spellings.rbegin() << " is not in the README's row";
        }
        for (const std::string& o : named) EXPECT_TRUE(helpOptions(help.out).contains(o)) << o << " is not in --help:\n" << help.out;
    }
}

// The commands that draw a progress bar, as the README and the man page name them.
TEST(HelpAndReadme, TheCommandsWithProgressAreTheSameInTheReadmeAndTheManPage)
{
    std::string readme = readAll(VELT_README);
    std::replace(readme.begin(), readme.end(), '\n', ' ');
    std::smatch sentence;
    ASSERT_TRUE(std::regex_search(readme, sentence, std::regex("A progress bar appears for (.*?) only when")));
    const std::vector<std::string> inReadme = quoted(sentence[1]);

    const ManPage man;
    std::string description;
    for (const std::string& l : man.lines()) description += plain(l) + " ";
    ASSERT_TRUE(std::regex_search(description, sentence, std::regex("A progress bar is drawn for (.*?) only when")));
    std::set<std::string> inManPage;
    static const std::regex word("[a-z]+");
    const std::string list = sentence[1];
    for (auto it = std::sregex_iterator(list.begin(), list.end(), word); it != std::sregex_iterator(); ++it)
        if (it->str() != "and") inManPage.insert(it->str());
    EXPECT_EQ(std::set<std::string>(inReadme.begin(), inReadme.end()), inManPage);
    EXPECT_TRUE(inManPage.contains("commission"));
}

} // namespace
} // namespace velt::test
