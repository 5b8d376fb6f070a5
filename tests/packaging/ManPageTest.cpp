// The window's and the simulator's options as their --help prints them,
// without a display, against the OPTIONS section of their manual pages.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace velt::test {
namespace {

using Options = std::set<std::string>;

const std::regex kOption(R"((^|[\s\[|(,])(--?[a-z][a-z-]*)(?![\w-]))");

Options optionsIn(const std::string& text)
{
    Options out;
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
        if (!line.starts_with("  -")) continue;
        const auto names = optionsIn(line.substr(0, line.find("  ", 2)));
        out.insert(names.begin(), names.end());
    }
    return out;
}

// The options named by the tags of the OPTIONS section.
Options manOptions(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    std::istringstream in(file.readAll().toStdString());
    std::string tags;
    bool inOptions = false, tagNext = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(".SH")) inOptions = line == ".SH OPTIONS";
        if (!inOptions) continue;
        if (tagNext) {
            line = std::regex_replace(line, std::regex(R"(^\.[A-Z]+ ?)"), "");
            line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
            line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
            std::erase(line, '"');
            tags += line + "\n";
        }
        tagNext = line == ".TP";
    }
    return optionsIn(tags);
}

TEST(ManPages, ListTheOptionsThatHelpPrintsWithoutADisplay)
{
    const struct {
        const char* program;
        const char* page;
    } programs[] = {{VELT_TOOL_EXE, VELT_MAN_DIR "/velt4630-tool.1"}, {VELT_SIM_EXE, VELT_MAN_DIR "/velt4630-sim.1"}};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(display));
    for (const auto& p : programs) {
        SCOPED_TRACE(p.program);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QString::fromUtf8(p.program), {QStringLiteral("--help")});
        ASSERT_TRUE(process.waitForFinished(60000));
        const std::string help = process.readAllStandardOutput().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const Options fromHelp = helpOptions(help);
        EXPECT_TRUE(fromHelp.contains("--help")) << help;
        EXPECT_EQ(manOptions(QString::fromUtf8(p.page)), fromHelp) << help;
    }
}

} // namespace
} // namespace velt::test
