// The window's and the simulator's options as their --help prints them,
// without a display, against the OPTIONS section of their manual pages.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace velt::test {
namespace {

using Options = std::set<std::string>;

// An option is one or two dashes, then a lowercase letter and more lowercase letters or dashes. It
// must stand at the start or after whitespace or one of [ | ( , and must not run on into a word
// character or dash. Group 2 holds the name. So "[--fault KIND]" gives --fault and "-h," gives -h,
// while the dash in "read-only" is never taken, since a letter stands before it.
const std::regex kOption(R"((^|[\s\[|(,])(--?[a-z][a-z-]*)(?![\w-]))");

Options optionsIn(const std::string& text)
{
    Options out;
    // Names go into a set, so an option named twice counts once and order is lost; the checks
    // below compare sets.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kOption); it != std::sregex_iterator(); ++it)
        out.insert((*it)[2]);
    return out;
}

// The names at the head of each help line: "  -h, --help  Displays ...".
Options helpOptions(const std::string& help)
{
    Options out;
    std::istringstream in(help);
    for (std::string line; std::getline(in, line);) {
        // Any line that doesn't start with exactly two spaces and a dash, such as one indented
        // further, is skipped.
        if (!line.starts_with("  -")) continue;
        // Only the part before the first double space after column 2 is scanned, so options
        // mentioned in a description don't count. "  -h, --help  Displays" leaves "  -h, --help",
        // giving -h and --help. With no double space, find gives npos and the whole line is
        // scanned.
        const auto names = optionsIn(line.substr(0, line.find("  ", 2)));
        out.insert(names.begin(), names.end());
    }
    return out;
}

// The options named by the tags of the OPTIONS section.
Options manOptions(const QString& path)
{
    QFile file(path);
    // An unreadable page yields an empty set, which then fails the comparison with the help
    // options.
    if (!file.open(QIODevice::ReadOnly)) return {};
    std::istringstream in(file.readAll().toStdString());
    std::string tags;
    bool inOptions = false, tagNext = false;
    for (std::string line; std::getline(in, line);) {
        // Every .SH line switches the flag, which is on only for exactly ".SH OPTIONS", so the
        // section ends at the next heading.
        if (line.starts_with(".SH")) inOptions = line == ".SH OPTIONS";
        if (!inOptions) continue;
        if (tagNext) {
            // The line after .TP is the tag. ".BI \-\-fault " KIND"" loses its macro, font
            // escapes, escaped dashes and quotes to become "--fault  KIND", from which optionsIn
            // takes --fault.
            line = std::regex_replace(line, std::regex(R"(^\.[A-Z]+ ?)"), "");
            line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
            line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
            std::erase(line, '"');
            tags += line + "\n";
        }
        // Set only after the tag is handled, so just the single line after each .TP is taken.
        tagNext = line == ".TP";
    }
    return optionsIn(tags);
}

std::string readAll(const QString& path)
{
    QFile file(path);
    // A missing file reads as empty, and the checks on the parts taken from it then fail instead
    // of crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

struct ProgramRun {
    // Stays -1 unless the program ended normally.
    int exitCode = -1;
    std::string out, err;
};

ProgramRun runProgram(const char* program, const QStringList& args)
{
    QProcess process;
    process.start(QString::fromUtf8(program), args);
    process.waitForFinished(60000);
    // A crash or other abnormal exit reports -1 instead of an exit code, so it can't satisfy a
    // check such as the exit code 2 expected below.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

// The rows of the markdown table under the first line that begins with head:
// each row's first cell.
std::vector<std::string> firstCells(const std::string& text, const std::string& head)
{
    std::vector<std::string> cells;
    std::istringstream in(text);
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        // The head row only opens the table. The first later line not starting with "|" ends the
        // scan, so only the first matching table is read.
        if (line.starts_with(head)) inTable = true;
        else if (inTable && !line.starts_with("|")) break;
        else if (inTable && !line.starts_with("|---")) cells.push_back(line.substr(2, line.find(" |", 2) - 2));
    }
    return cells;
}

// The text from the line that begins with from up to the next line that begins with any of until.
std::string entry(const std::string& text, const std::string& from, const std::vector<std::string>& until)
{
    std::istringstream in(text);
    std::string out;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        // The stop prefixes are tested before the start, and only once inside, so the start line
        // is always kept and the stop line never is. If from never appears, the result is empty.
        if (inside && std::any_of(until.begin(), until.end(), [&](const std::string& u) { return line.starts_with(u); })) break;
        inside = inside || line.starts_with(from);
        if (inside) out += line + "\n";
    }
    return out;
}

bool namesWord(const std::string& text, const std::string& word)
{
    // The word must be bounded by anything but a lowercase letter or dash, so "drop" is not found
    // inside "dropout" or "no-drop". The word goes into the pattern unescaped.
    return std::regex_search(text, std::regex("(^|[^a-z-])" + word + "($|[^a-z-])"));
}

// The simulator's own list of faults (its word for an unknown one) against
// its --help, its manual page and its README, and its options against the
// README's table, so that none of them can fall behind.
TEST(ManPages, TheSimulatorsFaultsAndOptionsAreTheSameInHelpManPageAndReadme)
{
    const ProgramRun unknown = runProgram(VELT_SIM_EXE, {"--fault", "nosuch"});
    // An unknown fault must fail with exit code 2 and name the known kinds on stderr as "(one of:
    // a, b, c)". That list is the reference the other sources are held to.
    EXPECT_EQ(unknown.exitCode, 2);
    std::smatch listed;
    ASSERT_TRUE(std::regex_search(unknown.err, listed, std::regex(R"(\(one of: ([a-z, -]+)\))"))) << unknown.err;
    std::set<std::string> kinds;
    std::istringstream list(listed[1].str());
    // Splits on commas and drops leading spaces, so "singles, drop" gives singles and drop.
    for (std::string k; std::getline(list, k, ',');) kinds.insert(k.substr(k.find_first_not_of(' ')));
    // Two known kinds must be present, so an unparsed or empty list can't let the later loops pass
    // with nothing checked.
    ASSERT_TRUE(kinds.contains("singles") && kinds.contains("drop")) << unknown.err;

    const std::string help = runProgram(VELT_SIM_EXE, {"--help"}).out;
    // The --fault entry of --help runs until the next line starting with any of these prefixes, so
    // only the text about --fault is searched.
    const std::string helpFault = entry(help, "  --fault", {"  --s", "  --v", "  --c"});
    const std::string man = readAll(QStringLiteral(VELT_MAN_DIR "/velt4630-sim.1"));
    // In the manual page the entry runs from the tag line naming --fault to the next .TP.
    const std::string manFault = entry(man, ".BI \\-\\-fault", {".TP"});
    const std::string readme = readAll(QStringLiteral(VELT_SIM_README));
    ASSERT_FALSE(helpFault.empty());
    ASSERT_FALSE(manFault.empty());
    std::set<std::string> readmeKinds;
    for (const std::string& cell : firstCells(readme, "| Kind |")) {
        std::smatch kind;
        // Each row's kind is the first backticked lowercase word in its first cell.
        if (std::regex_search(cell, kind, std::regex("`([a-z-]+)"))) readmeKinds.insert(kind[1]);
    }
    // Set equality: the README lists neither more nor fewer kinds than the program.
    EXPECT_EQ(readmeKinds, kinds);
    for (const std::string& k : kinds) {
        EXPECT_TRUE(namesWord(helpFault, k)) << k << " in --help:\n" << helpFault;
        EXPECT_TRUE(namesWord(manFault, k)) << k << " in the manual page:\n" << manFault;
    }

    Options readmeOptions;
    for (std::string cell : firstCells(readme, "| Option |")) {
        // Backticks go first, because a dash right after one has no allowed character before it,
        // and optionsIn would find nothing.
        std::erase(cell, '`');
        const Options named = optionsIn(cell);
        readmeOptions.insert(named.begin(), named.end());
    }
    EXPECT_EQ(readmeOptions, helpOptions(help));
}

TEST(ManPages, ListTheOptionsThatHelpPrintsWithoutADisplay)
{
    const struct {
        const char* program;
        const char* page;
    } programs[] = {{VELT_TOOL_EXE, VELT_MAN_DIR "/velt4630-tool.1"}, {VELT_SIM_EXE, VELT_MAN_DIR "/velt4630-sim.1"}};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With all three removed, each program must print its help with no display set.
    for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(display));
    for (const auto& p : programs) {
        SCOPED_TRACE(p.program);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QString::fromUtf8(p.program), {QStringLiteral("--help")});
        // ASSERT, so a program still running after 60 seconds ends this test instead of being read
        // half-run.
        ASSERT_TRUE(process.waitForFinished(60000));
        const std::string help = process.readAllStandardOutput().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const Options fromHelp = helpOptions(help);
        EXPECT_TRUE(fromHelp.contains("--help")) << help;
        // Checked both ways at once: the page may neither miss an option --help prints nor
        // document one it doesn't.
        EXPECT_EQ(manOptions(QString::fromUtf8(p.page)), fromHelp) << help;
    }
}

} // namespace
} // namespace velt::test
